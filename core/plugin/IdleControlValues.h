#pragma once
// The live values the idle handler shows in the editor on every tick, by
// control tag, and the output meters' fall between two ticks.

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tarn {

enum class ControlTag : int { kOutMeterL = 0, kOutMeterR = 1, kPitchBend = 2, kModWheel = 3, kPerfVolume = 4, kHostTempo = 5 };
inline constexpr int kControlTagCount = 6;

inline constexpr double kMeterFloorDb = -60.0;
// Per 20 ms tick: about 0.63 dB, so a meter falls smoothly between the
// render loop's raises.
inline constexpr float kMeterDecayPerTick = 0.93f;

// 20 x log10(peak), not below -60 dB; -60 for a peak of 0 or less (or NaN).
inline double MeterDb(float peak) {
  if (!(peak > 0.0f)) return kMeterFloorDb;
  return std::max(20.0 * std::log10(static_cast<double>(peak)), kMeterFloorDb);
}

// Replaces the peak by 0.93 times itself and returns the value it replaced.
// The render loop may raise the peak meanwhile; the loop then decays the
// raised value instead, so no raise is lost.
inline float DecayMeterPeak(std::atomic<float>& peak) {
  float current = peak.load(std::memory_order_relaxed);
  while (!peak.compare_exchange_weak(current, current * kMeterDecayPerTick, std::memory_order_relaxed)) {
  }
  return current;
}

}  // namespace tarn
