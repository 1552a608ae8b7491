// Notes on the Single engine: polyphony and voice allocation on one to four
// chips, mono mode with its key list, sustain, levels and voice changes.
#include <gtest/gtest.h>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

int SlotPlaying(const SingleEngine& engine, int key) {
  for (int s = 0; s < SingleEngine::kSlotCount; ++s) {
    if (engine.Slot(s).note == key && engine.Slot(s).keyDown) return s;
  }
  return -1;
}

TEST(SingleEngineNotesTest, PolyphonyOfEightToThirtyTwoNotesOnOneToFourChips) {
  for (int voices : {8, 16, 24, 32}) {
    SingleEngine engine;
    engine.SetVoiceCount(voices);
    EXPECT_EQ(engine.ChipCount(), voices / 8);
    // Every note gets its own channel, in slot order across the chips.
    for (int i = 0; i < voices; ++i) engine.NoteOn(36 + i, 100);
    for (int i = 0; i < voices; ++i) {
      EXPECT_EQ(SlotPlaying(engine, 36 + i), i) << voices;
      EXPECT_EQ(TotalLevel(engine, i, 1), 0) << voices << "/" << i;
    }
    // One more note steals the oldest.
    engine.NoteOn(100, 100);
    EXPECT_EQ(SlotPlaying(engine, 100), 0) << voices;
    EXPECT_EQ(SlotPlaying(engine, 36), -1) << voices;
    // And the next steals the next oldest.
    engine.NoteOn(101, 100);
    EXPECT_EQ(SlotPlaying(engine, 101), 1) << voices;
  }
}

TEST(SingleEngineNotesTest, AllocationPrefersTheLongestFreeSlot) {
  SingleEngine engine;  // one chip
  for (int i = 0; i < 8; ++i) engine.NoteOn(60 + i, 100);
  // Released in the order 3, 1, 6: the free slot whose note started first is
  // taken, whatever the release order.
  engine.NoteOff(63);
  engine.NoteOff(61);
  engine.NoteOff(66);
  engine.NoteOn(72, 100);
  EXPECT_EQ(SlotPlaying(engine, 72), 1);
  engine.NoteOn(73, 100);
  EXPECT_EQ(SlotPlaying(engine, 73), 3);
  engine.NoteOn(74, 100);
  EXPECT_EQ(SlotPlaying(engine, 74), 6);
  // None free: the oldest busy slot (note 60 in slot 0) is stolen.
  engine.NoteOn(75, 100);
  EXPECT_EQ(SlotPlaying(engine, 75), 0);
}

TEST(SingleEngineNotesTest, PickVoiceSlotRules) {
  std::array<VoiceSlot, SingleEngine::kSlotCount> slots{};
  for (int i = 0; i < SingleEngine::kSlotCount; ++i) slots[static_cast<std::size_t>(i)].age = 100 - static_cast<uint64_t>(i);
  EXPECT_EQ(SingleEngine::PickVoiceSlot(slots, 0xFFu), 7);  // free, smallest age
  EXPECT_EQ(SingleEngine::PickVoiceSlot(slots, 0x0Fu), 3);  // only the allowed ones
  slots[3].keyDown = true;
  slots[2].sustained = true;
  EXPECT_EQ(SingleEngine::PickVoiceSlot(slots, 0x0Fu), 1);
  slots[1].keyDown = slots[0].keyDown = true;
  EXPECT_EQ(SingleEngine::PickVoiceSlot(slots, 0x0Fu), 3);  // all busy: smallest age
  slots[5].age = slots[6].age = 1;
  EXPECT_EQ(SingleEngine::PickVoiceSlot(slots, 0xF0u), 5);  // tie: lower index
}

TEST(SingleEngineNotesTest, NoteOffOfAKeyHeldTwiceReleasesTheOlderFirst) {
  SingleEngine engine;
  engine.NoteOn(60, 100);
  engine.NoteOn(60, 90);
  engine.NoteOff(60);
  EXPECT_EQ(engine.Slot(0).note, -1);
  EXPECT_TRUE(engine.Slot(1).keyDown);
  engine.NoteOff(60);
  EXPECT_FALSE(engine.Slot(1).keyDown);
  engine.NoteOff(60);  // nothing left: ignored
}

TEST(SingleEngineNotesTest, FourthChipIsHeard) {
  SingleEngine engine;
  engine.SetVoiceCount(32);
  for (int i = 0; i < 25; ++i) engine.NoteOn(40 + i, 100);
  // Slot 24 is channel 0 of the fourth chip: release every other note.
  for (int i = 0; i < 24; ++i) engine.NoteOff(40 + i);
  EXPECT_EQ(SlotPlaying(engine, 64), 24);
  RenderLeft(engine, 4000);  // the released notes die away (release rate 15)
  EXPECT_LT(std::abs(CentsOff(MeasureFrequency(RenderLeft(engine, 11000)), NoteFrequency(64))), 3.0);
}

TEST(SingleEngineNotesTest, MonoRisingKeepsTheHighestAndReturnsLegato) {
  SingleEngine engine;
  SetCommon(engine, kPolyMono, 1);
  engine.NoteOn(60, 100);
  engine.NoteOn(64, 80);
  EXPECT_TRUE(engine.MonoRising());
  EXPECT_EQ(engine.Slot(0).note, 64);
  EXPECT_EQ(engine.Slot(0).velocity, 100);  // legato keeps the first velocity
  engine.NoteOn(62, 100);
  const uint64_t age = engine.Slot(0).age;
  EXPECT_EQ(engine.Slot(0).note, 64);
  ASSERT_EQ(engine.MonoKeyCount(), 3);
  EXPECT_EQ(engine.MonoKey(0), 60);
  EXPECT_EQ(engine.MonoKey(1), 62);
  EXPECT_EQ(engine.MonoKey(2), 64);
  engine.NoteOff(64);
  EXPECT_EQ(engine.Slot(0).note, 62);  // without a new attack
  EXPECT_EQ(engine.Slot(0).currentPitch, 62.0);
  EXPECT_EQ(engine.Slot(0).key, 60);
  EXPECT_EQ(engine.Slot(0).age, age);
  EXPECT_EQ(KeyCodeRegister(engine, 0), 0x41);  // 62: octave 4, note code 1
  engine.NoteOff(60);                            // not the sounding key
  EXPECT_EQ(engine.Slot(0).note, 62);
  engine.NoteOff(62);
  EXPECT_EQ(engine.Slot(0).note, -1);
  EXPECT_FALSE(engine.Slot(0).keyDown);
  for (int s = 1; s < SingleEngine::kSlotCount; ++s) EXPECT_FALSE(engine.Slot(s).started);
}

TEST(SingleEngineNotesTest, MonoFallingKeepsTheLowest) {
  SingleEngine engine;
  SetCommon(engine, kPolyMono, 1);
  engine.NoteOn(60, 100);
  engine.NoteOn(55, 100);
  EXPECT_FALSE(engine.MonoRising());
  EXPECT_EQ(engine.Slot(0).note, 55);
  engine.NoteOn(58, 100);
  EXPECT_EQ(engine.Slot(0).note, 55);
  engine.NoteOff(55);
  EXPECT_EQ(engine.Slot(0).note, 58);
}

TEST(SingleEngineNotesTest, MonoListOfEightKeys) {
  SingleEngine engine;
  SetCommon(engine, kPolyMono, 1);
  for (int k = 60; k < 68; ++k) engine.NoteOn(k, 100);
  ASSERT_EQ(engine.MonoKeyCount(), 8);
  engine.NoteOn(50, 100);  // would sort first: ignored
  EXPECT_EQ(engine.MonoKey(0), 60);
  EXPECT_EQ(engine.Slot(0).note, 67);
  engine.NoteOn(70, 100);  // drops the first key (60)
  ASSERT_EQ(engine.MonoKeyCount(), 8);
  EXPECT_EQ(engine.MonoKey(0), 61);
  EXPECT_EQ(engine.MonoKey(7), 70);
  EXPECT_EQ(engine.Slot(0).note, 70);
  engine.NoteOn(64, 100);  // inside: drops 61
  EXPECT_EQ(engine.MonoKey(0), 62);
  EXPECT_EQ(engine.Slot(0).note, 70);
}

TEST(SingleEngineNotesTest, SustainPedalHoldsReleasedNotes) {
  for (bool mono : {false, true}) {
    SingleEngine engine;
    SetCommon(engine, kPolyMono, mono ? 1 : 0);
    engine.SetSustain(true);
    engine.NoteOn(60, 100);
    engine.NoteOff(60);
    EXPECT_TRUE(engine.Slot(0).sustained) << mono;
    EXPECT_FALSE(engine.Slot(0).keyDown);
    EXPECT_EQ(engine.Slot(0).note, 60);
    RenderLeft(engine, 3000);
    EXPECT_GT(Peak(RenderLeft(engine, 1000)), 0.2) << mono;  // still sounding
    engine.SetSustain(false);
    EXPECT_FALSE(engine.Slot(0).sustained);
    EXPECT_EQ(engine.Slot(0).note, -1);
    RenderLeft(engine, 3000);
    EXPECT_LT(Peak(RenderLeft(engine, 1000)), 0.01) << mono;  // released
  }
}

TEST(SingleEngineNotesTest, AllNotesOffSilencesEverything) {
  SingleEngine engine;
  engine.SetVoiceCount(16);
  engine.SetSustain(true);
  for (int i = 0; i < 12; ++i) engine.NoteOn(50 + i, 100);
  engine.NoteOff(50);
  engine.AllNotesOff();
  for (int s = 0; s < 16; ++s) {
    EXPECT_FALSE(engine.Slot(s).keyDown);
    EXPECT_FALSE(engine.Slot(s).sustained);
    EXPECT_EQ(engine.Slot(s).note, -1);
  }
  RenderLeft(engine, 3000);
  EXPECT_LT(Peak(RenderLeft(engine, 1000)), 0.01);
}

TEST(SingleEngineNotesTest, VelocityAndVolumeReachTheTotalLevels) {
  SingleEngine engine;
  SetOp(engine, 1, kOpVelocitySensitivity, 7);
  SetCommon(engine, kFootVolume, 0);
  engine.NoteOn(60, 127);
  engine.NoteOn(62, 1);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 0);   // 7 x 0 / 8 - 14 + 15 = 1, halved
  EXPECT_EQ(TotalLevel(engine, 1, 1), 84);  // curve 192: 168 - 14 + 15 = 169, halved
  EXPECT_EQ(TotalLevel(engine, 0, 2), 127);  // silent operators stay silent
  engine.SetVolume(63.0 / 127.0);            // (127 - 63) x 2 = 128 -> LevelCurve 32
  EXPECT_EQ(TotalLevel(engine, 0, 1), 16);
  EXPECT_EQ(TotalLevel(engine, 1, 1), 100);
  EXPECT_EQ(TotalLevel(engine, 5, 1), 127);  // never started
  engine.SetVolume(0.0);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 127);
}

TEST(SingleEngineNotesTest, KeyLevelScalingAndBreathBiasReachTheTotalLevels) {
  SingleEngine engine;
  SetOp(engine, 1, kOpLevelScaling, 50);  // 128 on the 0..255 scale
  engine.NoteOn(60, 100);                 // KeyLevelCurve[12] = 16: 128 x 16 >> 8 = 8, halved
  engine.NoteOn(108, 100);                // KeyLevelCurve[28] = 255: 127, halved
  engine.NoteOn(23, 100);                 // below 24: no scaling
  EXPECT_EQ(TotalLevel(engine, 0, 1), 4);
  EXPECT_EQ(TotalLevel(engine, 1, 1), 63);
  EXPECT_EQ(TotalLevel(engine, 2, 1), 0);

  // Breath EG bias: silent without breath, full with it.
  SetOp(engine, 1, kOpLevelScaling, 0);
  SetOp(engine, 1, kOpEgBiasSensitivity, 7);
  SetCommon(engine, kBreathEgBias, 99);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 127);
  engine.SetBreath(1.0);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 0);
}

TEST(SingleEngineNotesTest, VolumeIsHeardAsTwelveDecibelsPerSixteenSteps) {
  SingleEngine loud;
  SingleEngine soft;
  for (SingleEngine* e : {&loud, &soft}) {
    SetCommon(*e, kFootVolume, 0);
    e->NoteOn(69, 100);
  }
  soft.SetVolume(63.0 / 127.0);  // total level 16: 12 dB down
  RenderLeft(loud, 1000);
  RenderLeft(soft, 1000);
  const double ratio = Peak(RenderLeft(soft, 2000)) / Peak(RenderLeft(loud, 2000));
  EXPECT_NEAR(ratio, 0.25, 0.01);
}

TEST(SingleEngineNotesTest, FootVolumeAndOutputLevelChangesReachSoundingNotes) {
  SingleEngine engine;
  engine.NoteOn(60, 100);
  engine.SetFoot(0.0);  // foot volume 99 with the pedal up: silent
  EXPECT_EQ(TotalLevel(engine, 0, 1), 127);
  engine.SetFoot(1.0);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 0);
  SetOp(engine, 1, kOpOutputLevel, 79);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 20);
  SetCommon(engine, kAlgorithm, 7);  // four carriers: 16 more
  EXPECT_EQ(TotalLevel(engine, 0, 1), 36);
}

TEST(SingleEngineNotesTest, VoiceCountChangeKeepsVoiceAndControllers) {
  SingleEngine engine;
  SetOp(engine, 1, kOpOutputLevel, 79);
  SetCommon(engine, kLfoDelay, 40);
  SetCommon(engine, kAlgorithm, 4);
  engine.SetModWheel(0.5);
  engine.SetVolume(63.0 / 127.0);
  SetCommon(engine, kFootVolume, 0);
  engine.NoteOn(60, 100);
  engine.SetVoiceCount(32);
  EXPECT_EQ(engine.ChipCount(), 4);
  EXPECT_EQ(engine.Voice().values[static_cast<std::size_t>(OperatorParamIndex(1, kOpOutputLevel))], 79);
  EXPECT_EQ(engine.LfoDelay().DelaySetting(), 40);
  EXPECT_EQ(engine.Slot(0).note, -1);  // the chips were reset
  // Every chip carries the voice; the kept volume shapes the new notes.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(engine.Chip(c).Shadow(0x20), 0x84) << c;
  engine.NoteOn(60, 100);
  EXPECT_EQ(TotalLevel(engine, 0, 1), 20 + 8 + 16);  // output 79, algorithm 4 offset 8, volume 63
  engine.SetVoiceCount(30);                            // still four chips: nothing happens
  EXPECT_EQ(engine.Slot(0).note, 60);
  engine.SetVoiceCount(1);
  EXPECT_EQ(engine.ChipCount(), 1);
  engine.SetVoiceCount(-5);
  EXPECT_EQ(engine.ChipCount(), 1);
}

TEST(SingleEngineNotesTest, OperatorSwitchesReachKeyedNotes) {
  SingleEngine engine;
  engine.NoteOn(69, 100);
  RenderLeft(engine, 500);
  EXPECT_GT(Peak(RenderLeft(engine, 1000)), 0.2);
  SetOp(engine, 1, kOpEnable, 0);  // OP1 keyed off
  RenderLeft(engine, 3000);
  EXPECT_LT(Peak(RenderLeft(engine, 1000)), 0.01);
  SetOp(engine, 1, kOpEnable, 1);  // and on again
  RenderLeft(engine, 500);
  EXPECT_GT(Peak(RenderLeft(engine, 1000)), 0.2);
}

}  // namespace
}  // namespace tarn
