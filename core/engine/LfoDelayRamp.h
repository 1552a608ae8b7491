#pragma once
// The voice's LFO delay: after a key on the LFO depth stays at zero for a
// while, then fades in. The ramp delivers a depth scale 0..255 that the LFO
// depth computation applies; it moves once per 584-sample tick.

#include <cstdint>

namespace tarn {

class LfoDelayRamp {
 public:
  static constexpr int kTickSamples = 584;
  static constexpr int kRampMax = 16320;
  static constexpr int kCountdownStart = 16384;

  // Delay setting 0..99 (clamped); 0 switches the delay off (full depth).
  void SetDelay(int setting);
  // Back to the off state with the tick position and toggle cleared; the
  // delay setting is kept.
  void Reset();
  // A key on (not legato) with a nonzero setting starts the delay again.
  void Restart();

  // Chip samples until the next tick (1..584): rendering cuts its pieces here.
  int SamplesToTick() const { return kTickSamples - tickSamples_; }
  // Advances by n chip samples (n never crosses more than one tick).
  // Returns true when the depth scale changed.
  bool Advance(int n) {
    tickSamples_ += n;
    return tickSamples_ >= kTickSamples && TakeTicks();
  }

  int DelaySetting() const { return setting_; }
  int DepthScale() const { return depthScale_; }
  int Countdown() const { return countdown_; }
  int Ramp() const { return ramp_; }

  // The countdown or ramp step per tick for a delay setting 1..99.
  static int StepForSetting(int setting);

 private:
  void Tick();
  // The ticks due; true when the depth scale changed.
  bool TakeTicks();

  int tickSamples_ = 0;
  int toggle_ = 0;
  int countdown_ = 0;
  int ramp_ = kRampMax;
  int depthScale_ = 255;
  int setting_ = 0;
};

}  // namespace tarn
