#pragma once

#include "core/base/AvxForms.h"

namespace tarn {

// The "Analog Out" colouring of the chip-rate signal: a 39 Hz DC blocker
// followed by a second-order low-pass of about 17 kHz (Q 0.458). It always
// runs at the chip rate, so its coefficients are fixed.
class AnalogOutFilter {
 public:
  // One-pole high-pass: pole R = exp(-2 pi 39 / 55930.390625), gain (1 + R) / 2.
  static constexpr double kDcB0 = 0.9978141704417465;
  static constexpr double kDcB1 = -0.9978141704417465;
  static constexpr double kDcA1 = -0.995628340883493;
  // Low-pass section, unity gain at DC.
  static constexpr double kLpB0 = 0.32931532453269013;
  static constexpr double kLpB1 = 0.6586306490653803;
  static constexpr double kLpB2 = 0.32931532453269013;
  static constexpr double kLpA1 = 0.3312031648281224;
  static constexpr double kLpA2 = -0.013941866697361938;

  AnalogOutFilter() = default;

  // Zeroes the states of both channels.
  void Reset();

  // Filters both channels in place; a count below 1 does nothing.
  void Process(float* left, float* right, int count);

  // Every state is 0: silence then passes as silence and leaves it so.
  bool IsClear() const { return mLeft.IsClear() && mRight.IsClear(); }

 private:
  struct ChannelState {
    double dcInput = 0.0;   // previous input of the DC blocker
    double dcOutput = 0.0;  // previous output of the DC blocker
    double s1 = 0.0;        // transposed direct form II states
    double s2 = 0.0;
    bool IsClear() const { return dcInput == 0.0 && dcOutput == 0.0 && s1 == 0.0 && s2 == 0.0; }
  };

  static void ProcessChannel(ChannelState& state, float* samples, int count);
  TARN_IN_EACH_FORM inline void ProcessBothChannels(float* left, float* right, int count);
#if defined(TARN_AVX_FORMS)
  TARN_AVX_FORM void ProcessBothChannelsAvx(float* left, float* right, int count);
#endif
  void ProcessBothChannelsPlain(float* left, float* right, int count);

  ChannelState mLeft;
  ChannelState mRight;
  // Whether the processor runs the AVX form of the loop (the same result
  // bit for bit, in fewer instructions).
  bool mUseAvx = UseAvxForms();
};

}  // namespace tarn
