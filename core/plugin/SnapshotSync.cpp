/*
 * Re-bases the UI side's pending Performance on the snapshot the audio thread published, through a
 * chain of checks any of which leaves the state untouched.
 */
#include "core/plugin/SnapshotSync.h"

#include "patch/PerformanceValidation.h"

namespace tarn {

SnapshotSyncResult SyncAudioSnapshot(SnapshotSyncLinks& links) {
  // Take consumes the snapshot, so one that is ignored below is gone, and the next pickup waits
  // for a fresher one.
  const PerformanceSnapshot* snapshot = links.handoff.Take();
  if (snapshot == nullptr) return SnapshotSyncResult::kNoSnapshot;
  // A snapshot of a Performance replaced since then says nothing about the
  // one being edited now, however recent it is.
  if (snapshot->sourceGeneration != links.state.mPublishGeneration.load(std::memory_order_acquire)) {
    return SnapshotSyncResult::kIgnored;
  }
  if (!links.state.mPendingPerformance.active) return SnapshotSyncResult::kIgnored;
  if (!PerformanceEditJournalAcceptsSnapshot(links.journal, snapshot->sourceGeneration, snapshot->snapshotSequence,
                                             snapshot->processedSequence)) {
    return SnapshotSyncResult::kIgnored;
  }
  if (!ValidatePerformance(snapshot->performance)) return SnapshotSyncResult::kIgnored;

  // Replayed on a copy, so a failed validation leaves the pending Performance as it was.
  Performance rebased = snapshot->performance;
  ReplayPerformanceEditJournal(links.journal, snapshot->processedSequence, rebased);
  if (!ValidatePerformance(rebased)) return SnapshotSyncResult::kIgnored;

  // Compacted only once the result is valid, so an ignored snapshot never drops journaled edits.
  CompactPerformanceEditJournal(links.journal, snapshot->processedSequence, snapshot->snapshotSequence);
  links.state.mPendingPerformance.performance = rebased;
  links.pushPerformanceState.store(true, std::memory_order_release);
  return SnapshotSyncResult::kRebased;
}

}  // namespace tarn
