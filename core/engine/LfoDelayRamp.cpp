/*
 * Moves the LFO delay one 584-sample tick at a time: Advance in the header adds up samples, and
 * TakeTicks runs Tick once for each whole tick. With a nonzero setting, each tick runs the
 * countdown down to 0 and then raises the ramp toward kRampMax. The depth scale is refreshed on
 * every second tick. SetDelay(0) and Reset give full depth 255; Restart starts again from depth 0.
 */
#include "core/engine/LfoDelayRamp.h"

#include <algorithm>

namespace tarn {

// A higher setting gives a smaller step: 99 gives inverse 0 and step 16, so the 16384 countdown
// takes 1024 ticks. Setting 1 gives inverse 98 and (2|16)<<6 = 1152.
int LfoDelayRamp::StepForSetting(int setting) {
  const int inverse = 99 - setting;
  return ((inverse & 15) | 16) << (inverse >> 4);
}

void LfoDelayRamp::SetDelay(int setting) {
  setting_ = std::clamp(setting, 0, 99);
  if (setting_ == 0) {
    countdown_ = 0;
    ramp_ = kRampMax;
    depthScale_ = 255;
  }
}

void LfoDelayRamp::Reset() {
  tickSamples_ = 0;
  toggle_ = 0;
  countdown_ = 0;
  ramp_ = kRampMax;
  depthScale_ = 255;
}

void LfoDelayRamp::Restart() {
  countdown_ = kCountdownStart;
  ramp_ = 0;
  depthScale_ = 0;
}

bool LfoDelayRamp::TakeTicks() {
  const int before = depthScale_;
  while (tickSamples_ >= kTickSamples) {
    tickSamples_ -= kTickSamples;
    Tick();
  }
  return depthScale_ != before;
}

void LfoDelayRamp::Tick() {
  if (setting_ != 0) {
    const int step = StepForSetting(setting_);
    if (countdown_ > 0) {
      countdown_ = std::max(countdown_ - step, 0);
    } else {
      ramp_ = std::min(ramp_ + step, kRampMax);
    }
    // The depth follows on every second tick only.
    if (toggle_ == 1) depthScale_ = countdown_ < 1 ? ramp_ >> 6 : 0;
  }
  toggle_ ^= 1;
}

}  // namespace tarn
