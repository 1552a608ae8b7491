/*
 * Stereo echo effect. ApplySampleRate sizes two clearable lines and derives the delay time from
 * either the synced note length or the free milliseconds. A new time does not jump: it starts an
 * equal-power crossfade from the previous read position. Each frame reads both lines, low-passes
 * what will be fed back, writes the mono sum plus feedback, advances, and mixes through a mid/side
 * width stage. WroteSilence and AdvanceClocks let silent blocks be skipped while the write index
 * keeps moving.
 */
#include "dsp/Delay.h"

#include <algorithm>
#include <cmath>

#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

Delay::Delay() { ApplySampleRate(); }

void Delay::ApplySampleRate() {
  const double rate = SampleRate();
  // Growing the lines allocates; this runs only outside the render loop.
  mLength = std::max(static_cast<int>(std::ceil(kLineSeconds * rate)), 64);
  mLeftLine.Resize(mLength);
  mRightLine.Resize(mLength);
  // The crossfade lasts 20 ms (960 frames at 48 kHz). It is at least 1 frame because it is a
  // divisor when the fade angle is computed.
  mCrossfadeLength = std::max(static_cast<int>(0.02 * rate), 1);
  // After a rate change the time is set directly, with no fade: a position equal to the length
  // means no crossfade is running.
  mCurrentDelay = TargetDelaySamples();
  mPreviousDelay = mCurrentDelay;
  mCrossfadePosition = mCrossfadeLength;
  UpdateToneCoefficient();
}

double Delay::TargetDelaySamples() const {
  double seconds = mFreeMs / 1000.0;
  if (!mFreeMode) {
    const double tempo = mTempo > 0.0 ? mTempo : 120.0;
    // Example: index 3 is 0.25 beats, and at 120 BPM one beat is 0.5 s, so the delay is 0.125 s,
    // or 6000 samples at 48 kHz.
    seconds = 60.0 / tempo * kSyncBeats[static_cast<size_t>(std::clamp(mSyncIndex, 0, 11))];
  }
  // The delay is clamped between 1 sample and 4 samples short of the line length.
  const double longest = mLength < 5 ? 1.0 : static_cast<double>(mLength - 4);
  return std::max(std::min(seconds * SampleRate(), longest), 1.0);
}

void Delay::UpdateTimeWithCrossfade() {
  const double target = TargetDelaySamples();
  // Changes of less than one sample start no fade, so a tiny difference in tempo or setting leaves
  // the echo untouched.
  if (mCrossfadeLength <= 0 || std::abs(target - mCurrentDelay) < 1.0) return;
  mPreviousDelay = mCurrentDelay;
  mCurrentDelay = target;
  mCrossfadePosition = 0;
}

void Delay::UpdateToneCoefficient() {
  mToneCoefficient = mToneHz > 0.0 ? OnePoleLowpassCoefficient(mToneHz, SampleRate()) : 1.0;
}

void Delay::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // Values of 0.5 and above round to Free mode.
      mFreeMode = RoundHalfAway(value) >= 1;
      UpdateTimeWithCrossfade();
      break;
    case 1:
      mSyncIndex = std::clamp(RoundHalfAway(11.0 * value), 0, 11);
      if (!mFreeMode) UpdateTimeWithCrossfade();
      break;
    case 2:
      // Example: 0 gives 1 ms, 0.5 gives about 44.7 ms, and 1 gives 2000 ms.
      mFreeMs = std::pow(2000.0, value);
      if (mFreeMode) UpdateTimeWithCrossfade();
      break;
    case 3:
      mPingPong = RoundHalfAway(value) >= 1;
      break;
    case 4:
      mFeedback = 0.95 * value;
      break;
    case 5:
      // Example: 0 gives 500 Hz and 1 gives 18000 Hz. Until this parameter is first set, the tone
      // stays at 0 Hz and the feedback is unfiltered.
      mToneHz = 500.0 * std::pow(36.0, value);
      UpdateToneCoefficient();
      break;
    case 6:
      mWidth = 2.0 * value;
      break;
    case 7:
      mMix = EqualPowerMix(value);
      break;
    default:
      break;
  }
}

void Delay::ApplyTempo(double bpm) {
  // A host that reports the same tempo every block does not re-trigger the crossfade.
  if (std::abs(bpm - mTempo) <= 1e-6) return;
  mTempo = bpm;
  if (!mFreeMode) UpdateTimeWithCrossfade();
}

void Delay::PlaceLines(LinePlacer& placer) {
  mLeftLine.Place(placer);
  mRightLine.Place(placer);
}

void Delay::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  // Reset abandons any fade that is running and keeps the current time.
  mPreviousDelay = mCurrentDelay;
  mLeftTone = 0.0;
  mRightTone = 0.0;
  mCrossfadePosition = mCrossfadeLength;
}

void Delay::Process(double* left, double* right) {
  if (mLength == 0) return;
  const double inLeft = *left;
  const double inRight = *right;

  double heardLeft = mLeftLine.ReadLinear(mCurrentDelay);
  double heardRight = mRightLine.ReadLinear(mCurrentDelay);
  if (mCrossfadePosition < mCrossfadeLength) {
    // The angle goes from 0 to pi/2 over the fade. Halfway through, both sin and cos are about
    // 0.707, which keeps the summed power level.
    const double theta = static_cast<double>(mCrossfadePosition) / mCrossfadeLength * kPi * 0.5;
    const double fadeIn = std::sin(theta);
    const double fadeOut = std::cos(theta);
    heardLeft = mLeftLine.ReadLinear(mPreviousDelay) * fadeOut + heardLeft * fadeIn;
    heardRight = mRightLine.ReadLinear(mPreviousDelay) * fadeOut + heardRight * fadeIn;
    ++mCrossfadePosition;
  }

  // Only what is fed back is darkened; the echo heard now stays as it is.
  mLeftTone = OnePoleLowpassStep(mLeftTone, heardLeft, mToneCoefficient);
  mRightTone = OnePoleLowpassStep(mRightTone, heardRight, mToneCoefficient);

  // The lines are fed the mono sum, so only width and ping-pong make the echo stereo.
  const double mono = (inLeft + inRight) * 0.5;
  if (mPingPong) {
    // The input enters on the left; every repeat crosses to the other side.
    mLeftLine.Write(mono + mRightTone * mFeedback);
    mRightLine.Write(mLeftTone * mFeedback);
  } else {
    mLeftLine.Write(mono + mLeftTone * mFeedback);
    mRightLine.Write(mono + mRightTone * mFeedback);
  }
  // The lines are read before they are written, so a delay of 1 sample reads the value written on
  // the previous frame.
  mLeftLine.Advance();
  mRightLine.Advance();

  const double mid = (heardLeft + heardRight) * 0.5;
  // A width of 0 collapses the echo to mono, 1 leaves it as it is, and 2 doubles the side signal.
  const double side = (heardLeft - heardRight) * 0.5 * mWidth;
  *left = (mid + side) * mMix.wet + inLeft * mMix.dry;
  *right = (mid - side) * mMix.wet + inRight * mMix.dry;
}

bool Delay::WroteSilence(int n) const {
  // Silence requires both tone filter states to be zero and the last n writes of both lines to be
  // zero.
  return ZeroBits(mLeftTone, mRightTone) && mLeftLine.LastWritesZero(n) && mRightLine.LastWritesZero(n);
}

// A new time may read anywhere in the lines.
std::int64_t Delay::QuietFramesToEnd() const { return mLength; }

void Delay::AdvanceClocks(int n) {
  if (mLength == 0) return;
  // Skipped frames count toward a running fade, which ends at the fade length.
  if (mCrossfadePosition < mCrossfadeLength) mCrossfadePosition = std::min(mCrossfadePosition + n, mCrossfadeLength);
  mLeftLine.WriteZeros(n);
  mRightLine.WriteZeros(n);
}

void Delay::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
