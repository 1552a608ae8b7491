#pragma once

#include <atomic>

namespace tarn {

// Idle work is skipped exactly: an idle chip, a resampler fed silence, an
// effect whose tail has ended and an output stage at rest compute nothing,
// yet leave their state where full rendering would. Tests and benchmarks
// turn skipping off to render the same material both ways and compare;
// nothing else touches it. Process-wide; read on the audio thread.
inline std::atomic<bool>& IdleSkippingFlag() {
  static std::atomic<bool> enabled{true};
  return enabled;
}
inline bool IdleSkipping() { return IdleSkippingFlag().load(std::memory_order_relaxed); }
inline void SetIdleSkipping(bool enabled) { IdleSkippingFlag().store(enabled, std::memory_order_relaxed); }

}  // namespace tarn
