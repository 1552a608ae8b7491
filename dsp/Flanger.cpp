/*
 * Runs a stereo flanger one frame at a time, with one short delay line per side. ApplyParam maps
 * each 0..1 parameter to its setting, and ApplySampleRate recomputes the values that depend on the
 * rate. Process reads both LFO phases and then advances them. It writes the input plus the
 * feedback, reads the swept tap and, in through-zero mode, a fixed reference tap, and only then
 * advances the lines. AdvanceClocks moves the LFO and the write positions over n frames by writing
 * zeros, without processing them.
 */
#include "dsp/Flanger.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastTanh.h"
#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

// The swept delay may not reach the write position nor the end of the line.
double ClampDelay(double delay) { return std::min(std::max(delay, 2.0), 16380.0); }

}  // namespace

// Rate-derived values come first, then all signal state is cleared.
Flanger::Flanger() {
  ApplySampleRate();
  Reset();
}

void Flanger::ApplySampleRate() {
  const double rate = SampleRate();
  mLfo.SetIncrement(kTwoPi * mRateHz / rate);
  mManualSamples = mManualMs * 0.001 * rate;
  mLeftFeedback.SetCutoffs(100.0, 9000.0, rate);
  mRightFeedback.SetCutoffs(100.0, 9000.0, rate);
}

void Flanger::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // Exponential map: 0 gives 0.05 Hz, 1 gives 0.05 x 160 = 8 Hz, and 0.5 gives about 0.63 Hz.
      mRateHz = 0.05 * std::pow(160.0, value);
      mLfo.SetIncrement(kTwoPi * mRateHz / SampleRate());
      break;
    case 1:
      mDepth = 2.0 * value;
      break;
    case 2:
      mFeedback = 0.97 * value;
      break;
    case 3:
      // 0 gives 0.5 ms and 1 gives 0.5 x 24 = 12 ms, which is 576 samples at 48 kHz.
      mManualMs = 0.5 * std::pow(24.0, value);
      mManualSamples = mManualMs * 0.001 * SampleRate();
      break;
    case 4:
      mLfo.SetStereo(RoundHalfAway(value) >= 1);
      break;
    case 5:
      mMix = value;
      break;
    case 6:
      // A value of 0.5 or above inverts both the feedback and the wet signal.
      mColour = value >= 0.5 ? -1.0 : 1.0;
      break;
    case 7:
      mThroughZero = value >= 0.5;
      break;
    default:
      break;
  }
}

void Flanger::PlaceLines(LinePlacer& placer) {
  mLeftLine.Place(placer);
  mRightLine.Place(placer);
}

void Flanger::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mLastLeft = 0.0;
  mLastRight = 0.0;
  mLeftFeedback.Reset();
  mRightFeedback.Reset();
  mLfo.Reset();
}

void Flanger::Process(double* left, double* right) {
  const double inLeft = *left;
  const double inRight = *right;

  // Depth in octaves of delay: at full depth the sweep spans a quarter to
  // four times the manual delay.
  const double leftDelay = ClampDelay(mManualSamples * std::exp2(TriangleOfPhase(mLfo.Left()) * mDepth));
  // For example, a 96-sample manual delay at depth 2 sweeps between 24 and 384 samples.
  const double rightDelay = ClampDelay(mManualSamples * std::exp2(TriangleOfPhase(mLfo.Right()) * mDepth));
  // The LFO advances once per frame, after both sides have read their phase.
  mLfo.Advance();

  // The feedback is the previous frame's wet output, filtered, scaled, saturated and then signed
  // by the colour.
  mLeftLine.Write(FastTanh(mLeftFeedback.Process(mLastLeft) * mFeedback) * mColour + inLeft);
  mRightLine.Write(FastTanh(mRightFeedback.Process(mLastRight) * mFeedback) * mColour + inRight);

  const double wetLeft = mLeftLine.ReadCatmullRom(leftDelay);
  const double wetRight = mRightLine.ReadCatmullRom(rightDelay);
  mLastLeft = wetLeft;
  mLastRight = wetRight;

  double referenceLeft = inLeft;
  double referenceRight = inRight;
  // The reference tap reads the same line at the clamped manual delay, so a sweep that crosses it
  // cancels or reinforces.
  if (mThroughZero) {
    const double manual = ClampDelay(mManualSamples);
    referenceLeft = mLeftLine.ReadCatmullRom(manual);
    referenceRight = mRightLine.ReadCatmullRom(manual);
  }
  // Both taps were read before this advance, so they measure from the same write position.
  mLeftLine.Advance();
  mRightLine.Advance();

  *left = (mColour * wetLeft + referenceLeft) * 0.5 * mMix + (1.0 - mMix) * inLeft;
  *right = (mColour * wetRight + referenceRight) * 0.5 * mMix + (1.0 - mMix) * inRight;
}

// Reports silence only if the last wet outputs are +0, both feedback filters are clear and the
// last n writes to both lines were zero.
bool Flanger::WroteSilence(int n) const {
  return ZeroBits(mLastLeft, mLastRight) && mLeftFeedback.IsClear() && mRightFeedback.IsClear() &&
         mLeftLine.LastWritesZero(n) && mRightLine.LastWritesZero(n);
}

// Always the full line length, whatever the settings or the rate.
std::int64_t Flanger::QuietFramesToEnd() const { return kLineLength; }

void Flanger::AdvanceClocks(int n) {
  for (int i = 0; i < n; ++i) mLfo.Advance();
  mLeftLine.WriteZeros(n);
  mRightLine.WriteZeros(n);
}

void Flanger::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
