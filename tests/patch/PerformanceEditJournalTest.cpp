/*
 * Checks the UI side's journal, which keeps each queued Performance edit until a snapshot from the
 * audio thread shows it processed. ResetPerformanceEditJournal starts a generation at a sequence.
 * JournalPerformanceEdit appends only valid edits of that generation whose sequence follows on, up
 * to 256. PerformanceEditJournalAcceptsSnapshot judges a returned snapshot; once one is accepted,
 * ReplayPerformanceEditJournal reapplies the unseen edits onto the audio side's state and
 * CompactPerformanceEditJournal drops the seen ones.
 */
#include <gtest/gtest.h>

#include <memory>

#include "patch/PerformanceEditJournal.h"
#include "patch/PerformanceEditQueue.h"

namespace tarn {
namespace {

// A part volume edit (kind 2). A value of 100 is invalid, and the default generation 3 matches the
// journals here.
PerformanceEdit Volume(int part, int value, uint64_t generation = 3) {
  PerformanceEdit edit;
  edit.generation = generation;
  edit.kind = 2;
  edit.part = part;
  edit.value = value;
  return edit;
}

// Reset at 4, so 5 and 6 follow on; 8 skips 7 and is refused without being counted.
TEST(PerformanceEditJournal, SequencesMustFollowOn) {
  auto journal = std::make_unique<PerformanceEditJournal>();
  ResetPerformanceEditJournal(*journal, 3, 4);
  EXPECT_TRUE(JournalPerformanceEdit(*journal, 5, Volume(0, 1)));
  EXPECT_TRUE(JournalPerformanceEdit(*journal, 6, Volume(0, 2)));
  EXPECT_FALSE(JournalPerformanceEdit(*journal, 8, Volume(0, 3)));
  EXPECT_EQ(2, journal->count);
  EXPECT_EQ(6u, journal->lastSequence);
}

// The generation-2 and volume-100 edits are refused without using up sequence 1; 256 entries then
// fill the journal.
TEST(PerformanceEditJournal, RefusesOtherGenerationsInvalidEditsAndAFullJournal) {
  auto journal = std::make_unique<PerformanceEditJournal>();
  ResetPerformanceEditJournal(*journal, 3, 0);
  EXPECT_FALSE(JournalPerformanceEdit(*journal, 1, Volume(0, 1, 2)));
  EXPECT_FALSE(JournalPerformanceEdit(*journal, 1, Volume(0, 100)));
  EXPECT_EQ(0, journal->count);
  for (uint64_t s = 1; s <= 256; ++s) ASSERT_TRUE(JournalPerformanceEdit(*journal, s, Volume(0, 1)));
  EXPECT_TRUE(PerformanceEditJournalFull(*journal));
  EXPECT_FALSE(JournalPerformanceEdit(*journal, 257, Volume(0, 1)));
  EXPECT_EQ(256u, journal->lastSequence);
}

// A reset drops the entries and the snapshot mark, and base and last sequence both take the given
// value.
TEST(PerformanceEditJournal, PublishMarks) {
  auto journal = std::make_unique<PerformanceEditJournal>();
  ResetPerformanceEditJournal(*journal, 3, 0);
  JournalPerformanceEdit(*journal, 1, Volume(0, 1));
  journal->lastSnapshot = 7;
  ResetPerformanceEditJournal(*journal, 4, 12);
  EXPECT_EQ(0, journal->count);
  EXPECT_EQ(4u, journal->generation);
  EXPECT_EQ(12u, journal->lastSequence);
  EXPECT_EQ(12u, journal->baseSequence);
  EXPECT_EQ(0u, journal->lastSnapshot);
}

// With base 10, last 14 and lastSnapshot 2, a snapshot is taken only for generation 3 with
// snapshot number 3 and a processed sequence from 10 to 14. Repeating snapshot 2, or a processed
// sequence of 9 or 15, is refused.
TEST(PerformanceEditJournal, SnapshotAcceptance) {
  auto journal = std::make_unique<PerformanceEditJournal>();
  ResetPerformanceEditJournal(*journal, 3, 10);
  for (uint64_t s = 11; s <= 14; ++s) JournalPerformanceEdit(*journal, s, Volume(0, 1));
  journal->lastSnapshot = 2;
  const struct {
    uint64_t generation, snapshot, processed;
    bool accepted;
  } cases[] = {
      {3, 3, 12, true}, {3, 3, 10, true},  {3, 3, 14, true},  {2, 3, 12, false}, {0, 3, 12, false},
      {3, 2, 12, false}, {3, 3, 9, false}, {3, 3, 15, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.accepted, PerformanceEditJournalAcceptsSnapshot(*journal, c.generation, c.snapshot, c.processed))
        << c.generation << " " << c.snapshot << " " << c.processed;
  }
}

// The UI side rebuilds its copy from the audio thread's snapshot: an edit the
// audio thread refused disappears, edits it has not seen yet are replayed.
TEST(PerformanceEditJournal, RebaseDropsARefusedEditAndKeepsQueuedOnes) {
  auto queue = std::make_unique<PerformanceEditQueue>();
  auto journal = std::make_unique<PerformanceEditJournal>();
  // Starting at the queue's counter keeps the journal's sequences equal to the ones the queue
  // stamps.
  ResetPerformanceEditJournal(*journal, 3, queue->SequenceCounter());
  Performance pending;
  Performance active = pending;

  ASSERT_EQ(PerformanceEditPushResult::Accepted, PushPerformanceEdit(*queue, *journal, Volume(0, 10), 3, true, pending, 8));
  ASSERT_EQ(PerformanceEditPushResult::Accepted, PushPerformanceEdit(*queue, *journal, Volume(1, 20), 3, true, pending, 8));

  // The audio thread refuses the first (say its engine could not take it) and applies the second.
  int taken = 0;
  // Refused and applied edits both leave the queue, so lastRemovedSequence is 2 even though only
  // the second edit reached active.
  const EditDrainReport report = DrainPerformanceEdits(*queue, 256, [&](const PerformanceEdit& edit) {
    if (taken++ == 0) return QueuedEditResult::Refused;
    ApplyPerformanceEdit(edit, active);
    return QueuedEditResult::Applied;
  });
  ASSERT_EQ(2u, report.lastRemovedSequence);

  // A third edit is made before the snapshot comes back.
  ASSERT_EQ(PerformanceEditPushResult::Accepted, PushPerformanceEdit(*queue, *journal, Volume(2, 30), 3, true, pending, 8));

  ASSERT_TRUE(PerformanceEditJournalAcceptsSnapshot(*journal, 3, 1, report.lastRemovedSequence));
  Performance rebuilt = active;
  // Only entries after sequence 2 are replayed, so edit 3 returns. Edit 1, refused and already
  // processed, does not.
  ReplayPerformanceEditJournal(*journal, report.lastRemovedSequence, rebuilt);
  // Drops the entries up to 2, which becomes the base, and records snapshot 1.
  CompactPerformanceEditJournal(*journal, report.lastRemovedSequence, 1);

  EXPECT_EQ(99, rebuilt.common.parts[0].volume);  // refused: lost
  EXPECT_EQ(20, rebuilt.common.parts[1].volume);
  EXPECT_EQ(30, rebuilt.common.parts[2].volume);  // not yet seen: replayed
  ASSERT_EQ(1, journal->count);
  EXPECT_EQ(3u, journal->entries[0].sequence);
  EXPECT_EQ(2u, journal->baseSequence);
  EXPECT_EQ(1u, journal->lastSnapshot);
  EXPECT_EQ(3u, journal->lastSequence);
}

}  // namespace
}  // namespace tarn
