#pragma once
// The audio thread's side of Performance mode: the Performance picked up
// last from the hand-off (changed since by the queued edits, so that it can
// go back to the UI side as the snapshot) and the engine that plays it.
// Audio thread only; nothing here allocates, locks or waits.

#include <cstdint>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceQueuedEdits.h"
#include "patch/PerformancePublishing.h"

namespace tarn {

class PerformancePlayback {
 public:
  // Takes a newly published Performance: the engine is reset and, when the
  // record is enabled, loaded with it. Returns whether Performance mode is
  // now active (enabled and accepted by the engine).
  bool Load(const PublishedPerformance& published);

  // One queued edit against the active Performance (result as the edit queue
  // expects it: applied, older, newer or refused).
  QueuedEditResult ApplyEdit(const PerformanceEdit& edit);
  // Polyphony: the chips the engine plays on (1..4). While no enabled
  // Performance is loaded, nothing plays or edits the engine, and the Load
  // that enables one resets its chips and applies the part table anyway:
  // only the count is taken then (the change comes on the audio thread,
  // often in a block with much else to do).
  void SetChipCount(int chips);

  // The active Performance with the edits applied so far: the snapshot.
  const Performance& Active() const { return mActive; }
  uint64_t Generation() const { return mGeneration; }
  bool Enabled() const { return mEnabled; }
  bool Playing() const { return mPlaying; }

  PerformanceEngine& Engine() { return mEngine; }
  const PerformanceEngine& Engine() const { return mEngine; }

 private:
  PerformanceEngine mEngine;
  Performance mActive;
  uint64_t mGeneration = 0;
  bool mEnabled = false;
  bool mPlaying = false;
};

}  // namespace tarn
