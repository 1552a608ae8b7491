#pragma once

#include <array>

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Rack studio chorus: each input side runs through its own delay line, the
// two lines swept in opposite directions, with a compander around the lines
// (as the bucket-brigade units had) and the wet pair added on top of the
// untouched dry signal.
//   p0 Mode  four sweep settings (the fourth: the third's timing, louder)
//   p1 Width 0..2
class StudioChorus final : public EffectBase {
 public:
  static constexpr int kLineLength = 4096;

  StudioChorus();

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;
  void PlaceLines(LinePlacer& placer) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;
  std::int64_t QuietFramesToEnd() const override;
  void AdvanceClocks(int n) override;

 private:
  struct Channel {
    FixedClearableDelayLine<kLineLength> line;
    double previousInput = 0.0;
    double highpass = 0.0;
    double lowpass = 0.0;
    double outputLowpass = 0.0;
    double envelope = 0.0;
  };

  void ApplyMode();
  double ProcessChannel(Channel& channel, double input, double delay);

  // Settings.
  int mMode = 0;
  double mWidth = 1.0;

  // Derived from the mode and the sample rate.
  double mBaseDelay = 0.0;
  double mDepth = 0.0;
  double mLfoIncrement = 0.0;
  double mWetGain = 0.0;
  double mHighpassPole = 0.0;
  double mLowpassCoefficient = 1.0;
  double mAttack = 0.0;
  double mRelease = 0.0;

  double mLfoPhase = 0.0;
  std::array<Channel, 2> mChannels{};
};

}  // namespace tarn::dsp
