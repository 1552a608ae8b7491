// The UI side of the Performance hand-offs: the pickup of the audio thread's
// snapshot and the general path of a Performance edit.
#include "core/plugin/Tarnwick.h"
#include "patch/PerformanceEditPaths.h"

namespace tarn {

void Tarnwick::SyncAudioSnapshot() {
  SnapshotSyncLinks links{mSnapshotHandoff, mPerformanceUi, mEditJournal, mPushPerformanceState};
  tarn::SyncAudioSnapshot(links);
}

PerformanceEditPushResult Tarnwick::QueuePerformanceEdit(const PerformanceEdit& edit, std::string_view generationText) {
  PerformanceEditPushResult result = PerformanceEditPushResult::Rejected;
  PerformanceEdit accepted = edit;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    PerformanceEditTarget target{mEditQueue,
                                 mEditJournal,
                                 mPerformanceUi.mPendingPerformance.performance,
                                 mPerformanceUi.mPendingPerformance.active,
                                 mPerformanceUi.mPendingGeneration,
                                 mProgramChangeTable};
    result = QueuePerformanceEditLocked(target, edit, generationText, mPerformanceUi.mPerformanceDirty);
    accepted.generation = mPerformanceUi.mPendingGeneration;
  }
  // Sending to the unit may take the state mutex itself.
  if (result == PerformanceEditPushResult::Accepted) {
    mPushPerformanceState.store(true, std::memory_order_release);
    MirrorPerformanceEditToUnit(accepted);
  }
  return result;
}

}  // namespace tarn
