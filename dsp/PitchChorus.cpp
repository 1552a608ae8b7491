/*
 * Runs two grain pitch-shifting voices on the mono sum of the input, voice A to the left and voice
 * B to the right. Each frame, PitchChorus::Process reads both sine wobbles and advances them. Each
 * voice then writes its input plus low-passed feedback into its line and reads two windowed grains
 * at the set delay plus the wobble. ApplySampleRate sizes the lines for the longest read and
 * rederives increments, coefficient and delays; delays are always clamped to the room the lines
 * leave. AdvanceClocks moves the wobbles and grain clocks over skipped frames and writes zeros
 * into the lines.
 */
#include "dsp/PitchChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

// Cents to a frequency ratio: +9 cents gives 2^(9/1200), about 1.0052.
double RatioOfCents(double cents) { return std::exp2(cents / 1200.0); }

// Room a grain needs behind the set delay: its start offset, its drift over
// one grain at the largest ratio, and the interpolation neighbours.
constexpr int kGrainHeadroom = 4096 + 16;

}  // namespace

// Grain B starts half a grain after A, so one window is open while the other closes.
void PitchChorusVoice::Reset(double lfoPhase) {
  mLine.Clear();
  mGrainPhaseA = 0.0;
  mGrainPhaseB = 0.5;
  mGrainOffsetA = kGrainStartOffset;
  mGrainOffsetB = kGrainStartOffset;
  mLfoPhase = lfoPhase;
  mLastOutput = 0.0;
  mLowpass = 0.0;
}

double PitchChorusVoice::Process(double x, double modulation, double feedback, double lowpassCoefficient) {
  // A voice without a line returns silence and leaves all its clocks and states unchanged.
  if (Length() == 0) return 0.0;
  // Feedback takes the previous output through the low-pass, so the loop is one sample late.
  mLowpass = OnePoleLowpassStep(mLowpass, mLastOutput, lowpassCoefficient);
  mLine.Write(mLowpass * feedback + x);

  StepGrains();
  // Read age = grain offset + wobble + set delay, interpolated with Catmull-Rom for the fraction.
  const double readA = mLine.ReadCatmullRom(mGrainOffsetA + modulation + mDelay);
  const double readB = mLine.ReadCatmullRom(mGrainOffsetB + modulation + mDelay);
  // A half-sine window over each grain's phase weights that grain's head; the window is zero at
  // phase 0, where the head starts.
  const double y = readA * std::sin(kPi * mGrainPhaseA) + readB * std::sin(kPi * mGrainPhaseB);
  mLastOutput = y;
  mLine.Advance();
  return y;
}

// Each head drifts by (ratio - 1) samples per sample, which plays the line
// back ratio times as fast; a closed window hides the jump back.
void PitchChorusVoice::StepGrains() {
  // One grain lasts 2048 samples. At +50 cents the ratio is about 1.0293, so an offset falls by
  // about 60 samples over a grain, from 1024 to about 964. At -50 cents it grows to about 1082.
  constexpr double kGrainStep = 1.0 / kGrainLength;
  const double drift = mRatio - 1.0;
  mGrainPhaseA += kGrainStep;
  mGrainOffsetA -= drift;
  if (mGrainPhaseA >= 1.0) {
    mGrainPhaseA -= 1.0;
    // Both heads restart at the same offset behind the set delay.
    mGrainOffsetA = kGrainStartOffset;
  }
  mGrainPhaseB += kGrainStep;
  mGrainOffsetB -= drift;
  if (mGrainPhaseB >= 1.0) {
    mGrainPhaseB -= 1.0;
    mGrainOffsetB = kGrainStartOffset;
  }
}

bool PitchChorusVoice::WroteSilence(int n) const {
  return ZeroBits(mLowpass, mLastOutput) && mLine.LastWritesZero(n);
}

// The ratios are set first. ApplySampleRate then sizes the lines and delays, and Reset clears them
// and sets opposite wobble phases.
PitchChorus::PitchChorus() {
  mVoiceA.SetRatio(RatioOfCents(mCentsA));
  mVoiceB.SetRatio(RatioOfCents(mCentsB));
  ApplySampleRate();
  Reset();
}

void PitchChorus::ApplySampleRate() {
  const double rate = SampleRate();
  // Longest read: modulation (2 ms) + set delay (500 ms) + grain headroom.
  const int required = static_cast<int>(0.002 * rate) + static_cast<int>(0.5 * rate) + 4160;
  mVoiceA.EnsureLength(required);
  mVoiceB.EnsureLength(required);
  mLfoIncrement = kTwoPi * mModRateHz / rate;
  mModAmplitude = 0.002 * mModDepth * rate;
  mLowpassCoefficient = OnePoleLowpassCoefficient(6000.0, rate);
  UpdateDelays();
}

double PitchChorus::DelaySamples(double ms) const {
  // Room = shorter line minus kGrainHeadroom, never below 0. A 28256-sample line leaves 24144, so
  // 500 ms at 48000 Hz (24000) fits. With no lines yet, every delay is 0.
  const double room = std::max(static_cast<double>(std::min(mVoiceA.Length(), mVoiceB.Length()) - kGrainHeadroom), 0.0);
  return std::min(room, ms * 0.001 * SampleRate());
}

void PitchChorus::UpdateDelays() {
  mVoiceA.SetDelaySamples(DelaySamples(mDelayMsA));
  mVoiceB.SetDelaySamples(DelaySamples(mDelayMsB));
}

void PitchChorus::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      // 0..1 maps to -50..+50 cents; 0.5 is no detune.
      mCentsA = (value - 0.5) * 100.0;
      mVoiceA.SetRatio(RatioOfCents(mCentsA));
      break;
    case 1:
      mCentsB = (value - 0.5) * 100.0;
      mVoiceB.SetRatio(RatioOfCents(mCentsB));
      break;
    case 2:
      // Converted to samples and clamped to the room at once.
      mDelayMsA = 500.0 * value;
      mVoiceA.SetDelaySamples(DelaySamples(mDelayMsA));
      break;
    case 3:
      mDelayMsB = 500.0 * value;
      mVoiceB.SetDelaySamples(DelaySamples(mDelayMsB));
      break;
    case 4:
      mModDepth = value;
      // Wobble amplitude in samples: depth 1 gives 2 ms, 96 samples at 48000 Hz.
      mModAmplitude = 0.002 * mModDepth * SampleRate();
      break;
    case 5:
      // 0.05 * 120^value spans 0.05..6 Hz; 0.5 gives about 0.55 Hz.
      mModRateHz = 0.05 * std::pow(120.0, value);
      mLfoIncrement = kTwoPi * mModRateHz / SampleRate();
      break;
    case 6:
      mFeedback = 0.7 * value;
      break;
    case 7:
      // Gains are computed here once, not per sample.
      mMix = EqualPowerMix(value);
      break;
    default:
      break;
  }
}

// The fixed order, A then B, makes the counting pass and the handing-out pass agree.
void PitchChorus::PlaceLines(LinePlacer& placer) {
  mVoiceA.PlaceLine(placer);
  mVoiceB.PlaceLine(placer);
}

void PitchChorus::Reset() {
  // The two wobbles stay half a cycle apart.
  mVoiceA.Reset(0.0);
  mVoiceB.Reset(kPi);
}

void PitchChorus::Process(double* left, double* right) {
  const double x = (*left + *right) * 0.5;
  // Modulation uses the phase before the advance, as AdvanceClocks assumes.
  const double modulationA = std::sin(mVoiceA.LfoPhase()) * mModAmplitude;
  const double modulationB = std::sin(mVoiceB.LfoPhase()) * mModAmplitude;
  mVoiceA.SetLfoPhase(AdvancePhase(mVoiceA.LfoPhase(), mLfoIncrement));
  mVoiceB.SetLfoPhase(AdvancePhase(mVoiceB.LfoPhase(), mLfoIncrement));

  const double yA = mVoiceA.Process(x, modulationA, mFeedback, mLowpassCoefficient);
  const double yB = mVoiceB.Process(x, modulationB, mFeedback, mLowpassCoefficient);
  *left = mMix.wet * yA + mMix.dry * *left;
  *right = mMix.wet * yB + mMix.dry * *right;
}

bool PitchChorus::WroteSilence(int n) const { return mVoiceA.WroteSilence(n) && mVoiceB.WroteSilence(n); }

// A new delay may read anywhere in the lines.
std::int64_t PitchChorus::QuietFramesToEnd() const { return std::max(mVoiceA.Length(), mVoiceB.Length()); }

// As Process: the wobbles first, then each voice's grains (a voice without
// a line does not step them).
void PitchChorus::AdvanceClocks(int n) {
  // Per frame as in Process: wobbles always advance, grains only where Process would not return
  // early.
  for (int i = 0; i < n; ++i) {
    mVoiceA.SetLfoPhase(AdvancePhase(mVoiceA.LfoPhase(), mLfoIncrement));
    mVoiceB.SetLfoPhase(AdvancePhase(mVoiceB.LfoPhase(), mLfoIncrement));
    if (mVoiceA.Length() > 0) mVoiceA.StepGrains();
    if (mVoiceB.Length() > 0) mVoiceB.StepGrains();
  }
  // The skipped frames' writes go in as zeros in one step after the clocks.
  mVoiceA.WriteZeros(n);
  mVoiceB.WriteZeros(n);
}

void PitchChorus::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
