/*
 * Keeps an ordered log of accepted edits for one Performance generation, so that a snapshot from
 * the audio thread can be rebased on. Entries must arrive with consecutive sequences. The
 * processed sequence passed to Replay and Compact decides which entries are reapplied and which
 * remain.
 */
#include "patch/PerformanceEditJournal.h"

namespace tarn {

bool JournalPerformanceEdit(PerformanceEditJournal& journal, uint64_t sequence, const PerformanceEdit& edit) {
  if (PerformanceEditJournalFull(journal)) return false;
  if (!ValidatePerformanceEdit(edit)) return false;
  if (edit.generation != journal.generation) return false;
  // Gaps are refused: after a reset at 40, the next entry must be 41.
  if (sequence != journal.lastSequence + 1) return false;
  PerformanceEditJournalEntry& entry = journal.entries[journal.count];
  entry.sequence = sequence;
  entry.edit = edit;
  ++journal.count;
  journal.lastSequence = sequence;
  return true;
}

void ResetPerformanceEditJournal(PerformanceEditJournal& journal, uint64_t generation, uint64_t sequenceCounter) {
  journal.count = 0;
  journal.generation = generation;
  journal.lastSequence = sequenceCounter;
  journal.baseSequence = sequenceCounter;
  journal.lastSnapshot = 0;
}

bool PerformanceEditJournalAcceptsSnapshot(const PerformanceEditJournal& journal, uint64_t sourceGeneration,
                                           uint64_t snapshotSequence, uint64_t processedSequence) {
  if (sourceGeneration == 0 || sourceGeneration != journal.generation) return false;
  // A snapshot no newer than the last one taken in is stale.
  if (snapshotSequence <= journal.lastSnapshot) return false;
  // A processed sequence outside base..last does not line up with the journaled entries, so
  // replaying them could skip or repeat edits.
  return processedSequence >= journal.baseSequence && processedSequence <= journal.lastSequence;
}

void ReplayPerformanceEditJournal(const PerformanceEditJournal& journal, uint64_t processedSequence,
                                  Performance& performance) {
  for (int i = 0; i < journal.count; ++i) {
    const PerformanceEditJournalEntry& entry = journal.entries[i];
    if (entry.sequence > processedSequence) ApplyPerformanceEdit(entry.edit, performance);
  }
}

void CompactPerformanceEditJournal(PerformanceEditJournal& journal, uint64_t processedSequence,
                                   uint64_t snapshotSequence) {
  int kept = 0;
  for (int i = 0; i < journal.count; ++i) {
    // Entries already contained in the snapshot are dropped, and later ones slide down in place,
    // keeping their order.
    if (journal.entries[i].sequence <= processedSequence) continue;
    if (kept != i) journal.entries[kept] = journal.entries[i];
    ++kept;
  }
  journal.count = kept;
  journal.baseSequence = processedSequence;
  journal.lastSnapshot = snapshotSequence;
}

}  // namespace tarn
