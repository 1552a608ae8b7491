// Routing notes and controllers to parts: channels, omni, multi-timbral off,
// wrapping key ranges, receive selectors, alternate assign mode, mono lists
// and the sustain pedal.
#include <gtest/gtest.h>

#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

struct NoteRouteCase {
  const char* what;
  bool multiTimbral;
  int receive0, low0, high0;  // part 0
  int receive1, low1, high1;  // part 1
  int channel, note;
  uint8_t parts;
};

TEST(PerformanceRoutingTest, NotesReachThePartsOfTheirChannelAndRange) {
  const NoteRouteCase cases[] = {
      {"own channels", true, 0, 0, 127, 1, 0, 127, 1, 60, 0x02},
      {"no part on the channel", true, 0, 0, 127, 1, 0, 127, 2, 60, 0x00},
      {"omni", true, 16, 0, 127, 1, 0, 127, 1, 60, 0x03},
      {"multi-timbral off", false, 0, 0, 127, 1, 0, 127, 9, 60, 0x03},
      {"split", true, 0, 60, 127, 0, 0, 59, 0, 59, 0x02},
      {"wrap above", true, 0, 100, 20, 5, 0, 127, 0, 100, 0x01},
      {"wrap below", true, 0, 100, 20, 5, 0, 127, 0, 20, 0x01},
      {"wrap gap", true, 0, 100, 20, 5, 0, 127, 0, 21, 0x00},
      {"wrap gap top", true, 0, 100, 20, 5, 0, 127, 0, 99, 0x00},
      {"channel 16 is no channel", false, 0, 0, 127, 1, 0, 127, 16, 60, 0x00},
  };
  for (const NoteRouteCase& c : cases) {
    SCOPED_TRACE(c.what);
    Performance perf = MakePerformance({4, 4});
    perf.multiTimbral = c.multiTimbral;
    perf.common.parts[0].receiveChannel = static_cast<uint8_t>(c.receive0);
    perf.common.parts[0].lowNote = static_cast<uint8_t>(c.low0);
    perf.common.parts[0].highNote = static_cast<uint8_t>(c.high0);
    perf.common.parts[1].receiveChannel = static_cast<uint8_t>(c.receive1);
    perf.common.parts[1].lowNote = static_cast<uint8_t>(c.low1);
    perf.common.parts[1].highNote = static_cast<uint8_t>(c.high1);
    auto engine = LoadedEngine(perf);
    EXPECT_EQ(engine->NoteOn(c.channel, c.note, 100), c.parts);
  }
}

struct ControllerCase {
  const char* what;
  bool multiTimbral;
  int selector;
  int channel;
  std::array<bool, 3> reached;  // parts 0 (channel 0), 1 (channel 1), 2 (omni)
};

TEST(PerformanceRoutingTest, ControllersFollowTheReceiveSelector) {
  const ControllerCase cases[] = {
      {"selector 0 takes nothing", true, 0, 0, {false, false, false}},
      {"selector 1: own channel", true, 1, 1, {false, true, true}},
      {"selector 5 adds channel 4", true, 5, 3, {true, true, true}},
      {"selector 5 on another channel", true, 5, 2, {false, false, true}},
      {"multi-timbral off: every part", false, 1, 9, {true, true, true}},
      {"multi-timbral off, selector 0", false, 0, 9, {false, false, false}},
  };
  for (const ControllerCase& c : cases) {
    SCOPED_TRACE(c.what);
    Performance perf = MakePerformance({2, 2, 2});
    perf.common.parts[2].receiveChannel = kOmniReceiveChannel;
    perf.multiTimbral = c.multiTimbral;
    perf.controlChangeReceive = c.selector;
    perf.pitchBendReceive = c.selector;
    auto engine = LoadedEngine(perf);
    EXPECT_TRUE(engine->HandleMidi(static_cast<uint8_t>(0xB0 | c.channel), 1, 127));
    EXPECT_TRUE(engine->HandleMidi(static_cast<uint8_t>(0xE0 | c.channel), 0, 127));
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(engine->Part(p).modWheel == 1.0, c.reached[static_cast<std::size_t>(p)]) << p;
      EXPECT_EQ(engine->Part(p).pitchBend == 63.0 / 64.0, c.reached[static_cast<std::size_t>(p)]) << p;
    }
  }
}

TEST(PerformanceRoutingTest, MessagesAndTheirValues) {
  auto engine = LoadedEngine(MakePerformance({4}));
  // Pitch bend counts the most significant byte only.
  engine->HandleMidi(0xE0, 0x7F, 0x40);
  EXPECT_EQ(engine->Part(0).pitchBend, 0.0);
  engine->HandleMidi(0xE0, 0x00, 0x00);
  EXPECT_EQ(engine->Part(0).pitchBend, -1.0);
  // Controller 10: 0..42 output I, 43..85 both, 86..127 output II.
  const std::pair<int, int> assigns[] = {{42, 1}, {43, 3}, {85, 3}, {86, 2}, {0, 1}, {127, 2}};
  for (const auto& [value, assign] : assigns) {
    engine->HandleMidi(0xB0, 10, static_cast<uint8_t>(value));
    EXPECT_EQ(engine->OutputAssign(0), assign) << value;
  }
  EXPECT_EQ(engine->Chip(0).LeftGain(0), 0.0f);  // output II: right only
  EXPECT_EQ(engine->Chip(0).RightGain(0), 1.0f);
  // Refused and ignored messages.
  EXPECT_FALSE(engine->HandleMidi(0xF0, 0, 0));
  EXPECT_FALSE(engine->HandleMidi(0x90, 128, 1));
  EXPECT_FALSE(engine->HandleMidi(0xC0, 3, 0));
  EXPECT_FALSE(engine->HandleMidi(0xB0, 11, 3));
  EXPECT_TRUE(engine->HandleMidi(0xB0, 5, 3));
}

TEST(PerformanceRoutingTest, VolumeControllerReplacesThePartVolumeUntilTheNextLoad) {
  Performance perf = MakePerformance({4});
  perf.common.parts[0].volume = 99;
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 69, 100);
  const int loud = PerfTotalLevel(*engine, 0, 1);
  engine->HandleMidi(0xB0, 7, 40);
  EXPECT_EQ(engine->Part(0).volume, -1);
  EXPECT_GT(PerfTotalLevel(*engine, 0, 1), loud);
  engine->Reset();
  ASSERT_TRUE(engine->Configure(perf));
  EXPECT_EQ(engine->Part(0).volume, 99);
  engine->NoteOn(0, 69, 100);
  EXPECT_EQ(PerfTotalLevel(*engine, 0, 1), loud);
}

// A note-on sets only the levels of the voices it starts while nothing else
// happened since the last one; after a change that leaves other parts'
// sounding voices at other levels, the next note of any part brings theirs
// back too.
TEST(PerformanceRoutingTest, NoteOnRestoresTheLevelsOfOtherPartsAfterAChange) {
  struct Case {
    const char* what;
    void (*change)(PerformanceEngine&);
  };
  const Case cases[] = {
      {"part table applied again", [](PerformanceEngine& e) { e.ApplyCommon(e.Common(), false); }},
      {"nothing", [](PerformanceEngine&) {}},
      {"second part's volume", [](PerformanceEngine& e) { e.HandleMidi(0xB1, 7, 30); }},
      {"first part's voice given again", [](PerformanceEngine& e) { e.SetPartVoice(0, 0, e.Part(0).voice); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = LoadedEngine(MakePerformance({1, 1}));
    engine->NoteOn(0, 69, 100);
    engine->NoteOn(1, 60, 100);
    const int loud = PerfTotalLevel(*engine, 0, 1);
    ASSERT_LT(loud, 127);
    RenderStereo(*engine, 256);
    c.change(*engine);
    engine->NoteOn(1, 64, 90);
    EXPECT_EQ(PerfTotalLevel(*engine, 0, 1), loud);
  }
}

// An edit of a part's voice reaches the levels of its sounding voices, at
// once and at the next note of another part.
TEST(PerformanceRoutingTest, VoiceEditReachesTheLevelsOfSoundingVoices) {
  auto engine = LoadedEngine(MakePerformance({1, 1}));
  engine->NoteOn(0, 69, 100);
  const int loud = PerfTotalLevel(*engine, 0, 1);
  RenderStereo(*engine, 256);
  ASSERT_TRUE(engine->SetPartVoiceParam(0, OperatorParamIndex(1, kOpOutputLevel), 60));
  const int quieter = PerfTotalLevel(*engine, 0, 1);
  EXPECT_GT(quieter, loud);
  engine->NoteOn(1, 60, 100);
  EXPECT_EQ(PerfTotalLevel(*engine, 0, 1), quieter);
}

// The total levels of the voice of part that holds note (OP1..OP4, a byte each).
int SoundingLevels(const PerformanceEngine& engine, int part, int note) {
  const int s = KeyedSlotOfPart(engine, part, note);
  if (s < 0) return -1;
  return PerfTotalLevel(engine, s, 1) << 24 | PerfTotalLevel(engine, s, 2) << 16 | PerfTotalLevel(engine, s, 3) << 8 |
         PerfTotalLevel(engine, s, 4);
}

// Parts 2 and 3 take the same notes with equal voices, each on its own LFO
// (parts 0 and 1 drive the chip LFOs and take none); one input sets part 3
// apart, before the notes or between them. Its voice gets the levels of a
// reference set apart alike from the start.
TEST(PerformanceRoutingTest, PartsTakingOneNoteKeepTheirOwnLevels) {
  struct Case {
    const char* what;
    void (*differ)(Performance& perf, int part);
    void (*between)(PerformanceEngine& engine);
  };
  const Case cases[] = {
      {"output level", [](Performance& perf, int part) { SetPartOp(perf, part, 1, kOpOutputLevel, 70); }, nullptr},
      {"part volume",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].volume = 50; }, nullptr},
      {"note shift",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].noteShift = 24 + 12; },
       nullptr},
      {"volume controller",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].receiveChannel = 16; },
       [](PerformanceEngine& engine) { engine.HandleMidi(0xB1, 7, 30); }},
      {"own LFO amplitude",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].receiveChannel = 16; },
       [](PerformanceEngine& engine) { engine.SetModWheel(1, 127); }},
      {"voice edit", nullptr,
       [](PerformanceEngine& engine) { engine.SetPartVoiceParam(3, OperatorParamIndex(1, kOpOutputLevel), 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Performance mixed = MakePerformance({2, 2, 2, 2});
    mixed.lfoOwn = {true, true, true, true, false, false, false, false};
    mixed.common.parts[0].receiveChannel = 5;
    mixed.common.parts[1].receiveChannel = 5;
    mixed.common.parts[3].receiveChannel = 2;
    for (const int part : {2, 3}) {
      SetPartOp(mixed, part, 1, kOpLevelScaling, 99);
      SetPartOp(mixed, part, 1, kOpAmEnable, 1);
      SetPartCommon(mixed, part, kLfoSync, 0);
      SetPartCommon(mixed, part, kLfoSpeed, 60);
      SetPartCommon(mixed, part, kLfoAmpModDepth, 30);
      SetPartCommon(mixed, part, kAmpModSensitivity, 3);
      SetPartCommon(mixed, part, kModWheelAmplitude, 99);
    }
    Performance alike = mixed;
    if (c.differ != nullptr) {
      c.differ(mixed, 3);
      c.differ(alike, 2);
      c.differ(alike, 3);
    }
    auto engine = LoadedEngine(mixed);
    auto reference = LoadedEngine(alike);
    // Both LFOs away from their start, where the amplitude is 0.
    RenderMono(*engine, 3000);
    RenderMono(*reference, 3000);
    // The note after a change sets every voice's levels, the next one only
    // those of the voices it starts.
    engine->NoteOn(2, 60, 100);
    if (c.between != nullptr) c.between(*engine);
    engine->NoteOn(2, 72, 100);
    engine->NoteOn(2, 65, 100);
    if (c.between != nullptr) c.between(*reference);
    for (const int note : {60, 72, 65}) reference->NoteOn(2, note, 100);
    ASSERT_TRUE(engine->UsesOwnLfo(3));
    for (const int note : {72, 65}) {
      SCOPED_TRACE(note);
      EXPECT_EQ(SoundingLevels(*engine, 3, note), SoundingLevels(*reference, 3, note));
      if (c.differ != nullptr) {
        EXPECT_EQ(SoundingLevels(*engine, 3, note), SoundingLevels(*reference, 2, note));
      }
      EXPECT_NE(SoundingLevels(*engine, 2, note), SoundingLevels(*engine, 3, note));
    }
  }
}

TEST(PerformanceRoutingTest, AlternateModeVisitsTheAllottedSlotsInTurn) {
  Performance perf = MakePerformance({2, 2});
  perf.common.assignMode = 1;
  perf.common.parts[0].lowNote = 40;
  auto engine = LoadedEngine(perf);
  const uint8_t expected[] = {0x01, 0x01, 0x02, 0x02, 0x01, 0x01};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(engine->NoteOn(0, 50 + i, 100), expected[i]) << i;
  // Part 0's channel and range filter every note.
  EXPECT_EQ(engine->NoteOn(1, 60, 100), 0);
  EXPECT_EQ(engine->NoteOn(0, 30, 100), 0);
  EXPECT_EQ(engine->AlternateNext(), 2);
  // Controllers reach every part with slots, whatever the channel.
  engine->HandleMidi(0xB9, 1, 127);
  EXPECT_EQ(engine->Part(0).modWheel, 1.0);
  EXPECT_EQ(engine->Part(1).modWheel, 1.0);
  EXPECT_EQ(engine->Part(2).modWheel, 0.0);
  // A note-off on part 0's channel releases the note on whichever part plays it.
  auto plays52 = [&] {
    for (int s = 0; s < 4; ++s) {
      if (engine->Slot(s).keyDown && engine->Slot(s).note == 52) return true;
    }
    return false;
  };
  EXPECT_TRUE(plays52());
  engine->HandleMidi(0x90, 52, 0);  // velocity 0: a note-off
  EXPECT_FALSE(plays52());
}

class PerformanceMonoPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Performance perf = MakePerformance({2});
    SetPartCommon(perf, 0, kPolyMono, 1);
    engine = LoadedEngine(perf);
  }
  int Sounding() const { return engine->Slot(0).note; }
  std::vector<int> List() const {
    const PartState& part = engine->Part(0);
    return {part.monoNotes.begin(), part.monoNotes.begin() + part.monoCount};
  }
  std::unique_ptr<PerformanceEngine> engine;
};

TEST_F(PerformanceMonoPartTest, HeldListSoundsItsLastEntry) {
  engine->NoteOn(0, 60, 90);
  EXPECT_EQ(Sounding(), 60);
  engine->NoteOn(0, 64, 30);
  EXPECT_EQ(Sounding(), 64);
  EXPECT_EQ(engine->Slot(0).velocity, 90);  // legato keeps the sounding velocity
  engine->NoteOn(0, 62, 100);
  EXPECT_EQ(Sounding(), 64);  // 62 goes below the top
  EXPECT_EQ(List(), (std::vector<int>{60, 62, 64}));
  engine->NoteOff(0, 64);
  EXPECT_EQ(Sounding(), 62);
  EXPECT_EQ(engine->Slot(0).velocity, 90);
  EXPECT_TRUE(engine->Slot(0).keyDown);
  engine->NoteOff(0, 60);
  EXPECT_EQ(Sounding(), 62);
  engine->NoteOff(0, 62);
  EXPECT_FALSE(engine->Slot(0).keyDown);
  EXPECT_EQ(Sounding(), -1);
}

TEST_F(PerformanceMonoPartTest, SixthKeyDropsTheFirstEntry) {
  for (const int key : {50, 52, 54, 56, 58}) engine->NoteOn(0, key, 100);
  engine->NoteOn(0, 55, 100);
  EXPECT_EQ(List(), (std::vector<int>{52, 54, 55, 56, 58}));
  engine->NoteOn(0, 40, 100);  // would sort before all five: not stored
  EXPECT_EQ(List(), (std::vector<int>{52, 54, 55, 56, 58}));
  EXPECT_EQ(Sounding(), 58);
}

TEST_F(PerformanceMonoPartTest, DescendingSecondKeyTurnsTheOrder) {
  engine->NoteOn(0, 60, 100);
  engine->NoteOn(0, 55, 100);
  EXPECT_EQ(Sounding(), 55);
  engine->NoteOn(0, 57, 100);
  EXPECT_EQ(List(), (std::vector<int>{60, 57, 55}));
  EXPECT_EQ(Sounding(), 55);
}

TEST(PerformanceRoutingTest, SustainPedalHoldsReleasedVoicesUntilItLifts) {
  auto engine = LoadedEngine(MakePerformance({4, 4}));
  engine->NoteOn(0, 60, 100);
  engine->NoteOn(1, 62, 100);
  RenderMono(*engine, 256);
  engine->HandleMidi(0xB0, 64, 127);  // part 0 only
  engine->NoteOff(0, 60);
  engine->NoteOff(1, 62);
  EXPECT_TRUE(engine->Slot(0).sustained);
  EXPECT_EQ(engine->Slot(0).note, 60);
  EXPECT_FALSE(engine->Slot(4).sustained);
  EXPECT_EQ(engine->Slot(4).note, -1);
  RenderMono(*engine, 4096);
  EXPECT_GT(Peak(RenderMono(*engine, 4096)), 0.1) << "the pedal holds part 0's note";
  engine->HandleMidi(0xB0, 64, 0);
  EXPECT_FALSE(engine->Slot(0).sustained);
  EXPECT_EQ(engine->Slot(0).note, -1);
  RenderMono(*engine, 4096);  // release rate 15: gone quickly
  EXPECT_LT(Peak(RenderMono(*engine, 4096)), 1e-3);
}

TEST(PerformanceRoutingTest, ChordKeysOfAMonoPartReleasedUnderThePedalLeaveWhenItLifts) {
  Performance perf = MakePerformance({2});
  SetPartCommon(perf, 0, kPolyMono, 1);
  perf.common.effectSelect = 3;
  perf.effectData.chordNotes[0] = {24, 31, kChordNoNote, kChordNoNote};  // C: key and fifth
  perf.effectData.chordNotes[2] = {24, kChordNoNote, kChordNoNote, kChordNoNote};
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 60, 100);
  RenderMono(*engine, 64);  // the strummed fifth
  EXPECT_EQ(engine->Part(0).monoCount, 2);
  EXPECT_EQ(engine->Slot(0).note, 67);
  engine->NoteOn(0, 62, 100);
  EXPECT_EQ(engine->Part(0).monoCount, 3);
  engine->HandleMidi(0xB0, 64, 127);
  engine->NoteOff(0, 60);
  // Both entries of key 60 are marked, still listed; the voice keeps playing.
  EXPECT_EQ(engine->Part(0).monoCount, 3);
  EXPECT_EQ(engine->Part(0).monoKeys[0], kReleasedUnderPedal);
  EXPECT_EQ(engine->Part(0).monoKeys[2], kReleasedUnderPedal);
  engine->HandleMidi(0xB0, 64, 0);
  EXPECT_EQ(engine->Part(0).monoCount, 1);
  EXPECT_EQ(engine->Part(0).monoNotes[0], 62);
  // Without the pedal the key's release removes its entries at once.
  engine->NoteOff(0, 62);
  EXPECT_EQ(engine->Part(0).monoCount, 0);
  EXPECT_FALSE(engine->Slot(0).keyDown);
}

TEST(PerformanceRoutingTest, AllNotesOffAndPortamentoSwitch) {
  Performance perf = MakePerformance({4});
  SetPartCommon(perf, 0, kPortamentoTime, 60);
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 48, 100);
  engine->NoteOn(0, 72, 100);  // glides from 48
  EXPECT_EQ(engine->Slot(1).currentPitch, 48.0);
  engine->HandleMidi(0xB0, 65, 0);  // switch off: jump to the target
  EXPECT_EQ(engine->Slot(1).currentPitch, 72.0);
  engine->HandleMidi(0xB0, 123, 0);
  EXPECT_EQ(StartedSlots(*engine), 0);
}

}  // namespace
}  // namespace tarn
