/*
 * Checks that ResetEditSlots returns the edit queue and journal, which outlive any Session built
 * over them, to the state of freshly built slots, however the session used them. After each reset
 * a new session pushes one edit, which must come out as sequence 1 with a journal of one entry,
 * just as in fresh slots.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/patch/StateChunkTestSupport.h"

namespace tarn::test {
namespace {

// A part volume edit for the session's published Performance.
PerformanceEdit VolumeEdit(const Session& session, int value) {
  PerformanceEdit edit;
  // Stamped with the pending generation, the same one Push passes, so the queue accepts it.
  edit.generation = session.performance.mPendingGeneration;
  edit.kind = 2;
  edit.part = 0;
  edit.value = value;
  return edit;
}

PerformanceEditPushResult Push(Session& session, int value) {
  return PushPerformanceEdit(session.editQueue, session.journal, VolumeEdit(session, value),
                             session.performance.mPendingGeneration, true,
                             session.performance.mPendingPerformance.performance, 16);
}

void ExpectLikeNew(const SessionEditSlots& slots) {
  // Compared against newly built slots rather than fixed numbers, so the check follows whatever a
  // new queue and journal start with.
  const auto fresh = std::make_unique<SessionEditSlots>();
  EXPECT_EQ(slots.editQueue.SequenceCounter(), fresh->editQueue.SequenceCounter());
  EXPECT_TRUE(slots.editQueue.Empty());
  EXPECT_EQ(slots.journal.count, fresh->journal.count);
  EXPECT_EQ(slots.journal.generation, fresh->journal.generation);
  EXPECT_EQ(slots.journal.lastSequence, fresh->journal.lastSequence);
  EXPECT_EQ(slots.journal.baseSequence, fresh->journal.baseSequence);
  EXPECT_EQ(slots.journal.lastSnapshot, fresh->journal.lastSnapshot);
  for (size_t i = 0; i < slots.journal.entries.size(); ++i) {
    ASSERT_EQ(slots.journal.entries[i].sequence, fresh->journal.entries[i].sequence) << i;
    ASSERT_TRUE(slots.journal.entries[i].edit == fresh->journal.entries[i].edit) << i;
  }
}

// What one input may leave in the slots: a publish only, queued edits, and
// edits the audio side already took (an empty queue with a used counter).
TEST(SessionEditSlots, ResetSlotsAreLikeNewWhateverTheSessionDidWithThem) {
  enum class Use { PublishOnly, EditsQueued, EditsTaken };
  for (const Use use : {Use::PublishOnly, Use::EditsQueued, Use::EditsTaken}) {
    SCOPED_TRACE(static_cast<int>(use));
    auto slots = std::make_unique<SessionEditSlots>();
    {
      // The session is destroyed at the end of this block, before the reset, so the slots are
      // reset with no session using them.
      auto session = std::make_unique<Session>(*slots);
      session->Activate(OnePartPerformance());
      if (use != Use::PublishOnly) {
        ASSERT_EQ(Push(*session, 90), PerformanceEditPushResult::Accepted);
        ASSERT_EQ(Push(*session, 91), PerformanceEditPushResult::Accepted);
      }
      if (use == Use::EditsTaken) {
        while (!session->editQueue.Empty()) session->editQueue.Drop();
      }
    }
    ResetEditSlots(*slots);
    ExpectLikeNew(*slots);

    // The next session over the reset slots queues as a new one does.
    auto next = std::make_unique<Session>(*slots);
    next->Activate(OnePartPerformance());
    ASSERT_EQ(Push(*next, 70), PerformanceEditPushResult::Accepted);
    ASSERT_NE(next->editQueue.Peek(), nullptr);
    // Sequence 1 shows the counter went back to its start.
    EXPECT_EQ(next->editQueue.Peek()->sequence, 1u);
    EXPECT_EQ(next->editQueue.Peek()->edit.value, 70);
    EXPECT_EQ(next->journal.count, 1);
  }
}

}  // namespace
}  // namespace tarn::test
