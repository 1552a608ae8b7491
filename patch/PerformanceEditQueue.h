#pragma once
// The lock-free queue that carries Performance edits from the UI side (the
// only producer, always under the state lock) to the audio thread (the only
// consumer). Every accepted edit gets the next sequence number, so that a
// snapshot of the audio thread's Performance can say which edits it holds.

#include <cstdint>

#include "core/base/SpscRing.h"
#include "patch/PerformanceEdit.h"
#include "patch/PerformanceEditJournal.h"

namespace tarn {

struct QueuedPerformanceEdit {
  uint64_t sequence = 0;
  PerformanceEdit edit;
};

class PerformanceEditQueue {
 public:
  static constexpr size_t kSlotCount = 257;
  static constexpr int kCapacity = static_cast<int>(kSlotCount - 1);

  // Producer: the sequence of the newest accepted edit (0 before the first).
  // A published Performance carries this value; every later edit is newer.
  uint64_t SequenceCounter() const { return mSequenceCounter; }

  // Producer: the sequence the next pushed edit will get.
  uint64_t NextSequence() const { return mSequenceCounter + 1; }

  // Producer: stores the edit with the next sequence and makes it visible to
  // the consumer. False, changing nothing, when all 256 places are taken.
  bool Push(const PerformanceEdit& edit);

  // Consumer: the oldest edit without taking it (null when empty); valid
  // until Drop. An edit for a Performance not yet picked up stays here.
  const QueuedPerformanceEdit* Peek() const { return mRing.Peek(); }

  // Consumer: removes the oldest edit.
  void Drop() { mRing.Drop(); }

  bool Empty() const { return mRing.Empty(); }

 private:
  SpscRing<QueuedPerformanceEdit, kSlotCount, uint32_t> mRing;
  uint64_t mSequenceCounter = 0;
};

enum class PerformanceEditPushResult : int { Accepted = 0, Rejected = 1, QueueFull = 2 };

// The text the editor shows for a refused push; empty for an accepted one.
const char* PerformanceEditPushMessage(PerformanceEditPushResult result);

// Validates an edit against the pending Performance, queues it, journals it
// and applies it to the pending Performance, all or nothing:
// - Rejected: no published, enabled Performance; generation 0 or not the
//   edit's; an invalid edit; a max-notes raise beyond the voice limit (8..32);
//   micro-tuning switched on, or a user table selected, that does not exist
//   for a sounding micro-tuned part; a journal of another generation.
// - QueueFull: the queue or the journal has no room.
// The journal is part of the step so that an accepted edit can always be
// replayed onto a later snapshot.
PerformanceEditPushResult PushPerformanceEdit(PerformanceEditQueue& queue, PerformanceEditJournal& journal,
                                              const PerformanceEdit& edit, uint64_t generation, bool enabled,
                                              Performance& pending, int voiceLimit);

// --- Audio side -----------------------------------------------------------

// What became of one queued edit on the audio thread.
enum class QueuedEditResult : int {
  Applied = 0,          // engine and Performance copy changed
  OlderGeneration = 1,  // made for a Performance no longer playing: dropped
  NewerGeneration = 2,  // its Performance has not arrived: left at the head
  Refused = 3,          // nothing changed
};

// At most this many edits are taken per block.
inline constexpr int kMaxEditsPerBlock = 256;

// The checks that come before an edit's engine step, in order: generation 0
// is refused, an older generation dropped, a newer one waits, and an edit for
// a disabled Performance or one failing validation is refused. Applied means
// the edit may go on to its engine step.
QueuedEditResult CheckQueuedEdit(const PerformanceEdit& edit, uint64_t activeGeneration, bool activeEnabled);

struct EditDrainReport {
  int removed = 0;                    // edits taken out, applied or not
  uint64_t lastRemovedSequence = 0;   // 0 when none was removed
  bool waitingForNewer = false;       // stopped at an edit for a newer Performance
};

// Consumer: hands the oldest edits, at most maxEdits, to apply(const
// PerformanceEdit&) -> QueuedEditResult. An edit answered NewerGeneration
// stays at the head and ends the drain; every other answer removes it.
// Allocates nothing; the edit is passed in place.
template <typename ApplyEdit>
EditDrainReport DrainPerformanceEdits(PerformanceEditQueue& queue, int maxEdits, ApplyEdit&& apply) {
  EditDrainReport report;
  while (report.removed < maxEdits) {
    const QueuedPerformanceEdit* front = queue.Peek();
    if (front == nullptr) break;
    if (apply(front->edit) == QueuedEditResult::NewerGeneration) {
      report.waitingForNewer = true;
      break;
    }
    report.lastRemovedSequence = front->sequence;
    queue.Drop();
    ++report.removed;
  }
  return report;
}

}  // namespace tarn
