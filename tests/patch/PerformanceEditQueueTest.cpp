/*
 * Tests the edit queue between the UI and audio threads. PushPerformanceEdit checks an edit's
 * generation, enabled flag, value, voice limit and micro tuning. It then applies the edit to the
 * pending Performance, stamps the next queue sequence and journals it, and on refusal it changes
 * nothing. On the audio side, CheckQueuedEdit classifies each edit and DrainPerformanceEdits
 * removes edits through a callback up to a limit, halting at an edit meant for a newer generation.
 * A last test runs a producer thread against a consuming loop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "patch/PerformanceEditQueue.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;
using Push = PerformanceEditPushResult;

constexpr uint64_t kGeneration = 8;

// A published Performance with the edit queue and its journal as the UI side
// holds them right after publishing.
struct EditFixture {
  // Publishing state: the journal starts at generation 8 with the queue's counter, so the first
  // accepted edit gets sequence 1.
  EditFixture() { ResetPerformanceEditJournal(*journal, kGeneration, queue->SequenceCounter()); }

  Push PushEdit(const PerformanceEdit& edit, int voiceLimit = 8, bool enabled = true) {
    return PushPerformanceEdit(*queue, *journal, edit, kGeneration, enabled, pending, voiceLimit);
  }

  std::unique_ptr<PerformanceEditQueue> queue = std::make_unique<PerformanceEditQueue>();
  std::unique_ptr<PerformanceEditJournal> journal = std::make_unique<PerformanceEditJournal>();
  Performance pending;
};

// An accepted edit is applied to pending at once, and the same sequence appears in the queue and
// in the journal.
TEST(PerformanceEditPush, AcceptedEditIsQueuedJournaledAndApplied) {
  EditFixture f;
  ASSERT_EQ(Push::Accepted, f.PushEdit(Edit(2, 3, -1, 40, kGeneration)));
  EXPECT_EQ(40, f.pending.common.parts[3].volume);
  EXPECT_EQ(1u, f.queue->SequenceCounter());
  ASSERT_NE(nullptr, f.queue->Peek());
  EXPECT_EQ(1u, f.queue->Peek()->sequence);
  EXPECT_EQ(40, f.queue->Peek()->edit.value);
  ASSERT_EQ(1, f.journal->count);
  EXPECT_EQ(1u, f.journal->entries[0].sequence);
  EXPECT_EQ(1u, f.journal->lastSequence);

  ASSERT_EQ(Push::Accepted, f.PushEdit(Edit(19, -1, -1, 2, kGeneration)));
  EXPECT_EQ(2u, f.queue->SequenceCounter());
  EXPECT_EQ(2u, f.journal->entries[1].sequence);
}

// setup prepares the pending Performance before the push; every result other than Accepted must
// leave all state untouched.
struct RejectCase {
  const char* name;
  std::function<void(Performance&)> setup;
  PerformanceEdit edit;
  uint64_t generation;
  bool enabled;
  int voiceLimit;
  Push result;
};

std::vector<RejectCase> RejectCases() {
  // Parts 0 and 1 hold 2 + 6 = 8 notes. Raising part 0 to 4 gives 10, which is over a limit of 8
  // but within 16, and lowering part 1 to 5 is taken.
  auto eightNotes = [](Performance& p) {
    p.common.parts[0].maxNotes = 2;
    p.common.parts[1].maxNotes = 6;
  };
  // A micro-tuned part while microTuneTable is 4, used by the cases that select table 1.
  auto microTunedPart = [](Performance& p) {
    p.common.parts[0].maxNotes = 2;
    p.common.parts[0].microTune = 1;
    p.common.microTuneTable = 4;
  };
  // Lowering is taken even from 20 to 12, which is still above the limit. Switching micro tune on
  // (kind 5) is refused with table 0 and taken with table 3, and switching it off is taken with
  // either. Selecting table 1 (kind 17) under a micro-tuned part needs that table created first,
  // and raising a micro-tuned part's notes with no table set up is refused.
  return {
      {"not enabled", nullptr, Edit(2, 0, -1, 1, kGeneration), kGeneration, false, 8, Push::Rejected},
      {"generation 0", nullptr, Edit(2, 0, -1, 1, 0), 0, true, 8, Push::Rejected},
      {"other generation", nullptr, Edit(2, 0, -1, 1, 7), kGeneration, true, 8, Push::Rejected},
      {"invalid edit", nullptr, Edit(2, 0, -1, 100, kGeneration), kGeneration, true, 8, Push::Rejected},
      {"raise beyond 8 voices", eightNotes, Edit(10, 0, -1, 4, kGeneration), kGeneration, true, 8, Push::Rejected},
      {"raise within 16 voices", eightNotes, Edit(10, 0, -1, 4, kGeneration), kGeneration, true, 16, Push::Accepted},
      {"lower at any total", eightNotes, Edit(10, 1, -1, 5, kGeneration), kGeneration, true, 8, Push::Accepted},
      {"lower even when over the limit",
       [](Performance& p) { p.common.parts[0].maxNotes = 20; }, Edit(10, 0, -1, 12, kGeneration), kGeneration, true, 8,
       Push::Accepted},
      {"one part above the limit", nullptr, Edit(10, 0, -1, 9, kGeneration), kGeneration, true, 8, Push::Rejected},
      {"micro tune on without the user table",
       [](Performance& p) { p.common.microTuneTable = 0; }, Edit(5, 0, -1, 1, kGeneration), kGeneration, true, 8,
       Push::Rejected},
      {"micro tune on with a built-in table",
       [](Performance& p) { p.common.microTuneTable = 3; }, Edit(5, 0, -1, 1, kGeneration), kGeneration, true, 8,
       Push::Accepted},
      {"micro tune off is always allowed",
       [](Performance& p) { p.common.microTuneTable = 0; }, Edit(5, 0, -1, 0, kGeneration), kGeneration, true, 8,
       Push::Accepted},
      {"select the empty full table under a micro-tuned part", microTunedPart, Edit(17, -1, -1, 1, kGeneration),
       kGeneration, true, 8, Push::Rejected},
      {"select the full table once it exists",
       [=](Performance& p) {
         // Captured by value, the earlier lambda is reused before ResetMicroTuneTable creates
         // table 1.
         microTunedPart(p);
         ResetMicroTuneTable(p.tuning, 1);
       },
       Edit(17, -1, -1, 1, kGeneration), kGeneration, true, 8, Push::Accepted},
      {"select an empty table with micro tune off everywhere", nullptr, Edit(17, -1, -1, 0, kGeneration), kGeneration,
       true, 8, Push::Accepted},
      {"raise a micro-tuned part without its table",
       [](Performance& p) { p.common.parts[2].microTune = 1; }, Edit(10, 2, -1, 2, kGeneration), kGeneration, true, 8,
       Push::Rejected},
  };
}

TEST(PerformanceEditPush, Rules) {
  for (const RejectCase& c : RejectCases()) {
    SCOPED_TRACE(c.name);
    EditFixture f;
    if (c.setup) c.setup(f.pending);
    const Performance before = f.pending;
    EXPECT_EQ(c.result,
              PushPerformanceEdit(*f.queue, *f.journal, c.edit, c.generation, c.enabled, f.pending, c.voiceLimit));
    // A refusal must come before any change: pending, queue, journal and the sequence counter all
    // stay as they were.
    if (c.result != Push::Accepted) {
      EXPECT_EQ(before, f.pending);
      EXPECT_TRUE(f.queue->Empty());
      EXPECT_EQ(0, f.journal->count);
      EXPECT_EQ(0u, f.queue->SequenceCounter());
    }
  }
}

TEST(PerformanceEditPush, FullQueueRefusesAndChangesNothing) {
  EditFixture f;
  for (int i = 0; i < PerformanceEditQueue::kCapacity; ++i) {
    // Values cycle below 100 so each edit stays valid; kCapacity accepted pushes bring the counter
    // to 256.
    ASSERT_EQ(Push::Accepted, f.PushEdit(Edit(2, 0, -1, i % 100, kGeneration))) << i;
  }
  const Performance before = f.pending;
  EXPECT_EQ(Push::QueueFull, f.PushEdit(Edit(2, 1, -1, 5, kGeneration)));
  EXPECT_EQ(before, f.pending);
  EXPECT_EQ(256u, f.queue->SequenceCounter());
  EXPECT_STREQ("Performance edit queue is full", PerformanceEditPushMessage(Push::QueueFull));

  // The ring itself holds 256 and no more, whatever the journal says.
  PerformanceEditQueue ring;
  // Pushing straight onto the ring bypasses the journal; the 257th Push returns false and takes no
  // sequence.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(ring.Push(Edit(2, 0, -1, 1, kGeneration)));
  EXPECT_FALSE(ring.Push(Edit(2, 0, -1, 1, kGeneration)));
  EXPECT_EQ(256u, ring.SequenceCounter());
}

TEST(PerformanceEditPush, FullJournalRefusesEvenWithRoomInTheQueue) {
  EditFixture f;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Push::Accepted, f.PushEdit(Edit(2, 0, -1, 1, kGeneration)));
  // The audio thread takes some edits, but no snapshot has come back yet.
  DrainPerformanceEdits(*f.queue, 10, [](const PerformanceEdit&) { return QueuedEditResult::Applied; });
  // Draining ten freed queue slots, but the journal still holds all 256 entries until compaction.
  EXPECT_EQ(Push::QueueFull, f.PushEdit(Edit(2, 0, -1, 2, kGeneration)));
  EXPECT_EQ(1, f.pending.common.parts[0].volume);
  EXPECT_EQ(256u, f.queue->SequenceCounter());  // nothing reached the queue

  // After the sync has taken in a snapshot holding those ten, there is room again.
  CompactPerformanceEditJournal(*f.journal, 10, 1);
  // Compacting up to sequence 10 under snapshot 1 freed journal room, so this push is taken as
  // sequence 257.
  EXPECT_EQ(Push::Accepted, f.PushEdit(Edit(2, 0, -1, 2, kGeneration)));
  EXPECT_EQ(257u, f.journal->lastSequence);
}

TEST(PerformanceEditPush, JournalOfAnotherGenerationRefuses) {
  EditFixture f;
  // Resetting again to generation 7 makes the journal disagree with the pushed generation 8.
  ResetPerformanceEditJournal(*f.journal, kGeneration - 1, f.queue->SequenceCounter());
  EXPECT_EQ(Push::Rejected, f.PushEdit(Edit(2, 0, -1, 1, kGeneration)));
  EXPECT_TRUE(f.queue->Empty());
}

// Generation 0 and a disabled or invalid edit are refused. An edit older than the active
// generation reports OlderGeneration and a newer one NewerGeneration, so a drain can treat the two
// apart.
TEST(QueuedEditOnAudio, Checks) {
  const struct {
    uint64_t editGeneration;
    uint64_t activeGeneration;
    bool enabled;
    int value;
    QueuedEditResult result;
  } cases[] = {
      {0, 4, true, 5, QueuedEditResult::Refused},
      {3, 4, true, 5, QueuedEditResult::OlderGeneration},
      {5, 4, true, 5, QueuedEditResult::NewerGeneration},
      {4, 4, false, 5, QueuedEditResult::Refused},
      {4, 4, true, 100, QueuedEditResult::Refused},  // invalid volume
      {4, 4, true, 5, QueuedEditResult::Applied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, CheckQueuedEdit(Edit(2, 0, -1, c.value, c.editGeneration), c.activeGeneration, c.enabled))
        << c.editGeneration << " " << c.activeGeneration << " " << c.enabled << " " << c.value;
  }
}

// The audio thread's record side: the checks, then the edit on its copy.
struct AudioSide {
  // Acts as the audio thread: checks each edit against its active generation, logs the result and
  // applies only accepted edits to its own copy.
  EditDrainReport Drain(PerformanceEditQueue& queue, int maxEdits = kMaxEditsPerBlock) {
    return DrainPerformanceEdits(queue, maxEdits, [this](const PerformanceEdit& edit) {
      const QueuedEditResult result = CheckQueuedEdit(edit, generation, true);
      results.push_back(result);
      if (result == QueuedEditResult::Applied) ApplyPerformanceEdit(edit, active);
      return result;
    });
  }

  uint64_t generation = 4;
  Performance active;
  std::vector<QueuedEditResult> results;
};

// Sequences 1 to 4 are stamped in push order. The older edit and the matching one are removed. The
// first newer edit halts the drain and stays at the front with waitingForNewer set, and the edit
// behind it is not checked.
TEST(QueuedEditOnAudio, NewerGenerationWaitsAndOlderIsDropped) {
  auto queue = std::make_unique<PerformanceEditQueue>();
  queue->Push(Edit(2, 0, -1, 10, 3));  // made for an older Performance
  queue->Push(Edit(2, 1, -1, 20, 4));
  queue->Push(Edit(2, 2, -1, 30, 5));  // its Performance has not arrived
  queue->Push(Edit(2, 3, -1, 40, 5));

  AudioSide audio;
  EditDrainReport report = audio.Drain(*queue);
  EXPECT_EQ(2, report.removed);
  EXPECT_EQ(2u, report.lastRemovedSequence);
  EXPECT_TRUE(report.waitingForNewer);
  EXPECT_EQ((std::vector<QueuedEditResult>{QueuedEditResult::OlderGeneration, QueuedEditResult::Applied,
                                           QueuedEditResult::NewerGeneration}),
            audio.results);
  EXPECT_EQ(99, audio.active.common.parts[0].volume);
  EXPECT_EQ(20, audio.active.common.parts[1].volume);
  ASSERT_NE(nullptr, queue->Peek());
  EXPECT_EQ(3u, queue->Peek()->sequence);

  // A block later the same edit still blocks; once Performance 5 is active it applies.
  EXPECT_EQ(0, audio.Drain(*queue).removed);
  // Once the active generation catches up, the held edit and the one behind it, sequences 3 and 4,
  // both apply.
  audio.generation = 5;
  report = audio.Drain(*queue);
  EXPECT_EQ(2, report.removed);
  EXPECT_EQ(4u, report.lastRemovedSequence);
  EXPECT_FALSE(report.waitingForNewer);
  EXPECT_EQ(40, audio.active.common.parts[3].volume);
  EXPECT_TRUE(queue->Empty());
}

// Refused edits count toward removed like applied ones. The limit of 3 takes the refused edit and
// the first two volume edits, values 0 and 1, leaving sequence 4 at the front.
TEST(QueuedEditOnAudio, RefusedEditsAreRemovedAndDrainStopsAtTheBlockLimit) {
  auto queue = std::make_unique<PerformanceEditQueue>();
  queue->Push(Edit(2, 0, -1, 10, 0));  // generation 0: refused
  for (int i = 0; i < 5; ++i) queue->Push(Edit(2, 1, -1, i, 4));
  AudioSide audio;
  const EditDrainReport report = audio.Drain(*queue, 3);
  EXPECT_EQ(3, report.removed);
  EXPECT_EQ(3u, report.lastRemovedSequence);
  EXPECT_EQ(QueuedEditResult::Refused, audio.results[0]);
  EXPECT_EQ(1, audio.active.common.parts[1].volume);
  EXPECT_EQ(4u, queue->Peek()->sequence);
}

// The UI side pushes while the audio thread drains: every edit arrives once,
// in order, with the sequence it was given and its payload intact.
TEST(PerformanceEditQueue, TwoThreadsPassEveryEditInOrder) {
  constexpr int kEdits = 4000;
  auto queue = std::make_unique<PerformanceEditQueue>();
  std::thread producer([&] {
    for (int i = 1; i <= kEdits; ++i) {
      PerformanceEdit edit = Edit(0, i % 8, 7, i % 100, 1);
      // A field deep in the voice payload carries i, so the consumer can notice an edit copied
      // only in part. A full ring makes Push return false, and the producer yields and retries.
      edit.voice.values[26] = i;
      while (!queue->Push(edit)) std::this_thread::yield();
    }
  });
  uint64_t expected = 1;
  int damaged = 0;
  while (expected <= kEdits) {
    const QueuedPerformanceEdit* front = queue->Peek();
    if (front == nullptr) {
      std::this_thread::yield();
      continue;
    }
    const int i = static_cast<int>(expected);
    // Mismatches are counted rather than asserted, so the loop keeps draining until the producer
    // has finished and can be joined.
    if (front->sequence != expected || front->edit.part != i % 8 || front->edit.value != i % 100 ||
        front->edit.voice.values[26] != i) {
      ++damaged;
    }
    queue->Drop();
    ++expected;
  }
  producer.join();
  EXPECT_EQ(0, damaged);
  EXPECT_TRUE(queue->Empty());
  // Refused pushes take no sequence, so the counter equals the 4000 edits that got through.
  EXPECT_EQ(static_cast<uint64_t>(kEdits), queue->SequenceCounter());
}

}  // namespace
}  // namespace tarn
