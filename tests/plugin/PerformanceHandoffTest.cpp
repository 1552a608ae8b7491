// The render loop's side of the Performance hand-off: a publication is
// picked up at the next block (every note stops, the resampler starts
// over), the edit queue is drained with its checks, and the construction
// leaves Init SINGLE as the dormant Performance.
#include <gtest/gtest.h>

#include "patch/PerformanceEdit.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

uint64_t Publish(Tarnwick& plug, bool enabled) {
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  PerformancePublishLinks links = plug.PublishLinks();
  return PublishPerformance(plug.PerformanceUi(), links, Performance{}, enabled);
}

TEST(PerformanceHandoff, ConstructionHoldsInitSingleAsTheDormantPerformance) {
  auto host = test::MakeHost();
  std::lock_guard<std::mutex> lock(host->Plug().StateMutex());
  EXPECT_TRUE(host->Plug().PerformanceUi().mDormantPerformance.held);
  EXPECT_FALSE(host->Plug().PerformanceUi().mPendingPerformance.active);
}

TEST(PerformanceHandoff, PublicationIsPickedUpByTheNextBlockAndStopsEveryNote) {
  auto host = test::MakeHost(48000.0, 64);
  host->AddNoteOn(0, 60, 100);
  host->AddNoteOn(0, 67, 100);
  host->Render(256);
  ASSERT_EQ(host->Plug().Single().Slot(0).note, 60);
  const uint64_t generation = Publish(host->Plug(), true);
  EXPECT_EQ(host->Plug().Playback().Generation(), 0u);  // not before the audio thread takes it
  host->Render(64);
  EXPECT_EQ(host->Plug().Playback().Generation(), generation);
  EXPECT_TRUE(host->Plug().Playback().Enabled());
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) EXPECT_EQ(host->Plug().Single().Slot(slot).note, -1);
  // The default Performance is valid with every part off: Performance mode,
  // and a new note reaches neither engine.
  EXPECT_TRUE(host->Plug().PerformanceModeActive());
  host->AddNoteOn(host->Position(), 64, 100);
  host->Render(64);
  int sounding = 0;
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) sounding += host->Plug().Single().Slot(slot).note == 64;
  for (int slot = 0; slot < PerformanceEngine::kSlotCount; ++slot) {
    sounding += host->Plug().Playback().Engine().Slot(slot).note == 64;
  }
  EXPECT_EQ(sounding, 0);
}

TEST(PerformanceHandoff, QueuedEditsAreCheckedOldestFirst) {
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  const uint64_t generation = Publish(plug, true);
  host->Render(64);
  // Straight into the queue, as the UI side's push does after its checks.
  PerformanceEdit older;
  older.generation = generation - 1 == 0 ? 0 : generation - 1;
  older.kind = 0;
  PerformanceEdit current;
  current.generation = generation;
  current.kind = 0;
  PerformanceEdit newer;
  newer.generation = generation + 1;
  newer.kind = 0;
  ASSERT_TRUE(plug.EditQueue().Push(older));
  ASSERT_TRUE(plug.EditQueue().Push(current));
  ASSERT_TRUE(plug.EditQueue().Push(newer));
  host->Render(64);
  // The first two leave the queue (dropped or refused); the one for a
  // Performance not published yet waits at the front.
  ASSERT_FALSE(plug.EditQueue().Empty());
  EXPECT_EQ(plug.EditQueue().Peek()->edit.generation, generation + 1);
  host->Render(64 * 4);
  EXPECT_FALSE(plug.EditQueue().Empty());
}

TEST(PerformanceHandoff, AtMost256EditsLeaveTheQueueInOneBlock) {
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  PerformanceEdit stale;  // generation 0: refused
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(plug.EditQueue().Push(stale));
  EXPECT_FALSE(plug.EditQueue().Push(stale));  // 256 is the queue's room
  host->Render(64);
  EXPECT_TRUE(plug.EditQueue().Empty());
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(plug.EditQueue().Push(stale));
  host->Render(64);
  EXPECT_TRUE(plug.EditQueue().Empty());
}

TEST(PerformanceHandoff, PatchVolumeSetForTheEffectsDoesNotMarkThemEdited) {
  auto host = test::MakeHost();
  Tarnwick& plug = host->Plug();
  plug.PerformanceUi().mUiPerformanceActive = true;
  nlohmann::json record = nlohmann::json::object();
  plug.SetPatchVolumeDb(30.0, &record);
  EXPECT_EQ(plug.Params().At(106).Value(), 12.0);
  EXPECT_EQ(record["106"], 1.0);
  EXPECT_FALSE(plug.EffectSnapshots().mPerformanceEffectsEdited);
  // A user's change of an effect value does, once.
  plug.SetParameterValueFromEditor(108, 0.5);
  EXPECT_TRUE(plug.EffectSnapshots().mPerformanceEffectsEdited);
}

}  // namespace
}  // namespace tarn
