#pragma once

#include <cstdint>

#include "core/base/TripleBuffer.h"
#include "patch/Performance.h"

namespace tarn {

// The audio thread's active Performance, sent back to the UI side after a
// block that took edits out of the edit queue (Performance mode only).
struct PerformanceSnapshot {
  Performance performance;
  uint64_t sourceGeneration = 0;   // the publication the audio thread picked up last
  uint64_t snapshotSequence = 0;   // 1, 2, 3, ... per published snapshot
  uint64_t processedSequence = 0;  // highest edit sequence taken out since that pickup
};

using SnapshotHandoff = TripleBuffer<PerformanceSnapshot>;

}  // namespace tarn
