// Picking up published Performances and editing the active one.
#include <gtest/gtest.h>

#include "core/engine/PerformancePlayback.h"
#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// Load takes a publication only while its enabled flag is set and the Performance passes the range
// checks; Generation then reports the published number, and a note on channel 0 starts slots, seen
// as the nonzero mask 0x0F.
TEST(PerformancePlaybackTest, LoadsEnabledValidPerformancesOnly) {
  auto playback = std::make_unique<PerformancePlayback>();
  auto published = std::make_unique<PublishedPerformance>();
  published->performance = InitPerformance(2);
  published->generation = 7;
  published->enabled = true;
  EXPECT_TRUE(playback->Load(*published));
  EXPECT_EQ(playback->Generation(), 7u);
  EXPECT_EQ(playback->Engine().NoteOn(0, 60, 100), 0x0F);

  // The same object is loaded again with only the flag cleared, so the refusal and the empty slot
  // count come from the flag alone.
  published->enabled = false;  // Single mode published
  EXPECT_FALSE(playback->Load(*published));
  EXPECT_EQ(StartedSlots(playback->Engine()), 0);

  published->enabled = true;
  published->performance.pan[0] = 120;  // out of range: refused, Single engine plays on
  EXPECT_FALSE(playback->Load(*published));
  EXPECT_FALSE(playback->Playing());
}

// ApplyEdit compares the edit's generation with the loaded 3: a match changes both the Active copy
// and the engine's Common, while 2 is reported as older and left unapplied.
TEST(PerformancePlaybackTest, EditsChangeTheActivePerformanceForTheSnapshot) {
  auto playback = std::make_unique<PerformancePlayback>();
  auto published = std::make_unique<PublishedPerformance>();
  published->performance = MakePerformance({4, 4});
  published->generation = 3;
  published->enabled = true;
  ASSERT_TRUE(playback->Load(*published));
  PerformanceEdit edit;
  edit.generation = 3;
  edit.kind = static_cast<int32_t>(PerformanceEditKind::Detune);
  edit.part = 1;
  edit.value = 10;
  EXPECT_EQ(playback->ApplyEdit(edit), QueuedEditResult::Applied);
  EXPECT_EQ(playback->Active().common.parts[1].detune, 10);
  EXPECT_EQ(playback->Engine().Common().parts[1].detune, 10);
  edit.generation = 2;
  EXPECT_EQ(playback->ApplyEdit(edit), QueuedEditResult::OlderGeneration);
}

}  // namespace
}  // namespace tarn
