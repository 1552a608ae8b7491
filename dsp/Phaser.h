#pragma once

#include <array>

#include "dsp/EffectBase.h"
#include "dsp/FeedbackFilter.h"
#include "dsp/StereoLfoPhases.h"

namespace tarn::dsp {

// Stereo phaser: per side a chain of second-order allpass sections (4, 6, 8
// or 12 poles) whose common centre frequency a triangle LFO sweeps
// exponentially, with a saturated, filtered feedback loop; the chain output
// is mixed with the input so that its phase turns become notches.
//   p0 Rate 0.05..10 Hz          p4 Center 200..4000 Hz
//   p1 Depth 0..1 (+-3 octaves)  p5 Stereo (right LFO half a cycle behind)
//   p2 Feedback 0..0.97          p6 Mix 0..1
//   p3 Stages 4/6/8/12 poles     p7 Sharp 0.5..4 (allpass Q)
class Phaser final : public EffectBase {
 public:
  static constexpr int kMaxSections = 6;
  static constexpr double kDefaultRateHz = 0.4;

  Phaser();

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;
  void AdvanceClocks(int n) override;

 private:
  struct AllpassSection {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
  };
  using SectionChain = std::array<AllpassSection, kMaxSections>;

  double ProcessSide(SectionChain& chain, FeedbackFilter& feedback, double& last, double input, double phase);

  // Settings.
  double mRateHz = kDefaultRateHz;
  double mDepth = 0.5;
  double mFeedback = 0.0;
  int mSections = 2;
  double mCentreHz = 700.0;
  double mMix = 0.0;
  double mSharpness = 0.5;

  // The rate's increment and the stereo switch (p5) live here with the phases.
  StereoLfoPhases mLfo;

  SectionChain mLeftChain{};
  SectionChain mRightChain{};
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
  FeedbackFilter mLeftFeedback;
  FeedbackFilter mRightFeedback;
};

}  // namespace tarn::dsp
