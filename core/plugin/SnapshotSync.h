#pragma once
// The UI side's pickup of the audio thread's snapshot of the active
// Performance. The UI side edits its own copy (the pending Performance) and
// queues every edit for the audio thread, which may refuse some or apply them
// to a state the UI side did not foresee. Each fresh snapshot lets the UI side
// re-base its copy on what actually plays and replay the journaled edits the
// audio thread had not yet taken, so refused edits drop out and later ones
// survive.

#include <atomic>

#include "core/plugin/PerformanceSnapshot.h"
#include "patch/PerformanceEditJournal.h"
#include "patch/PerformancePublishing.h"

namespace tarn {

// The UI-side members the pickup reads and changes (all guarded by the
// plug-in's state mutex, apart from the atomics).
struct SnapshotSyncLinks {
  SnapshotHandoff& handoff;                 // mSnapshotHandoff, reader side
  PerformanceUiState& state;                // pending Performance, publish generation
  PerformanceEditJournal& journal;
  std::atomic<bool>& pushPerformanceState;  // the editor is sent the new state
};

enum class SnapshotSyncResult {
  kNoSnapshot,  // nothing fresh from the audio thread
  kIgnored,     // stale, not ours, out of the journal's range or invalid: nothing changed
  kRebased,     // the pending Performance now follows the audio thread
};

// Takes the newest snapshot, if any, and re-bases the pending Performance on
// it. Caller holds the state mutex. A snapshot is ignored, changing nothing,
// when it does not come from the Performance published last, when the pending
// Performance is not the published, enabled one, when the journal cannot place
// it, or when it (or the result of the replay) fails validation.
SnapshotSyncResult SyncAudioSnapshot(SnapshotSyncLinks& links);

}  // namespace tarn
