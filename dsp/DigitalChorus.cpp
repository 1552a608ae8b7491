/*
 * Multi-voice chorus. Each active voice has its own LFO phase and reads both lines at a 7 ms base
 * delay plus a sine sweep, with the right tap swept in the opposite phase. The taps are summed and
 * scaled for the wet output. Their average passes through a band-limiting feedback filter and a
 * tanh before it is written back with the input. A mid/side width stage and a linear dry/wet mix
 * produce the output. AdvanceClocks keeps the phases and lines moving through skipped silent
 * blocks.
 */
#include "dsp/DigitalChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastTanh.h"
#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

DigitalChorus::DigitalChorus() {
  ApplySampleRate();
  Reset();
}

void DigitalChorus::ApplySampleRate() {
  const double rate = SampleRate();
  // The base delay is 7 ms, capped at 4096 samples; at 48 kHz it is 336 samples.
  mBaseDelay = std::min(4096.0, 0.007 * rate);
  UpdateDepth();
  UpdateLfoIncrements();
  mLeftFeedback.SetCutoffs(100.0, 9000.0, rate);
  mRightFeedback.SetCutoffs(100.0, 9000.0, rate);
}

// The deepest sweep still has to fit behind the base delay in the line.
void DigitalChorus::UpdateDepth() {
  // Example: a depth value of 1 is 15 ms, which is 720 samples at 48 kHz, if that still fits in
  // the line.
  mDepth = std::min(std::max(kLineLength - mBaseDelay - 4.0, 0.0), mDepthSeconds * SampleRate());
}

void DigitalChorus::UpdateLfoIncrements() {
  for (int k = 0; k < kMaxVoices; ++k) {
    double factor = 1.0;
    if (mVoices >= 2 && k < mVoices) {
      // The rates are spread evenly from 1 - 0.05·detune to 1 + 0.05·detune. With 4 voices and
      // detune 1, the factors are 0.95, 0.983, 1.017 and 1.05. Inactive voices, and a single
      // voice, keep a factor of 1.
      factor = 1.0 + (2.0 * k / (mVoices - 1) - 1.0) * mDetune * 0.05;
    }
    mLfoIncrements[static_cast<size_t>(k)] = kTwoPi * mRateHz * factor / SampleRate();
  }
}

void DigitalChorus::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // Example: 0 gives 0.05 Hz and 1 gives 6 Hz.
      mRateHz = 0.05 * std::pow(120.0, value);
      UpdateLfoIncrements();
      break;
    case 1:
      mDepthSeconds = 0.015 * value;
      UpdateDepth();
      break;
    case 2:
      mWidth = 2.0 * value;
      break;
    case 3:
      mFeedback = 0.7 * value;
      break;
    case 4:
      mMix = value;
      break;
    case 5: {
      // Example: 0.5 rounds 1.5 up to 2, which gives 3 voices.
      const int voices = std::clamp(RoundHalfAway(3.0 * value) + 1, 1, kMaxVoices);
      if (voices != mVoices) {
        mVoices = voices;
        UpdateLfoIncrements();  // the phases run on where they are
      }
      break;
    }
    case 6:
      mDetune = value;
      UpdateLfoIncrements();
      break;
    default:
      break;
  }
}

void DigitalChorus::PlaceLines(LinePlacer& placer) {
  mLeftLine.Place(placer);
  mRightLine.Place(placer);
}

void DigitalChorus::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mLeftFeedback.Reset();
  mRightFeedback.Reset();
  // Voices start spread evenly over the cycle so they never all line up.
  for (int k = 0; k < kMaxVoices; ++k) {
    // Example: with 3 voices the phases start at 0, 2pi/3 and 4pi/3.
    mLfoPhases[static_cast<size_t>(k)] = mVoices >= 2 ? kTwoPi * k / mVoices : 0.0;
  }
}

void DigitalChorus::Process(double* left, double* right) {
  const double inLeft = *left;
  const double inRight = *right;

  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int k = 0; k < mVoices; ++k) {
    double& phase = mLfoPhases[static_cast<size_t>(k)];
    const double sweep = std::sin(phase);
    phase = AdvancePhase(phase, mLfoIncrements[static_cast<size_t>(k)]);
    // The right tap takes the opposite half of the cycle: sin(phase + pi).
    const double leftDelay = std::max((sweep + 1.0) * mDepth * 0.5 + mBaseDelay, 1.0);
    const double rightDelay = std::max((1.0 - sweep) * mDepth * 0.5 + mBaseDelay, 1.0);
    sumLeft += mLeftLine.ReadLinear(leftDelay);
    sumRight += mRightLine.ReadLinear(rightDelay);
  }

  // Taps add up like uncorrelated signals for the listener, but the loop
  // must not grow with the voice count.
  const double voices = static_cast<double>(mVoices);
  // Example: with 4 voices the wet sum is halved.
  const double wetScale = mVoices > 1 ? 1.0 / std::sqrt(voices) : 1.0;
  const double wetLeft = sumLeft * wetScale;
  const double wetRight = sumRight * wetScale;
  // The feedback takes the plain average of the taps, so the loop gain does not depend on the
  // voice count.
  const double feedbackLeft = mLeftFeedback.Process(sumLeft / voices);
  const double feedbackRight = mRightFeedback.Process(sumRight / voices);

  // The tanh bounds the fed-back part before the input is added to it.
  mLeftLine.Write(FastTanh(feedbackLeft * mFeedback) + inLeft);
  mRightLine.Write(FastTanh(feedbackRight * mFeedback) + inRight);
  mLeftLine.Advance();
  mRightLine.Advance();

  const double side = (wetLeft - wetRight) * 0.5 * mWidth;
  const double mid = (wetLeft + wetRight) * 0.5;
  *left = (mid + side) * mMix + (1.0 - mMix) * inLeft;
  *right = (mid - side) * mMix + (1.0 - mMix) * inRight;
}

bool DigitalChorus::WroteSilence(int n) const {
  return mLeftFeedback.IsClear() && mRightFeedback.IsClear() && mLeftLine.LastWritesZero(n) &&
         mRightLine.LastWritesZero(n);
}

// A tap can read as far back as the whole line.
std::int64_t DigitalChorus::QuietFramesToEnd() const { return kLineLength; }

void DigitalChorus::AdvanceClocks(int n) {
  for (int k = 0; k < mVoices; ++k) {
    double& phase = mLfoPhases[static_cast<size_t>(k)];
    // The phase is stepped one frame at a time, so it rounds exactly as it would while processing
    // silence.
    for (int i = 0; i < n; ++i) phase = AdvancePhase(phase, mLfoIncrements[static_cast<size_t>(k)]);
  }
  mLeftLine.WriteZeros(n);
  mRightLine.WriteZeros(n);
}

void DigitalChorus::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
