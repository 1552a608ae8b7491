/*
 * Runs a stereo phaser one frame at a time. Process reads both LFO phases and advances the LFO.
 * GlideSettings then moves Center, Depth and Sharp toward their settings, and ProcessSide runs
 * each side: it turns the swept centre into allpass coefficients and passes the input plus
 * saturated feedback through the active sections. ApplyParam maps knob values 0..1 to settings.
 * ApplySampleRate turns per-second glide speeds into per-sample ratios and steps, so it has to run
 * again after a rate change. Reset clears every state and marks all glided values kNothingYet.
 */
#include "dsp/Phaser.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastTanh.h"
#include "dsp/Glide.h"
#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

// Stages knob index 0..3 picks 2, 3, 4 or 6 second-order sections, that is 4, 6, 8 or 12 poles; 6
// is kMaxSections.
constexpr std::array<int, 4> kSectionCounts = {2, 3, 4, 6};

}  // namespace

Phaser::Phaser() {
  ApplySampleRate();
  Reset();
}

void Phaser::ApplySampleRate() {
  const double rate = SampleRate();
  mLfo.SetIncrement(kTwoPi * mRateHz / rate);
  // A glide speed in octaves per second becomes a ratio per sample: at 48000 Hz, 40 octaves a
  // second gives exp2(40/48000), about 1.000578.
  mCentreGlideRatio = std::exp2(kCentreGlideOctavesPerSecond / rate);
  // Depth glides linearly instead: (40/3)/48000, about 0.000278 per sample.
  mDepthGlideStep = kDepthGlidePerSecond / rate;
  mSharpnessGlideRatio = std::exp2(kSharpnessGlideOctavesPerSecond / rate);
  mSweepGlideRatio = std::exp2(kSweepGlideOctavesPerSecond / rate);
  mLeftFeedback.SetCutoffs(140.0, 9000.0, rate);
  mRightFeedback.SetCutoffs(140.0, 9000.0, rate);
}

void Phaser::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // 0.05 * 200^value: 0 gives 0.05 Hz, 0.5 about 0.71 Hz, 1 gives 10 Hz.
      mRateHz = 0.05 * std::pow(200.0, value);
      mLfo.SetIncrement(kTwoPi * mRateHz / SampleRate());
      break;
    case 1:
      mDepth = value;
      // Turns the glide back on so GlideSettings moves mDepthNow again.
      mSettingsGliding = true;
      break;
    case 2:
      mFeedback = 0.97 * value;
      break;
    case 3:
      // Rounds 3 * value half away, so value 0.5 gives 1.5, then 2, then kSectionCounts[2] = 4
      // sections; the clamp keeps the index in 0..3.
      mSections = kSectionCounts[static_cast<size_t>(std::clamp(RoundHalfAway(3.0 * value), 0, 3))];
      break;
    case 4:
      // 200 * 20^value spans 200..4000 Hz; 0.5 gives about 894 Hz.
      mCentreHz = 200.0 * std::pow(20.0, value);
      mSettingsGliding = true;
      break;
    case 5:
      mLfo.SetStereo(RoundHalfAway(value) >= 1);
      break;
    case 6:
      mMix = value;
      break;
    case 7:
      // 0.5 * 8^value spans 0.5..4, the Q that sets alpha in ProcessSide.
      mSharpness = 0.5 * std::pow(8.0, value);
      mSettingsGliding = true;
      break;
    default:
      break;
  }
}

void Phaser::Reset() {
  mLeftChain = {};
  mRightChain = {};
  mLastLeft = 0.0;
  mLastRight = 0.0;
  mLeftFeedback.Reset();
  mRightFeedback.Reset();
  mLfo.Reset();
  // kNothingYet makes the next glided value be taken as it is rather than glided from stale state.
  mCentreNow = kNothingYet;
  mDepthNow = kNothingYet;
  mSharpnessNow = kNothingYet;
  mSettingsGliding = true;
  mLeftSweepNow = kNothingYet;
  mRightSweepNow = kNothingYet;
}

// Every section counts, in use or not, and == treats -0 as zero.
bool Phaser::SideIsClear(const SectionChain& chain, const FeedbackFilter& feedback, double last) {
  for (const AllpassSection& section : chain) {
    if (section.x1 != 0.0 || section.x2 != 0.0 || section.y1 != 0.0 || section.y2 != 0.0) return false;
  }
  return last == 0.0 && feedback.IsSilent();
}

// Center, Depth and Sharp move toward their settings; while both sides hold
// no signal they take them at once.
void Phaser::GlideSettings() {
  if (!mSettingsGliding) return;
  // With no ringing in either chain, a coefficient jump cannot take up energy, so the targets are
  // taken at once.
  if (SideIsClear(mLeftChain, mLeftFeedback, mLastLeft) && SideIsClear(mRightChain, mRightFeedback, mLastRight)) {
    mCentreNow = mCentreHz;
    mDepthNow = mDepth;
    mSharpnessNow = mSharpness;
  } else {
    mCentreNow = GlideByRatio(mCentreNow, mCentreHz, mCentreGlideRatio);
    mDepthNow = GlideByStep(mDepthNow, mDepth, mDepthGlideStep);
    mSharpnessNow = GlideByRatio(mSharpnessNow, mSharpness, mSharpnessGlideRatio);
  }
  // The flag clears only when all three equal their settings exactly.
  mSettingsGliding = mCentreNow != mCentreHz || mDepthNow != mDepth || mSharpnessNow != mSharpness;
}

double Phaser::ProcessSide(SectionChain& chain, FeedbackFilter& feedback, double& last, double& sweepNow, double input,
                           double phase) {
  const double rate = SampleRate();
  // Swept centre = centre * 2^(3 * depth * triangle). For example, 700 Hz at depth 0.5 and
  // triangle +1 gives 700 * 2^1.5, about 1980 Hz. The clamp keeps it within 20 Hz..0.45 of the
  // rate, so omega stays below pi.
  const double centre = std::clamp(mCentreNow * std::exp2(3.0 * mDepthNow * TriangleOfPhase(phase)), 20.0, 0.45 * rate);
  // A jump of the phase (the stereo switch) glides too.
  const double glided = GlideByRatio(sweepNow, centre, mSweepGlideRatio);
  // The target is taken once the glide reaches it or the side is silent; otherwise the glided
  // value stands.
  sweepNow = glided == centre || SideIsClear(chain, feedback, last) ? centre : glided;
  const double omega = kTwoPi * sweepNow / rate;
  // alpha = sin(omega) / (2Q). a and b make the allpass (a + b z^-1 + z^-2) / (1 + b z^-1 + a
  // z^-2), whose phase turns around sweepNow, more steeply for a larger Q.
  const double alpha = std::sin(omega) / (2.0 * mSharpnessNow);
  const double a = (1.0 - alpha) / (1.0 + alpha);
  const double b = -(1.0 + a) * std::cos(omega);

  // The previous chain output goes through the feedback filter, is scaled and saturated, and is
  // added to the input. Taking it through last gives the loop one sample of delay.
  double signal = FastTanh(feedback.Process(last) * mFeedback) + input;
  // Only the first mSections sections run; the others keep their states untouched.
  for (int s = 0; s < mSections; ++s) {
    AllpassSection& section = chain[static_cast<size_t>(s)];
    const double y = a * signal + b * section.x1 + section.x2 - b * section.y1 - a * section.y2;
    section.x2 = section.x1;
    section.x1 = signal;
    section.y2 = section.y1;
    section.y1 = y;
    signal = y;
  }
  last = signal;
  return signal;
}

void Phaser::Process(double* left, double* right) {
  const double inLeft = *left;
  const double inRight = *right;
  // Both phases are read before the advance, so the first frame uses the phases Reset or
  // AdvanceClocks left.
  const double leftPhase = mLfo.Left();
  const double rightPhase = mLfo.Right();
  mLfo.Advance();

  GlideSettings();
  const double wetLeft = ProcessSide(mLeftChain, mLeftFeedback, mLastLeft, mLeftSweepNow, inLeft, leftPhase);
  // The wet signal averages the chain output with the input so phase turns become notches; mMix
  // then blends it linearly with the dry input.
  const double wetRight = ProcessSide(mRightChain, mRightFeedback, mLastRight, mRightSweepNow, inRight, rightPhase);
  *left = (wetLeft + inLeft) * 0.5 * mMix + (1.0 - mMix) * inLeft;
  *right = (wetRight + inRight) * 0.5 * mMix + (1.0 - mMix) * inRight;
}

// Sections beyond the count in use keep their states for when the count
// grows again, so they count too.
bool Phaser::WroteSilence(int /*n*/) const {
  // Unlike SideIsClear, this test uses ZeroBits and the filters' IsClear.
  for (const SectionChain* chain : {&mLeftChain, &mRightChain}) {
    for (const AllpassSection& section : *chain) {
      if (!ZeroBits(section.x1, section.x2, section.y1, section.y2)) return false;
    }
  }
  return ZeroBits(mLastLeft, mLastRight) && mLeftFeedback.IsClear() && mRightFeedback.IsClear();
}

void Phaser::AdvanceClocks(int n) {
  // Skipped frames still move the LFO, so the sweep is where Process would have left it.
  for (int i = 0; i < n; ++i) mLfo.Advance();
}

void Phaser::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
