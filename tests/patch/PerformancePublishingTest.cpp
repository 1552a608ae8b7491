// Publishing: what reaches the render loop through the hand-off, the journal
// and program-change mirror a publish resets, switching between the Single
// voice and the Performance with the effect settings following, Init SINGLE
// as the starting dormant Performance, and the parts' TX81Z names.
#include "patch/PerformancePublishing.h"

#include <gtest/gtest.h>

#include <memory>

#include "patch/InitPerformances.h"

namespace tarn {
namespace {

using nlohmann::json;

// Effect parameters as plain normalised values; defaults 0.25.
class FakeEffectParams : public EffectParamAccess {
 public:
  // Every value starts at 0.25, the same figure NormalizedDefault reports, so a fresh fake already
  // sits at its defaults.
  FakeEffectParams() { values.fill(0.25); }
  double NormalizedValue(int index) const override { return values[index]; }
  double NormalizedDefault(int) const override { return 0.25; }
  void SetNormalizedFromUi(int index, double normalized) override { values[index] = normalized; }
  void ResetActiveEffects() override {}
  double PatchVolumeDb() const override { return volumeDb; }
  double PatchVolumeDefaultDb() const override { return 0.0; }
  // The json argument is ignored; only the volume is recorded, for the tests to read back.
  void SetPatchVolumeDb(double db, json*) override { volumeDb = db; }
  bool FxChainLocked() const override { return false; }

  // One normalised value per parameter index, read and written directly by that index.
  std::array<double, 320> values{};
  double volumeDb = 0.0;
};

// The plug-in members these operations touch.
struct Session {
  // Runs in the body, after all members are built, so both effectParams and effects exist when
  // InitEffectSnapshotState receives them.
  Session() { InitEffectSnapshotState(effects, effectParams); }

  std::mutex stateMutex;
  PerformanceHandoff handoff;
  PerformanceEditQueue editQueue;
  PerformanceEditJournal journal;
  ProgramChangeTable programChangeTable;
  // A publish puts this back to -1; the first test sets 3 beforehand to see that happen.
  std::atomic<int32_t> soloPart{-1};
  // SelectSingle raises this flag; the tests only read it.
  std::atomic<bool> pushPerformanceState{false};
  PerformanceUiState state;
  // Binds references to the members declared above it, so it must stay declared after them.
  PerformancePublishLinks links{handoff, editQueue, journal, programChangeTable, soloPart, pushPerformanceState};
  FakeEffectParams effectParams;
  EffectSnapshotState effects;
};

// Two results compare equal only if their first name characters match; maxNotes 4 on part 0 keeps
// them apart from a default record and from Init SINGLE's 8.
Performance Named(char first) {
  Performance performance;
  performance.common.name[0] = first;
  performance.common.parts[0].maxNotes = 4;
  return performance;
}

TEST(PerformancePublishingTest, PublishedPerformanceReachesTheAudioSideWithItsGeneration) {
  auto s = std::make_unique<Session>();
  // Nothing has been published yet, so the hand-off is empty.
  EXPECT_EQ(s->handoff.Take(), nullptr);
  s->soloPart = 3;
  // Returns the new generation, 1 for the first publish, and clears any solo part.
  const uint64_t first = PublishPerformance(s->state, s->links, Named('A'), true);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(s->soloPart.load(), -1);

  const PublishedPerformance* taken = s->handoff.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->performance, Named('A'));
  EXPECT_TRUE(taken->enabled);
  EXPECT_EQ(taken->generation, 1u);
  // No edit has been queued yet, so the sequence is 0.
  EXPECT_EQ(taken->sequence, 0u);
  // Take consumes the published entry; a second Take before another publish gets nothing.
  EXPECT_EQ(s->handoff.Take(), nullptr);

  // Without an edit between them two publishes carry the same sequence.
  const uint64_t second = PublishPerformance(s->state, s->links, Named('B'), true);
  EXPECT_EQ(second, 2u);
  PerformanceEdit edit;
  edit.generation = second;
  // The queue numbers these two edits 1 and 2, so the next publish carries sequence 2.
  ASSERT_TRUE(s->editQueue.Push(edit));
  ASSERT_TRUE(s->editQueue.Push(edit));
  const uint64_t third = PublishPerformance(s->state, s->links, Named('C'), false);
  EXPECT_EQ(third, 3u);

  // The reader sees only the newest of what was published since it looked.
  taken = s->handoff.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->performance, Named('C'));
  // The enabled flag passed to the publish, false here, travels with the Performance.
  EXPECT_FALSE(taken->enabled);
  EXPECT_EQ(taken->generation, 3u);
  EXPECT_EQ(taken->sequence, 2u);

  // The publish restarts the journal for generation 3 with no entries, its base and last sequence
  // both at 2, the queue's last edit.
  EXPECT_EQ(s->journal.count, 0);
  EXPECT_EQ(s->journal.generation, 3u);
  EXPECT_EQ(s->journal.lastSequence, 2u);
  EXPECT_EQ(s->journal.baseSequence, 2u);
  EXPECT_EQ(s->journal.lastSnapshot, 0u);
}

TEST(PerformancePublishingTest, OnlyAnEnabledPublishReplacesTheProgramChangeMirror) {
  auto s = std::make_unique<Session>();
  Performance performance;
  // 183 is the highest program entry that validation accepts.
  performance.programTable[0] = 183;
  performance.programTable[127] = 5;

  // A disabled publish leaves the mirror as default-constructed.
  PublishPerformance(s->state, s->links, performance, false);
  EXPECT_EQ(s->programChangeTable, ProgramChangeTable{});

  PublishPerformance(s->state, s->links, performance, true);
  EXPECT_EQ(s->programChangeTable.values, performance.programTable);
  // Every entry is marked set, including those still holding their default values.
  for (int i = 0; i < kProgramTableSize; ++i) EXPECT_TRUE(s->programChangeTable.set[i]) << i;
}

TEST(PerformancePublishingTest, SelectingSingleKeepsThePlayingPerformanceDormant) {
  auto s = std::make_unique<Session>();
  // A Performance is playing, with its effect settings live and the Single voice's parked.
  s->state.mPendingPerformance = {Named('P'), true};
  s->state.mUiPerformanceActive = true;
  s->effects.mLiveSnapshotIsPerformance = true;
  s->effects.mParkedEffects.patchVolumeDb = -6.0;  // the Single voice's settings
  s->effectParams.volumeDb = 3.0;                  // the Performance's, live

  // Expected: the playing Performance moves to the dormant slot, the pending one becomes a default
  // disabled record published as generation 1, and the effect settings swap, the parked -6 dB
  // going live while the live 3 dB is kept as the dormant effects.
  SelectSingle(s->stateMutex, s->state, s->links, s->effectParams, s->effects);
  EXPECT_TRUE(s->state.mDormantPerformance.held);
  EXPECT_EQ(s->state.mDormantPerformance.performance, Named('P'));
  EXPECT_FALSE(s->state.mPendingPerformance.active);
  EXPECT_EQ(s->state.mPendingPerformance.performance, Performance());
  EXPECT_EQ(s->state.mPendingGeneration, 1u);
  EXPECT_FALSE(s->state.mUiPerformanceActive);
  EXPECT_TRUE(s->pushPerformanceState.load());
  const PublishedPerformance* taken = s->handoff.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(taken->enabled);
  EXPECT_EQ(taken->generation, 1u);
  EXPECT_FALSE(s->effects.mLiveSnapshotIsPerformance);
  EXPECT_EQ(s->effectParams.volumeDb, -6.0);
  EXPECT_EQ(s->effects.mDormantEffects.patchVolumeDb, 3.0);

  // A second selection publishes again but leaves the dormant one alone.
  SelectSingle(s->stateMutex, s->state, s->links, s->effectParams, s->effects);
  // Each call publishes, so the generation reaches 2.
  EXPECT_EQ(s->state.mPendingGeneration, 2u);
  EXPECT_TRUE(s->state.mDormantPerformance.held);
  EXPECT_EQ(s->state.mDormantPerformance.performance, Named('P'));
}

TEST(PerformancePublishingTest, ReactivationPublishesTheDormantPerformanceOrInitSingle) {
  auto s = std::make_unique<Session>();
  // A fresh session has no dormant Performance from these calls, so reactivation publishes Init
  // SINGLE, recognisable by its path and by eight notes on part 0, and returns true.
  ASSERT_TRUE(ReactivateDormantPerformance(s->stateMutex, s->state, s->links, s->effectParams, s->effects));
  EXPECT_TRUE(s->state.mPendingPerformance.active);
  EXPECT_FALSE(s->state.mDormantPerformance.held);
  EXPECT_EQ(s->state.mPerformancePath, "- Initialize/Init SINGLE.twp");
  EXPECT_TRUE(s->state.mUiPerformanceActive);
  EXPECT_TRUE(s->effects.mLiveSnapshotIsPerformance);
  const PublishedPerformance* taken = s->handoff.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->enabled);
  EXPECT_EQ(taken->performance.common.parts[0].maxNotes, 8);
  // The published generation is the one the state now records as pending.
  EXPECT_EQ(taken->generation, s->state.mPendingGeneration);

  // Already on: nothing changes.
  EXPECT_FALSE(ReactivateDormantPerformance(s->stateMutex, s->state, s->links, s->effectParams, s->effects));
  EXPECT_EQ(s->handoff.Take(), nullptr);

  SelectSingle(s->stateMutex, s->state, s->links, s->effectParams, s->effects);
  // Changing the dormant copy shows that reactivation publishes whatever is held, not a fresh Init
  // SINGLE.
  s->state.mDormantPerformance.performance = Named('D');
  ASSERT_TRUE(ReactivateDormantPerformance(s->stateMutex, s->state, s->links, s->effectParams, s->effects));
  EXPECT_EQ(s->handoff.Take()->performance, Named('D'));
}

TEST(PerformancePublishingTest, NewObjectHoldsInitSingleDormant) {
  auto s = std::make_unique<Session>();
  // Stale values that loading must replace.
  s->state.mPerformanceDirty = true;
  s->effects.mDormantEffects.patchVolumeDb = 5.0;
  s->effects.mDormantEffects.snapshot.values.fill(0.9);
  ASSERT_TRUE(LoadInitSinglePerformance(s->state, s->effectParams, s->effects));
  EXPECT_TRUE(s->state.mDormantPerformance.held);
  EXPECT_EQ(s->state.mPerformancePath, "- Initialize/Init SINGLE.twp");
  EXPECT_FALSE(s->state.mPerformanceDirty);
  // "Init" padded with spaces to the ten-character name field.
  const std::array<char, 10> name = {'I', 'n', 'i', 't', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(s->state.mDormantPerformance.performance.common.name, name);
  // Both dormant values written above, 5.0 and 0.9, are reset to the fake's PatchVolumeDefaultDb
  // of 0.0 and NormalizedDefault of 0.25.
  EXPECT_EQ(s->effects.mDormantEffects.patchVolumeDb, 0.0);
  for (double value : s->effects.mDormantEffects.snapshot.values) EXPECT_EQ(value, 0.25);
  EXPECT_EQ(s->handoff.Take(), nullptr);  // loading does not publish
}

TEST(PartHardwareNamesTest, NamesComeFromTheSourceOrThePartNumber) {
  Performance performance;
  // A builtin:init source gives the name "Init".
  SetPartSourcePath(performance.sources[0].path, "builtin:init");
  // A file path gives its file name without the extension.
  SetPartSourcePath(performance.sources[1].path, "Bass/Deep Bass.twv");
  // Part 3: no path and no hardware name.
  SetPartSourceHardwareName(performance.sources[3], "  E.Piano  ");
  // Only the final extension is dropped, so "Warm.Pad" keeps its dot.
  SetPartSourcePath(performance.sources[4].path, "Pads/Warm.Pad.twv");
  SetPartSourcePath(performance.sources[5].path, "Pads/\xC3\xA9\xC3\xA9.twv");  // nothing printable
  SetPartSourceHardwareName(performance.sources[6], "Ignored");
  // With both a path and a hardware name set, the path decides: this part becomes "Clav".
  SetPartSourcePath(performance.sources[6].path, "Keys/Clav.twv");
  // Parts with no usable source fall back to "INST" and their one-based number; every name is
  // padded with spaces to ten characters.
  const std::array<std::string, 8> expected = {"Init      ", "Deep Bass ", "INST 3    ", "E.Piano   ",
                                               "Warm.Pad  ", "INST 6    ", "Clav      ", "INST 8    "};
  EXPECT_EQ(PartHardwareNames(performance), expected);
}

}  // namespace
}  // namespace tarn
