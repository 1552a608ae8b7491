#pragma once
// The UI side's record of the edits it has queued since the audio thread's
// last snapshot. When a snapshot of the active Performance comes back, the UI
// side rebuilds its copy from it and replays the edits the audio thread had
// not yet seen, so edits the audio thread refused drop out and later ones
// survive. UI-side state, guarded by the caller's state lock.

#include <array>
#include <cstdint>

#include "patch/PerformanceEdit.h"

namespace tarn {

inline constexpr int kPerformanceEditJournalCapacity = 256;

struct PerformanceEditJournalEntry {
  uint64_t sequence = 0;
  PerformanceEdit edit;
};

struct PerformanceEditJournal {
  std::array<PerformanceEditJournalEntry, kPerformanceEditJournalCapacity> entries{};
  int count = 0;
  uint64_t generation = 0;    // the published Performance the entries belong to
  uint64_t lastSequence = 0;  // sequence of the newest entry
  // Kept by the state sync: the highest sequence already contained in the
  // Performance the UI copy was last rebuilt from, and the last snapshot taken in.
  uint64_t baseSequence = 0;
  uint64_t lastSnapshot = 0;
};

inline bool PerformanceEditJournalFull(const PerformanceEditJournal& journal) {
  return journal.count >= kPerformanceEditJournalCapacity;
}

// Appends an edit. False, changing nothing, when the journal is full, the edit
// is invalid, it belongs to another generation, or the sequence is not the
// one after lastSequence.
bool JournalPerformanceEdit(PerformanceEditJournal& journal, uint64_t sequence, const PerformanceEdit& edit);

// The marks set when a Performance is published: no entries, the new
// generation, and both sequences at the edit queue's counter.
void ResetPerformanceEditJournal(PerformanceEditJournal& journal, uint64_t generation, uint64_t sequenceCounter);

// Whether a snapshot of the active Performance can be rebased on: it belongs
// to the journal's generation, is newer than the last one taken in, and its
// processed sequence lies between baseSequence and lastSequence.
bool PerformanceEditJournalAcceptsSnapshot(const PerformanceEditJournal& journal, uint64_t sourceGeneration,
                                           uint64_t snapshotSequence, uint64_t processedSequence);

// Applies, in journal order, every entry above processedSequence.
void ReplayPerformanceEditJournal(const PerformanceEditJournal& journal, uint64_t processedSequence,
                                  Performance& performance);

// Keeps only the entries above processedSequence (in order) and records the
// rebase: baseSequence := processedSequence, lastSnapshot := snapshotSequence.
void CompactPerformanceEditJournal(PerformanceEditJournal& journal, uint64_t processedSequence,
                                   uint64_t snapshotSequence);

}  // namespace tarn
