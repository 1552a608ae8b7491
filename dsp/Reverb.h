#pragma once

#include <array>

#include "dsp/EffectBase.h"
#include "dsp/FixedDelayLine.h"
#include "dsp/HallCore.h"
#include "dsp/PlateCore.h"
#include "dsp/RoomCore.h"

namespace tarn::dsp {

// Reverb (effect type 10): the mono sum passes a pre-delay and a 9 kHz
// low-pass into one of three cores (hall, plate, room); the result passes a
// tone low-pass, a stereo width stage and an equal-power dry/wet mix. A
// change of core crossfades over 50 ms, both cores running meanwhile.
//
// Values: p0 Mode (Hall, Plate, Room), p1 Pre-Delay 0..200 ms, p2 Decay
// 0.3..10 s, p3 Damping, p4 Diffusion, p5 Tone 1..16 kHz, p6 Width 0..2,
// p7 Mix. The lines (megabytes at high rates) are sized by Prepare; nothing
// allocates after it, and Reset costs the same small amount whatever the
// size of the lines.
class Reverb final : public EffectBase {
 public:
  enum Core { kHall = 0, kPlate = 1, kRoom = 2 };
  static constexpr int kCoreCount = 3;
  static constexpr int kPreDelaySize = 65536;
  static constexpr double kMaxPreDelaySamples = 65532.0;

  Reverb();

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;
  void PlaceLines(LinePlacer& placer) override;

  int Mode() const { return mMode; }
  double CoreWeight(int core) const { return mWeight[core]; }

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;
  std::int64_t QuietFramesToEnd() const override { return mQuietFramesToEnd; }
  bool CanSkip() const override { return mWeight == mTarget; }
  void AdvanceClocks(int n) override;

 private:
  // Frames per pass of ProcessBlock: each stage runs over this many before
  // the next takes them.
  static constexpr int kChunk = 64;

  void ProcessChunk(double* left, double* right, int n);
  // The pre-delay and the input low-pass for one frame: the cores' input.
  double NextCoreInput(double dryLeft, double dryRight);
  // The same for the n frames of a chunk.
  void CoreInputs(const double* left, const double* right, double* in, int n);
  // Crossfade, tone, width and mix for one frame from the cores' outputs.
  void MixFrame(const double* coreLeft, const double* coreRight, double* left, double* right);
  // Tone, width and mix for one frame from the weighted sum of the cores.
  // The tone filters' states are passed in, so that a loop over frames can
  // keep them in registers (a member written beside the output would be
  // stored and read back every frame, in the middle of the recursion).
  void MixWet(double wetLeft, double wetRight, double& toneLeft, double& toneRight, double* left, double* right) const;
  void SwitchMode(int core);
  ReverbCore& CoreAt(int core);
  const ReverbCore& CoreAt(int core) const;
  // A core that runs (or fades out); the others are reset before they run
  // again.
  bool Live(int core) const { return mWeight[core] > 0.0 || mTarget[core] > 0.0; }
  void ResetCore(int core);
  void ApplyPreDelay();
  void ApplyTone();

  // The longest cycle of a line, pre-delay and cores (set with the rate).
  std::int64_t mQuietFramesToEnd = kPreDelaySize;
  FixedDelayLine<kPreDelaySize> mPreDelayLine;
  double mPreDelaySeconds = 0.0;
  double mPreDelaySamples = 0.0;
  double mInputCoefficient = 0.0;
  double mInputState = 0.0;

  HallCore mHall;
  PlateCore mPlate;
  RoomCore mRoom;
  // A core that took nothing but +0 since it was reset: its lines read +0
  // everywhere and its filters hold +0, so +0 in gives +0 out and moves
  // only its clocks. A chosen reverb's cores wait out the pre-delay so.
  std::array<bool, kCoreCount> mCoreClear = {true, true, true};

  int mMode = kPlate;
  std::array<double, kCoreCount> mWeight = {0.0, 1.0, 0.0};
  std::array<double, kCoreCount> mTarget = {0.0, 1.0, 0.0};
  double mWeightStep = 1.0;

  // Tone cutoff; 0 means not set yet, and the tone filter passes all.
  double mToneHz = 0.0;
  double mToneCoefficient = 1.0;
  double mToneLeft = 0.0;
  double mToneRight = 0.0;
  double mWidth = 1.0;
  double mDry = 1.0;
  double mWet = 0.0;
};

}  // namespace tarn::dsp
