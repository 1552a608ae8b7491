#pragma once

#include <array>

#include "dsp/ClearableDelayLine.h"
#include "dsp/EffectBase.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {

// Stereo echo of the mono sum, its time synced to the host tempo or free,
// with mono or ping-pong feedback through a low-pass tone filter, stereo
// width and an equal-power dry/wet mix. A new time crossfades from the old
// read position over 20 ms instead of jumping.
//   p0 Mode "Sync" / "Free"        p4 Feedback 0..0.95
//   p1 Time (synced) 1/64..1/2     p5 Tone 500..18000 Hz (feedback low-pass)
//   p2 Time (free) 1..2000 ms      p6 Width 0..2
//   p3 Stereo "Mono" / "Ping-Pong" p7 Mix 0..1
class Delay final : public EffectBase {
 public:
  // Note lengths of the synced time, in beats.
  static constexpr std::array<double, 12> kSyncBeats = {0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375,
                                                        0.5,    2.0 / 3.0, 0.75,  1.0,  1.5,       2.0};
  static constexpr double kLineSeconds = 2.5;

  Delay();

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;
  void PlaceLines(LinePlacer& placer) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  void ApplyTempo(double bpm) override;
  bool WroteSilence(int n) const override;
  std::int64_t QuietFramesToEnd() const override;
  void AdvanceClocks(int n) override;

 private:
  double TargetDelaySamples() const;
  void UpdateTimeWithCrossfade();
  void UpdateToneCoefficient();

  // Settings.
  double mTempo = 120.0;
  bool mFreeMode = false;
  int mSyncIndex = 3;
  double mFreeMs = 350.0;
  bool mPingPong = false;
  double mFeedback = 0.0;
  double mToneHz = 0.0;  // 0 until Tone is set: the loop stays unfiltered
  double mWidth = 1.0;
  EqualPowerGains mMix{1.0, 0.0};  // fully dry

  // Derived from the settings and the sample rate.
  double mToneCoefficient = 1.0;
  int mCrossfadeLength = 1;

  // Both lines move in step: one write index for the pair.
  ClearableDelayLine mLeftLine;
  ClearableDelayLine mRightLine;
  int mLength = 0;
  double mLeftTone = 0.0;
  double mRightTone = 0.0;
  double mCurrentDelay = 1.0;
  double mPreviousDelay = 1.0;
  int mCrossfadePosition = 1;
};

}  // namespace tarn::dsp
