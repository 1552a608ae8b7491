// The UI side's pickup of the audio thread's snapshot: which snapshots are
// taken in, how the pending Performance is re-based on one (refused edits
// drop out, edits the audio thread has not seen are replayed), and the same
// under a real audio thread that refuses some edits while the UI side keeps
// editing.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/plugin/SnapshotSync.h"
#include "patch/PerformanceEdit.h"
#include "patch/PerformanceEditQueue.h"
#include "patch/PerformanceValidation.h"

namespace tarn {
namespace {

PerformanceEdit VolumeEdit(int part, int value) {
  PerformanceEdit edit;
  edit.kind = static_cast<int32_t>(PerformanceEditKind::Volume);
  edit.part = part;
  edit.value = value;
  return edit;
}

// The UI side's members, as the plug-in object holds them.
struct UiSide {
  PerformanceHandoff published;
  PerformanceEditQueue queue;
  PerformanceEditJournal journal;
  ProgramChangeTable programTable;
  std::atomic<int32_t> solo{-1};
  std::atomic<bool> push{false};
  PerformanceUiState state;
  SnapshotHandoff snapshots;
  std::mutex stateMutex;

  uint64_t Publish(const Performance& performance) {
    PerformancePublishLinks links{published, queue, journal, programTable, solo, push};
    state.mPendingPerformance.performance = performance;
    state.mPendingPerformance.active = true;
    state.mPendingGeneration = PublishPerformance(state, links, performance, true);
    push.store(false);
    return state.mPendingGeneration;
  }
  PerformanceEditPushResult Edit(PerformanceEdit edit) {
    edit.generation = state.mPendingGeneration;
    return PushPerformanceEdit(queue, journal, edit, state.mPendingGeneration, state.mPendingPerformance.active,
                               state.mPendingPerformance.performance, kMaxVoiceLimit);
  }
  SnapshotSyncResult Sync() {
    SnapshotSyncLinks links{snapshots, state, journal, push};
    return SyncAudioSnapshot(links);
  }
  int Volume(int part) const { return state.mPendingPerformance.performance.common.parts[part].volume; }
};

// What the render loop does with the two hand-offs: picks up a publication,
// drains the edit queue (refusing the edits refuse() names) and publishes a
// snapshot after a drain that removed something.
struct AudioSide {
  PublishedPerformance active;
  uint64_t processed = 0;
  uint64_t snapshotSequence = 0;

  template <typename Refuse>
  void Block(UiSide& ui, Refuse&& refuse) {
    if (const PublishedPerformance* fresh = ui.published.Take()) {
      active = *fresh;
      processed = active.sequence;
    }
    const EditDrainReport report =
        DrainPerformanceEdits(ui.queue, kMaxEditsPerBlock, [&](const PerformanceEdit& edit) {
          QueuedEditResult result = CheckQueuedEdit(edit, active.generation, active.enabled);
          if (result != QueuedEditResult::Applied) return result;
          if (refuse(edit)) return QueuedEditResult::Refused;
          ApplyPerformanceEdit(edit, active.performance);
          return QueuedEditResult::Applied;
        });
    if (report.removed == 0) return;
    processed = std::max(processed, report.lastRemovedSequence);
    PublishSnapshot(ui, active.generation, processed, active.performance);
  }
  void PublishSnapshot(UiSide& ui, uint64_t generation, uint64_t processedSequence, const Performance& performance) {
    PerformanceSnapshot& slot = ui.snapshots.WriteSlot();
    slot.performance = performance;
    slot.sourceGeneration = generation;
    slot.processedSequence = processedSequence;
    slot.snapshotSequence = ++snapshotSequence;
    ui.snapshots.PublishWriteSlot();
  }
};

bool Nothing(const PerformanceEdit&) { return false; }

TEST(SnapshotSync, RefusedEditDropsOutAndLaterQueuedEditsAreKept) {
  auto ui = std::make_unique<UiSide>();
  auto audio = std::make_unique<AudioSide>();
  ui->Publish(Performance{});
  ASSERT_EQ(ui->Edit(VolumeEdit(0, 50)), PerformanceEditPushResult::Accepted);
  ASSERT_EQ(ui->Edit(VolumeEdit(1, 40)), PerformanceEditPushResult::Accepted);
  // The audio thread takes these two and refuses part 1's; then two more
  // edits are queued that it has not seen when its snapshot arrives.
  audio->Block(*ui, [](const PerformanceEdit& edit) { return edit.part == 1; });
  ASSERT_EQ(ui->Edit(VolumeEdit(2, 30)), PerformanceEditPushResult::Accepted);
  ASSERT_EQ(ui->Edit(VolumeEdit(0, 20)), PerformanceEditPushResult::Accepted);

  EXPECT_EQ(ui->Sync(), SnapshotSyncResult::kRebased);
  EXPECT_EQ(ui->Volume(0), 20);
  EXPECT_EQ(ui->Volume(1), 99);  // refused: back to what plays
  EXPECT_EQ(ui->Volume(2), 30);
  EXPECT_TRUE(ui->push.load());
  EXPECT_EQ(ui->journal.count, 2);
  EXPECT_EQ(ui->journal.baseSequence, 2u);
  EXPECT_EQ(ui->journal.lastSnapshot, 1u);
  EXPECT_EQ(ui->Sync(), SnapshotSyncResult::kNoSnapshot);

  // The audio thread now takes the last two.
  audio->Block(*ui, Nothing);
  EXPECT_EQ(ui->Sync(), SnapshotSyncResult::kRebased);
  EXPECT_EQ(ui->state.mPendingPerformance.performance, audio->active.performance);
  EXPECT_EQ(ui->journal.count, 0);
}

TEST(SnapshotSync, OnlyASnapshotOfThePerformancePublishedLastThatTheJournalPlacesIsTakenIn) {
  struct Case {
    const char* name;
    int generationOffset;  // from the generation published last
    uint64_t snapshotSequence;
    uint64_t processed;         // edit sequences 2..3 are journaled above the base 1
    bool pendingActive;
    bool validPerformance;
    SnapshotSyncResult result = SnapshotSyncResult::kIgnored;
  };
  const Case cases[] = {
      {"current generation, newer snapshot, processed inside the journal", 0, 9, 2, true, true,
       SnapshotSyncResult::kRebased},
      {"older generation, newest snapshot", -1, 9, 2, true, true},
      {"newer generation", 1, 9, 2, true, true},
      {"pending Performance not the published one", 0, 9, 2, false, true},
      {"snapshot not newer than the last taken", 0, 3, 2, true, true},
      {"processed below the journal's base", 0, 9, 0, true, true},
      {"processed above the journal's last edit", 0, 9, 4, true, true},
      {"invalid Performance", 0, 9, 2, true, false},
  };
  for (const Case& c : cases) {
    auto ui = std::make_unique<UiSide>();
    auto audio = std::make_unique<AudioSide>();
    ui->Publish(Performance{});
    ASSERT_EQ(ui->Edit(VolumeEdit(3, 10)), PerformanceEditPushResult::Accepted);
    const uint64_t generation = ui->Publish(Performance{});  // generation 2, base sequence 1
    ASSERT_EQ(ui->Edit(VolumeEdit(0, 50)), PerformanceEditPushResult::Accepted);
    ASSERT_EQ(ui->Edit(VolumeEdit(1, 40)), PerformanceEditPushResult::Accepted);
    ui->journal.lastSnapshot = 3;
    ui->state.mPendingPerformance.active = c.pendingActive;
    const PerformanceUiState& state = ui->state;
    const Performance before = state.mPendingPerformance.performance;
    const PerformanceEditJournal journalBefore = ui->journal;

    Performance played;
    played.common.parts[5].volume = 11;
    if (!c.validPerformance) played.pan[0] = 101;
    audio->snapshotSequence = c.snapshotSequence - 1;
    audio->PublishSnapshot(*ui, static_cast<uint64_t>(static_cast<int64_t>(generation) + c.generationOffset),
                           c.processed, played);

    SnapshotSyncLinks links{ui->snapshots, ui->state, ui->journal, ui->push};
    ASSERT_EQ(SyncAudioSnapshot(links), c.result) << c.name;
    if (c.result == SnapshotSyncResult::kRebased) {
      // Part 6 from what plays, part 2's edit (sequence 3) replayed on it.
      EXPECT_EQ(state.mPendingPerformance.performance.common.parts[5].volume, 11);
      EXPECT_EQ(state.mPendingPerformance.performance.common.parts[0].volume, 99);
      EXPECT_EQ(state.mPendingPerformance.performance.common.parts[1].volume, 40);
      EXPECT_EQ(ui->journal.count, 1);
      EXPECT_TRUE(ui->push.load());
      continue;
    }
    EXPECT_EQ(state.mPendingPerformance.performance, before) << c.name;
    EXPECT_EQ(ui->journal.count, journalBefore.count) << c.name;
    EXPECT_EQ(ui->journal.baseSequence, journalBefore.baseSequence) << c.name;
    EXPECT_EQ(ui->journal.lastSnapshot, journalBefore.lastSnapshot) << c.name;
    EXPECT_FALSE(ui->push.load()) << c.name;
  }
}

TEST(SnapshotSync, TwoThreadsEditingWhileTheAudioThreadRefusesSomeEndWithWhatPlays) {
  auto ui = std::make_unique<UiSide>();
  auto audio = std::make_unique<AudioSide>();
  const auto refusePart7 = [](const PerformanceEdit& edit) { return edit.part == 7; };
  {
    std::lock_guard<std::mutex> lock(ui->stateMutex);
    ui->Publish(Performance{});
  }
  std::atomic<bool> uiDone{false};
  std::atomic<int> blocksDone{0};
  std::thread audioThread([&] {
    while (!uiDone.load(std::memory_order_acquire) || !ui->queue.Empty()) {
      audio->Block(*ui, refusePart7);
      blocksDone.fetch_add(1, std::memory_order_release);
    }
    audio->Block(*ui, refusePart7);
  });
  // Now and then the UI side lets the audio thread catch up, so that it
  // surely re-bases on snapshots while it goes on editing.
  const auto waitForAudio = [&] {
    while (!ui->queue.Empty()) std::this_thread::yield();
    const int seen = blocksDone.load(std::memory_order_acquire);
    while (blocksDone.load(std::memory_order_acquire) <= seen) std::this_thread::yield();
  };
  int rebased = 0;
  int publishedPart7 = 99;
  for (int round = 0; round < 3000; ++round) {
    std::lock_guard<std::mutex> lock(ui->stateMutex);
    if (round % 700 == 699) {
      // A new generation: what the UI side holds now plays, part 7 included.
      publishedPart7 = ui->Volume(7);
      ui->Publish(ui->state.mPendingPerformance.performance);
    }
    ui->Edit(VolumeEdit(round % 8, round % 100));  // a full queue or journal drops this one
    if (round % 250 == 0) waitForAudio();
    rebased += ui->Sync() == SnapshotSyncResult::kRebased;
  }
  uiDone.store(true, std::memory_order_release);
  audioThread.join();
  std::lock_guard<std::mutex> lock(ui->stateMutex);
  ui->Sync();
  EXPECT_GT(rebased, 0);
  EXPECT_EQ(ui->Volume(7), publishedPart7);  // every edit of part 7 was refused
  EXPECT_EQ(ui->state.mPendingPerformance.performance, audio->active.performance);
  EXPECT_EQ(audio->active.generation, ui->state.mPendingGeneration);
}

}  // namespace
}  // namespace tarn
