#include "patch/PerformanceEditQueue.h"

#include "patch/PerformanceValidation.h"

namespace tarn {

namespace {

using Kind = PerformanceEditKind;

bool IsKind(const PerformanceEdit& edit, Kind kind) { return edit.kind == static_cast<int32_t>(kind); }

// A raised max-notes value must keep the Performance valid and within the
// voices the engine has now; lowering is never refused for the budget.
bool MaxNotesEditFits(const PerformanceEdit& edit, const Performance& pending, int voiceLimit) {
  Performance copy = pending;
  ApplyPerformanceEdit(edit, copy);
  if (!ValidatePerformance(copy)) return false;
  if (edit.value > pending.common.parts[edit.part].maxNotes) return MaxNotesFit(copy.common, voiceLimit);
  return true;
}

// Switching micro-tuning on, or selecting a user table, must leave every
// sounding micro-tuned part with a table that exists.
bool MicroTuneEditHasTable(const PerformanceEdit& edit, const Performance& pending) {
  if (IsKind(edit, Kind::MicroTune) && edit.value != 0) {
    return MicroTuneTableAvailable(pending.tuning, pending.common.microTuneTable);
  }
  if (IsKind(edit, Kind::MicroTuneTable)) {
    PerformanceCommon common = pending.common;
    common.microTuneTable = static_cast<uint8_t>(edit.value);
    return MicroTunePartsHaveTable(common, pending.tuning);
  }
  return true;
}

}  // namespace

bool PerformanceEditQueue::Push(const PerformanceEdit& edit) {
  QueuedPerformanceEdit record;
  record.sequence = mSequenceCounter + 1;
  record.edit = edit;
  if (!mRing.Push(record)) return false;
  mSequenceCounter = record.sequence;
  return true;
}

const char* PerformanceEditPushMessage(PerformanceEditPushResult result) {
  switch (result) {
    case PerformanceEditPushResult::Accepted: return "";
    case PerformanceEditPushResult::Rejected: return "Stale or unsupported Performance edit";
    case PerformanceEditPushResult::QueueFull: return "Performance edit queue is full";
  }
  return "";
}

PerformanceEditPushResult PushPerformanceEdit(PerformanceEditQueue& queue, PerformanceEditJournal& journal,
                                              const PerformanceEdit& edit, uint64_t generation, bool enabled,
                                              Performance& pending, int voiceLimit) {
  using Result = PerformanceEditPushResult;
  if (!enabled || generation == 0 || generation != edit.generation) return Result::Rejected;
  if (!ValidatePerformanceEdit(edit)) return Result::Rejected;
  if (IsKind(edit, Kind::MaxNotes) && !MaxNotesEditFits(edit, pending, voiceLimit)) return Result::Rejected;
  if (!MicroTuneEditHasTable(edit, pending)) return Result::Rejected;

  if (PerformanceEditJournalFull(journal)) return Result::QueueFull;
  // A journal of another generation or out of step with the queue could not
  // replay this edit; refuse rather than accept an edit the sync would lose.
  if (journal.generation != generation || journal.lastSequence + 1 != queue.NextSequence()) return Result::Rejected;

  const uint64_t sequence = queue.NextSequence();
  if (!queue.Push(edit)) return Result::QueueFull;
  JournalPerformanceEdit(journal, sequence, edit);  // cannot fail: checked above
  ApplyPerformanceEdit(edit, pending);
  return Result::Accepted;
}

QueuedEditResult CheckQueuedEdit(const PerformanceEdit& edit, uint64_t activeGeneration, bool activeEnabled) {
  if (edit.generation == 0) return QueuedEditResult::Refused;
  if (edit.generation < activeGeneration) return QueuedEditResult::OlderGeneration;
  if (edit.generation > activeGeneration) return QueuedEditResult::NewerGeneration;
  if (!activeEnabled || !ValidatePerformanceEdit(edit)) return QueuedEditResult::Refused;
  return QueuedEditResult::Applied;
}

}  // namespace tarn
