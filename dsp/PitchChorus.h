#pragma once

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {

// One voice of the pitch chorus: a two-grain delay-line pitch shifter. Two
// read heads, half a grain apart, drift through the line at the pitch
// ratio and jump back when their sine window closes, so one of them is
// always heard.
class PitchChorusVoice {
 public:
  static constexpr int kGrainLength = 2048;
  static constexpr double kGrainStartOffset = 1024.0;

  // Enlarges the line to at least `length` samples (never shrinks it).
  // Allocates; only outside the render loop.
  void EnsureLength(int length) { mLine.EnsureLength(length); }
  int Length() const { return mLine.Length(); }
  // See ClearableDelayLine::Place.
  void PlaceLine(LinePlacer& placer) { mLine.Place(placer); }

  void Reset(double lfoPhase);

  void SetRatio(double ratio) { mRatio = ratio; }
  void SetDelaySamples(double delay) { mDelay = delay; }

  double LfoPhase() const { return mLfoPhase; }
  void SetLfoPhase(double phase) { mLfoPhase = phase; }

  // One sample: x the input, modulation the extra delay of this sample,
  // feedback the loop gain, lowpassCoefficient the loop's low-pass.
  double Process(double x, double modulation, double feedback, double lowpassCoefficient);

  // Whether the feedback states are +0 and the last n writes to the line
  // were +0 (see EffectBase::WroteSilence).
  bool WroteSilence(int n) const;
  // The grain clocks of one sample, which run whatever the signal.
  void StepGrains();
  // n samples of +0 into the line (see ClearableLineReads::WriteZeros).
  void WriteZeros(int n) { mLine.WriteZeros(n); }

 private:
  ClearableDelayLine mLine;
  double mGrainPhaseA = 0.0;
  double mGrainPhaseB = 0.5;
  double mGrainOffsetA = kGrainStartOffset;
  double mGrainOffsetB = kGrainStartOffset;
  double mRatio = 1.0;
  double mDelay = 0.0;
  double mLfoPhase = 0.0;
  double mLastOutput = 0.0;
  double mLowpass = 0.0;
};

// Thickens the sound with two slightly detuned copies of the mono sum:
// voice A on the left, voice B on the right, each with its own delay, a slow
// delay wobble half a cycle apart, and feedback; equal-power mix against
// the dry input.
//   p0 Pitch A -50..+50 cents   p4 Mod Depth 0..2 ms
//   p1 Pitch B -50..+50 cents   p5 Mod Rate 0.05..6 Hz
//   p2 Delay A 0..500 ms        p6 Feedback 0..0.7
//   p3 Delay B 0..500 ms        p7 Mix 0..1
class PitchChorus final : public EffectBase {
 public:
  PitchChorus();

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
  double DelaySamples(double ms) const;
  void UpdateDelays();

  // Settings.
  double mCentsA = 9.0;
  double mCentsB = -9.0;
  double mDelayMsA = 0.0;
  double mDelayMsB = 25.0;
  double mModDepth = 0.0;
  double mModRateHz = 0.5;
  double mFeedback = 0.0;
  EqualPowerGains mMix = EqualPowerMix(0.5);

  // Derived from the settings and the sample rate.
  double mLfoIncrement = 0.0;
  double mModAmplitude = 0.0;
  double mLowpassCoefficient = 1.0;

  PitchChorusVoice mVoiceA;
  PitchChorusVoice mVoiceB;
};

}  // namespace tarn::dsp
