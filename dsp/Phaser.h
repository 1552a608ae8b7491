#pragma once

#include <array>

#include "dsp/EffectBase.h"
#include "dsp/FeedbackFilter.h"
#include "dsp/Glide.h"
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
//
// A new Center, Depth or Sharp value glides there, and so does the swept
// centre when the stereo switch moves the right LFO by half a cycle: a
// sharp allpass whose coefficients jump while it rings takes up energy at
// every jump, and jumps a few dozen samples apart (automation in small
// blocks) drove it past any bound. The LFO's own sweep never glides; a side
// that holds no signal takes a new value at once.
class Phaser final : public EffectBase {
 public:
  static constexpr int kMaxSections = 6;
  static constexpr double kDefaultRateHz = 0.4;
  // Glide speeds. Center and Depth each move the sweep by at most 40
  // octaves a second, Sharp spans 3 octaves in 30 ms. The LFO sweeps at
  // most 3 octaves x 4 x 10 Hz = 120 octaves a second; with both settings
  // gliding the centre moves by at most 200, and only a jump (the stereo
  // switch) reaches the centre's own limit of 240.
  static constexpr double kCentreGlideOctavesPerSecond = 40.0;
  static constexpr double kDepthGlidePerSecond = 40.0 / 3.0;
  static constexpr double kSharpnessGlideOctavesPerSecond = 100.0;
  static constexpr double kSweepGlideOctavesPerSecond = 240.0;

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

  void GlideSettings();
  double ProcessSide(SectionChain& chain, FeedbackFilter& feedback, double& last, double& sweepNow, double input,
                     double phase);
  static bool SideIsClear(const SectionChain& chain, const FeedbackFilter& feedback, double last);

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

  // The settings as the sections use them now, and each side's swept
  // centre (kNothingYet: the next value is taken as it is); the most each
  // may change from one sample to the next.
  double mCentreNow = kNothingYet;
  double mDepthNow = kNothingYet;
  double mSharpnessNow = kNothingYet;
  bool mSettingsGliding = true;
  double mLeftSweepNow = kNothingYet;
  double mRightSweepNow = kNothingYet;
  double mCentreGlideRatio = 1.0;
  double mDepthGlideStep = 1.0;
  double mSharpnessGlideRatio = 1.0;
  double mSweepGlideRatio = 1.0;

  SectionChain mLeftChain{};
  SectionChain mRightChain{};
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
  FeedbackFilter mLeftFeedback;
  FeedbackFilter mRightFeedback;
};

}  // namespace tarn::dsp
