#pragma once

#include <array>

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"
#include "dsp/FeedbackFilter.h"

namespace tarn::dsp {

// Multi-voice digital chorus: one to four taps per side, each swept by its
// own sine LFO whose rate is spread by the detune setting, with a saturated,
// filtered feedback loop. The right taps run half a cycle behind the left.
//   p0 Rate 0.05..6 Hz        p4 Mix 0..1
//   p1 Depth 0..15 ms         p5 Voices 1..4
//   p2 Width 0..2             p6 Detune 0..1 (up to +-5 % LFO rate spread)
//   p3 Feedback 0..0.7
class DigitalChorus final : public EffectBase {
 public:
  static constexpr int kLineLength = 8192;
  static constexpr int kMaxVoices = 4;

  DigitalChorus();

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
  void UpdateDepth();
  void UpdateLfoIncrements();

  // Settings.
  double mRateHz = 0.5;
  double mDepthSeconds = 200.0 / kDefaultSampleRate;  // 200 samples at 48 kHz
  double mMix = 0.0;
  double mFeedback = 0.0;
  double mWidth = 1.0;
  int mVoices = 2;
  double mDetune = 0.3;

  // Derived from the settings and the sample rate.
  double mBaseDelay = 0.0;
  double mDepth = 0.0;
  std::array<double, kMaxVoices> mLfoIncrements{};

  std::array<double, kMaxVoices> mLfoPhases{};
  FixedClearableDelayLine<kLineLength> mLeftLine;
  FixedClearableDelayLine<kLineLength> mRightLine;
  FeedbackFilter mLeftFeedback;
  FeedbackFilter mRightFeedback;
};

}  // namespace tarn::dsp
