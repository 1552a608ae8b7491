#pragma once

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"
#include "dsp/FeedbackFilter.h"
#include "dsp/StereoLfoPhases.h"

namespace tarn::dsp {

// Stereo flanger: one short delay line per side swept exponentially around
// a manual delay by a triangle LFO, with a saturated, filtered feedback
// loop, an inverting colour and a through-zero mode whose reference is a
// fixed tap at the manual delay instead of the dry input.
//   p0 Rate 0.05..8 Hz      p4 Stereo (right LFO half a cycle behind)
//   p1 Depth 0..2 octaves   p5 Mix 0..1
//   p2 Feedback 0..0.97     p6 Color "Normal" / "Inv"
//   p3 Manual 0.5..12 ms    p7 TZF (through-zero) off / on
class Flanger final : public EffectBase {
 public:
  static constexpr int kLineLength = 16384;
  static constexpr double kDefaultRateHz = 0.3;

  Flanger();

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
  // Settings.
  double mRateHz = kDefaultRateHz;
  double mManualMs = 2.0;
  double mDepth = 0.0;
  double mFeedback = 0.0;
  double mMix = 0.0;
  double mColour = 1.0;
  bool mThroughZero = false;

  // Derived from the settings and the sample rate.
  double mManualSamples = 0.0;

  FixedClearableDelayLine<kLineLength> mLeftLine;
  FixedClearableDelayLine<kLineLength> mRightLine;
  // The rate's increment and the stereo switch (p4) live here with the phases.
  StereoLfoPhases mLfo;
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
  FeedbackFilter mLeftFeedback;
  FeedbackFilter mRightFeedback;
};

}  // namespace tarn::dsp
