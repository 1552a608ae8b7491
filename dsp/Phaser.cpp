#include "dsp/Phaser.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastTanh.h"
#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

constexpr std::array<int, 4> kSectionCounts = {2, 3, 4, 6};

}  // namespace

Phaser::Phaser() {
  ApplySampleRate();
  Reset();
}

void Phaser::ApplySampleRate() {
  const double rate = SampleRate();
  mLfo.SetIncrement(kTwoPi * mRateHz / rate);
  mLeftFeedback.SetCutoffs(140.0, 9000.0, rate);
  mRightFeedback.SetCutoffs(140.0, 9000.0, rate);
}

void Phaser::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mRateHz = 0.05 * std::pow(200.0, value);
      mLfo.SetIncrement(kTwoPi * mRateHz / SampleRate());
      break;
    case 1:
      mDepth = value;
      break;
    case 2:
      mFeedback = 0.97 * value;
      break;
    case 3:
      mSections = kSectionCounts[static_cast<size_t>(std::clamp(RoundHalfAway(3.0 * value), 0, 3))];
      break;
    case 4:
      mCentreHz = 200.0 * std::pow(20.0, value);
      break;
    case 5:
      mLfo.SetStereo(RoundHalfAway(value) >= 1);
      break;
    case 6:
      mMix = value;
      break;
    case 7:
      mSharpness = 0.5 * std::pow(8.0, value);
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
}

double Phaser::ProcessSide(SectionChain& chain, FeedbackFilter& feedback, double& last, double input, double phase) {
  const double rate = SampleRate();
  const double centre = std::clamp(mCentreHz * std::exp2(3.0 * mDepth * TriangleOfPhase(phase)), 20.0, 0.45 * rate);
  const double omega = kTwoPi * centre / rate;
  const double alpha = std::sin(omega) / (2.0 * mSharpness);
  const double a = (1.0 - alpha) / (1.0 + alpha);
  const double b = -(1.0 + a) * std::cos(omega);

  double signal = FastTanh(feedback.Process(last) * mFeedback) + input;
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
  const double leftPhase = mLfo.Left();
  const double rightPhase = mLfo.Right();
  mLfo.Advance();

  const double wetLeft = ProcessSide(mLeftChain, mLeftFeedback, mLastLeft, inLeft, leftPhase);
  const double wetRight = ProcessSide(mRightChain, mRightFeedback, mLastRight, inRight, rightPhase);
  *left = (wetLeft + inLeft) * 0.5 * mMix + (1.0 - mMix) * inLeft;
  *right = (wetRight + inRight) * 0.5 * mMix + (1.0 - mMix) * inRight;
}

// Sections beyond the count in use keep their states for when the count
// grows again, so they count too.
bool Phaser::WroteSilence(int /*n*/) const {
  for (const SectionChain* chain : {&mLeftChain, &mRightChain}) {
    for (const AllpassSection& section : *chain) {
      if (!ZeroBits(section.x1, section.x2, section.y1, section.y2)) return false;
    }
  }
  return ZeroBits(mLastLeft, mLastRight) && mLeftFeedback.IsClear() && mRightFeedback.IsClear();
}

void Phaser::AdvanceClocks(int n) {
  for (int i = 0; i < n; ++i) mLfo.Advance();
}

void Phaser::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
