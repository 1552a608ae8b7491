#pragma once

#include <array>

#include "core/base/AvxForms.h"
#include "dsp/Biquad.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Three-band equaliser (effect type 7): a low shelf, a peak and a high
// shelf. Each shelf is three identical second-order shelves of a third of
// the gain, so the full -36..+12 dB range keeps a gentle slope.
//
// Values: p0 Low Gain, p1 Low Freq 50..500 Hz, p2 Mid Gain, p3 Mid Freq
// 200..5000 Hz, p4 High Gain, p5 High Freq 2..12 kHz; gains -36..0..+12 dB.
class EQ3Band final : public EffectBase {
 public:
  static constexpr int kStages = 7;

  EQ3Band() {
    ApplySampleRate();
    Reset();
  }

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;

 private:
  void ComputeLow();
  void ComputeMid();
  void ComputeHigh();
  double ClampFrequency(double hz) const;

  double mLowGainDb = 0.0;
  double mLowHz = 200.0;
  double mMidGainDb = 0.0;
  double mMidHz = 1000.0;
  double mHighGainDb = 0.0;
  double mHighHz = 5000.0;
  // Processing order: three low shelves, the peak, three high shelves.
  std::array<Biquad, kStages> mStages;
  // Whether the block loop runs its AVX form.
  const bool mUseAvx = UseAvxForms();
};

}  // namespace tarn::dsp
