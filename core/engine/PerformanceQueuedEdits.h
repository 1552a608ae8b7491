#pragma once
// Carrying out a queued Performance edit on the audio thread: the playing
// engine follows at once, without a reload, and the audio thread's copy of
// the active Performance takes the same edit (it goes back to the UI side in
// the snapshot).

#include <cstdint>

#include "core/engine/PerformanceEngine.h"
#include "patch/PerformanceEdit.h"
#include "patch/PerformanceEditQueue.h"

namespace tarn {

// Applied (engine and copy changed), OlderGeneration (dropped),
// NewerGeneration (wait: leave it at the head of the queue) or Refused
// (nothing changed). No allocation, lock or wait.
QueuedEditResult ApplyQueuedEditOnAudio(const PerformanceEdit& edit, Performance& active, bool activeEnabled,
                                        uint64_t activeGeneration, PerformanceEngine& engine);

}  // namespace tarn
