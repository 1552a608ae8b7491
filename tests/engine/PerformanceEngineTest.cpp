// Loading Performances: the Init Performances as their data gives them, slot
// allotment and over-capacity, the delay tick, refusals, polyphony changes;
// what of the engine's part programming is open to callers.
#include <gtest/gtest.h>

#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// The slot pitch, level and chip LFO depth writers keep caches that trust
// the edit count; only the engine's own paths, which open an edit where
// they change anything, may call them.
template <class Engine>
concept SetsSlotRegistersFromOutside =
    requires(Engine& e) { e.UpdateSlotPitch(0, 0); } || requires(Engine& e) { e.UpdatePartSlotLevels(0, 0); } ||
    requires(Engine& e) { e.UpdateAllPartLevels(); } || requires(Engine& e) { e.UpdateSharedLfoDepths(0); };
static_assert(!SetsSlotRegistersFromOutside<PerformanceEngine>);

struct InitCase {
  int row;
  std::array<uint32_t, 8> partMask;
  int channel;
  int note;
  uint8_t parts;  // the parts a note on the channel reaches
};

TEST(PerformanceEngineTest, InitPerformancesPlayAsTheirDataGives) {
  // All five are multi-timbral off: every active part hears every channel.
  const InitCase cases[] = {
      {0, {0x0F, 0xF0, 0, 0, 0, 0, 0, 0}, 5, 60, 0x03},                                    // DUAL
      {1, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, 9, 60, 0xFF},                  // MONO8
      {2, {0x03, 0x0C, 0x30, 0xC0, 0, 0, 0, 0}, 0, 60, 0x0F},                              // POLY4
      {3, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0, 60, 0x01},                                       // SINGLE
      {4, {0x0F, 0xF0, 0, 0, 0, 0, 0, 0}, 0, 60, 0x01},                                    // SPLIT upper
      {4, {0x0F, 0xF0, 0, 0, 0, 0, 0, 0}, 0, 59, 0x02},                                    // SPLIT lower
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.row);
    const Performance perf = InitPerformance(c.row);
    auto engine = LoadedEngine(perf);
    ASSERT_FALSE(engine->OverCapacity());
    for (int p = 0; p < 8; ++p) EXPECT_EQ(engine->Allotment().partMask[static_cast<std::size_t>(p)], c.partMask[p]);
    EXPECT_FALSE(engine->MultiTimbral());
    EXPECT_EQ(engine->NoteOn(c.channel, c.note, 100), c.parts);
    // Output assign 3 with pan 0: every sounding channel on both sides.
    for (int s = 0; s < 8; ++s) {
      if (!engine->Slot(s).keyDown) continue;
      EXPECT_EQ(engine->Chip(0).LeftGain(s), 1.0f);
      EXPECT_EQ(engine->Chip(0).RightGain(s), 1.0f);
    }
    EXPECT_GT(Peak(RenderMono(*engine, 2048)), 0.05);
  }
}

TEST(PerformanceEngineTest, NoteBudgetStealsTheOldestVoiceOfThePart) {
  auto engine = LoadedEngine(InitPerformance(kInitSingleRow));
  for (int k = 0; k < 8; ++k) engine->NoteOn(0, 50 + k, 100);
  EXPECT_EQ(StartedSlots(*engine), 8);
  engine->NoteOn(0, 70, 100);
  EXPECT_EQ(StartedSlots(*engine), 8);
  EXPECT_EQ(engine->Slot(0).note, 70);  // the first note's slot
  EXPECT_EQ(engine->Slot(1).note, 51);
}

TEST(PerformanceEngineTest, DualDetunesTheSecondPartByTheTableAmount) {
  // Detune 9 at pitch 105 (row 23 of the detune table): +2/64 semitone.
  auto engine = LoadedEngine(InitPerformance(0));
  engine->NoteOn(0, 105, 100);
  engine->FollowSoloPart(0);
  const double first = PlayedFrequency(*engine);
  engine->FollowSoloPart(1);
  const double second = PlayedFrequency(*engine);
  EXPECT_NEAR(CentsOff(second, first), 2.0 / 64.0 * 100.0, 0.5);
  EXPECT_NEAR(CentsOff(first, NoteFrequency(105)), 0.0, 2.0);
}

TEST(PerformanceEngineTest, OutputAssignPanAndSolo) {
  struct Case {
    int assign, pan;
    float left, right;
  };
  const Case cases[] = {
      {1, 100, 1.0f, 0.0f},   // the pan lies on the other side: output I alone
      {2, -100, 0.0f, 1.0f},
      {1, -60, 1.0f, 0.4f},   // on its side the pan is heard
      {3, -30, 1.0f, 0.7f},
      {2, 80, 0.2f, 1.0f},
      {3, 60, 1.0f, 1.0f},    // both outputs with the pan on one side: centred
      {0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Performance perf = MakePerformance({4, 4, 4});
    perf.common.parts[1].outputAssign = static_cast<uint8_t>(c.assign);
    perf.pan[1] = static_cast<int8_t>(c.pan);
    auto engine = LoadedEngine(perf, 2);
    for (int s = 4; s < 8; ++s) {
      EXPECT_FLOAT_EQ(engine->Chip(0).LeftGain(s), c.left) << c.assign << " " << c.pan;
      EXPECT_FLOAT_EQ(engine->Chip(0).RightGain(s), c.right) << c.assign << " " << c.pan;
    }
  }
  // While part 2 is soloed every other part's channels are silent.
  auto engine = LoadedEngine(MakePerformance({4, 4, 4}), 2);
  engine->FollowSoloPart(2);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(engine->Chip(0).LeftGain(s) + engine->Chip(0).RightGain(s), 0.0f) << s;
  EXPECT_EQ(engine->Chip(1).LeftGain(0), 1.0f);
  EXPECT_EQ(engine->Chip(1).RightGain(0), 1.0f);
  engine->FollowSoloPart(-1);
  EXPECT_EQ(engine->Chip(0).LeftGain(0), 1.0f);
}

struct AllotCase {
  std::initializer_list<int> maxNotes;
  int chips;
  bool fits;
  std::array<uint32_t, 4> firstMasks;
  double tick;
};

TEST(PerformanceEngineTest, SlotAllotmentAndDelayTick) {
  const double shortTick = 584.0 * 5.0 / 6.0;
  const AllotCase cases[] = {
      {{4, 4}, 1, true, {0x0F, 0xF0, 0, 0}, 584.0},
      {{5, 4}, 1, false, {0, 0, 0, 0}, 584.0},
      {{5, 4}, 2, true, {0x1F, 0x1E0, 0, 0}, 584.0},
      {{0, 0, 0, 8}, 1, true, {0, 0, 0, 0xFF}, 584.0},
      {{2, 0, 3}, 1, true, {0x03, 0, 0x1C, 0}, 584.0},
      {{2, 0, 2}, 1, true, {0x03, 0, 0x0C, 0}, shortTick},
      {{3, 2}, 1, true, {0x07, 0x18, 0, 0}, 584.0},
      {{5}, 1, true, {0x1F, 0, 0, 0}, shortTick},
  };
  for (const AllotCase& c : cases) {
    auto engine = LoadedEngine(MakePerformance(c.maxNotes), c.chips);
    EXPECT_EQ(engine->OverCapacity(), !c.fits);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(engine->Allotment().partMask[static_cast<std::size_t>(p)], c.firstMasks[static_cast<std::size_t>(p)]);
    }
    EXPECT_DOUBLE_EQ(engine->TickPeriod(), c.tick);
  }
}

TEST(PerformanceEngineTest, OverCapacityIsSilentUntilThePolyphonyGrows) {
  auto engine = LoadedEngine(MakePerformance({5, 4}));
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0);
  EXPECT_EQ(Peak(RenderMono(*engine, 1024)), 0.0);
  engine->Reset();
  engine->SetChipCount(2);
  EXPECT_FALSE(engine->OverCapacity());
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0x01);
  EXPECT_GT(Peak(RenderMono(*engine, 1024)), 0.05);
}

TEST(PerformanceEngineTest, RefusesWhatCannotBePlayed) {
  Performance perf = MakePerformance({4});
  perf.common.parts[0].microTune = 1;
  perf.common.microTuneTable = 0;  // the octave table, which holds nothing
  PerformanceEngine engine;
  EXPECT_FALSE(engine.Configure(perf));
  perf.common.microTuneTable = 2;
  EXPECT_TRUE(engine.Configure(perf));
  perf.pan[3] = 101;
  EXPECT_FALSE(engine.Configure(perf));
}

TEST(PerformanceEngineTest, PolyphonyChangeKeepsTheChipLfosRunning) {
  Performance perf = MakePerformance({8});
  SetPartCommon(perf, 0, kLfoSpeed, 99);
  SetPartCommon(perf, 0, kLfoPitchModDepth, 99);
  SetPartCommon(perf, 0, kPitchModSensitivity, 7);
  perf.common.parts[0].lfoSelect = 1;
  auto engine = LoadedEngine(perf);
  engine->Reset();
  engine->SetChipCount(2);
  EXPECT_EQ(engine->Allotment().partMask[0], 0xFFu);
  // The chip that was reset has its LFO depth, speed and sensitivity back.
  for (int chip = 0; chip < 2; ++chip) {
    EXPECT_GT(engine->Chip(chip).Engine().GetRegisters().Byte(0x189) & 0x7F, 0);
    EXPECT_EQ(engine->Chip(chip).Shadow(0x18), engine->Chip(0).Shadow(0x18));
  }
  EXPECT_EQ(engine->Chip(0).Shadow(0x38) & 0x70, 0x70);
  engine->NoteOn(0, 69, 100);
  const auto before = engine->SharedLfo(0).PmPosition();
  RenderMono(*engine, 4096);
  EXPECT_NE(engine->SharedLfo(0).PmPosition(), before);
}

}  // namespace
}  // namespace tarn
