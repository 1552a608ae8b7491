// Which LFO each part hears: the two chip LFOs of the first two active
// parts, a part's own LFO, the fixed vibrato.
#include <gtest/gtest.h>

#include <vector>

#include "patch/PerformanceEdit.h"
#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

TEST(PerformanceLfoTest, SharedLfosFollowTheFirstTwoActiveParts) {
  Performance perf = MakePerformance({2, 0, 2, 2});
  perf.common.parts[0].lfoSelect = 1;
  perf.common.parts[2].lfoSelect = 1;
  perf.common.parts[3].lfoSelect = 2;
  SetPartCommon(perf, 0, kLfoSpeed, 30);
  SetPartCommon(perf, 2, kLfoSpeed, 70);
  SetPartCommon(perf, 2, kLfoWave, 1);
  auto engine = LoadedEngine(perf);
  EXPECT_EQ(engine->LfoSourcePart(0), 0);
  EXPECT_EQ(engine->LfoSourcePart(1), 2);
  EXPECT_EQ(engine->SharedLfoOfPart(0), 0);
  EXPECT_EQ(engine->SharedLfoOfPart(2), 0);
  EXPECT_EQ(engine->SharedLfoOfPart(3), 1);
  EXPECT_EQ(engine->SharedLfoOfPart(1), -1);  // no notes
  // The chips' LFO 2 takes part 2's speed and wave.
  EXPECT_EQ(engine->Chip(0).Shadow(0x18), 200);  // speed 30
  EXPECT_EQ(engine->Chip(0).Shadow(0x16), 239);  // speed 70
  EXPECT_EQ(engine->Chip(0).Shadow(0x1B) & 0x0F, 1 << 2);

  // With only one active part, select 2 has no LFO.
  Performance single = MakePerformance({4});
  single.common.parts[0].lfoSelect = 2;
  auto lone = LoadedEngine(single);
  EXPECT_EQ(lone->LfoSourcePart(1), -1);
  EXPECT_EQ(lone->SharedLfoOfPart(0), -1);
}

TEST(PerformanceLfoTest, OwnLfosBeyondTheFirstTwoRunInSoftware) {
  Performance perf = MakePerformance({2, 2, 2});
  perf.lfoOwn = {true, true, true, false, false, false, false, false};
  for (int p = 0; p < 3; ++p) {
    SetPartCommon(perf, p, kLfoSpeed, 90);
    SetPartCommon(perf, p, kLfoPitchModDepth, 99);
    SetPartCommon(perf, p, kPitchModSensitivity, 7);
  }
  auto engine = LoadedEngine(perf);
  EXPECT_EQ(engine->SharedLfoOfPart(0), 0);
  EXPECT_EQ(engine->SharedLfoOfPart(1), 1);
  EXPECT_EQ(engine->SharedLfoOfPart(2), -1);
  EXPECT_FALSE(engine->UsesOwnLfo(1));
  EXPECT_TRUE(engine->UsesOwnLfo(2));
  // Part 2's slots follow no chip LFO; its own LFO moves its pitch instead.
  EXPECT_EQ(engine->Chip(0).Shadow(0x38 + 4), 0x84);
  engine->NoteOn(2, 69, 100);
  int lowest = 0;
  int highest = 0;
  for (int i = 0; i < 200; ++i) {
    RenderMono(*engine, 64);
    lowest = std::min(lowest, engine->OwnLfoPitch(2));
    highest = std::max(highest, engine->OwnLfoPitch(2));
  }
  EXPECT_LT(lowest, -100);
  EXPECT_GT(highest, 100);
  EXPECT_EQ(engine->OwnLfoPitch(0), 0);
}

TEST(PerformanceLfoTest, OwnLfoPitchesEveryVoiceOfItsPart) {
  // Each note restarts the part's own LFO (key sync) and pitches the part's
  // voices again; between notes the LFO moves them. Every voice's key code
  // is the one its pitch and the LFO's offset give at every look.
  Performance perf = MakePerformance({2, 2, 4});
  perf.lfoOwn = {true, true, true, false, false, false, false, false};
  SetPartCommon(perf, 2, kLfoSpeed, 90);
  SetPartCommon(perf, 2, kLfoSync, 1);
  SetPartCommon(perf, 2, kLfoPitchModDepth, 99);
  SetPartCommon(perf, 2, kPitchModSensitivity, 7);
  auto engine = LoadedEngine(perf);
  ASSERT_TRUE(engine->UsesOwnLfo(2));
  int looks = 0;
  int offsetsSeen = 0;
  int lastOffset = 0;
  const auto expectKeyCodes = [&] {
    const PartState& part = engine->Part(2);
    const int offset = engine->OwnLfoPitch(2) + engine->VibratoPitch(2);
    if (offset != lastOffset) ++offsetsSeen;
    lastOffset = offset;
    for (int s = 0; s < 8; ++s) {
      const VoiceSlot& slot = engine->Slot(s);
      if (!slot.started || slot.note < 0) continue;
      const KeyCode expected = PitchToKeyCode(
          ComputeNotePitch(part.voice, slot.currentPitch, 0.0, part.pitchBend, part.breath, 0, 7) + offset / 64.0);
      ASSERT_EQ(engine->Chip(0).Shadow(static_cast<uint8_t>(0x28 + s)), expected.code) << "slot " << s;
      ASSERT_EQ(engine->Chip(0).Shadow(static_cast<uint8_t>(0x30 + s)) >> 2, expected.fraction) << "slot " << s;
      ++looks;
    }
  };
  for (int i = 0; i < 40; ++i) {
    engine->NoteOn(2, 48 + (i * 7) % 24, 100);
    expectKeyCodes();
    for (int k = 0; k < 1 + i % 5; ++k) {
      RenderMono(*engine, 17);
      expectKeyCodes();
    }
    if (i % 3 == 0) engine->NoteOff(2, 48 + (i * 7) % 24);
  }
  EXPECT_GT(looks, 300);
  EXPECT_GT(offsetsSeen, 20);  // the LFO did move the pitches
}

TEST(PerformanceLfoTest, OwnLfoRestartReachesTheLevelsOfThePartsOtherVoices) {
  // A note restarts the part's own LFO: its other voice, on the same key at
  // the same velocity, takes the restarted amplitude with the new one.
  Performance perf = MakePerformance({2, 2, 2});
  perf.lfoOwn = {true, true, true, false, false, false, false, false};
  SetPartCommon(perf, 2, kLfoSpeed, 90);
  SetPartCommon(perf, 2, kLfoSync, 1);
  SetPartCommon(perf, 2, kLfoAmpModDepth, 99);
  SetPartCommon(perf, 2, kAmpModSensitivity, 3);
  SetPartOp(perf, 2, 1, kOpAmEnable, 1);
  auto engine = LoadedEngine(perf);
  ASSERT_TRUE(engine->UsesOwnLfo(2));
  const auto slotsOfPart = [&] {
    std::vector<int> slots;
    for (int s = 0; s < 8; ++s) {
      const bool ofPart = engine->Allotment().slotOwner[static_cast<std::size_t>(s)] == 2;
      if (ofPart && engine->Slot(s).started) slots.push_back(s);
    }
    return slots;
  };
  int ampsSeen = 0;
  int lastAmp = engine->OwnLfoAmp(2);
  for (int i = 0; i < 30; ++i) {
    engine->NoteOn(2, 60, 100);
    const std::vector<int> slots = slotsOfPart();
    if (slots.size() == 2) {
      EXPECT_EQ(PerfTotalLevel(*engine, slots[0], 1), PerfTotalLevel(*engine, slots[1], 1)) << "note " << i;
    }
    for (int k = 0; k < 1 + i % 4; ++k) {
      RenderMono(*engine, 97);
      if (engine->OwnLfoAmp(2) != lastAmp) ++ampsSeen;
      lastAmp = engine->OwnLfoAmp(2);
    }
  }
  EXPECT_GT(ampsSeen, 10);  // the LFO did move the levels between the notes
}

TEST(PerformanceLfoTest, OwnLfoFollowsControllersAndVoiceBetweenItsSteps) {
  // After every piece a part's own LFO moves its voices by what its
  // position, the controllers and the voice give, also where the LFO has not
  // stepped: an engine changed mid-way then holds the offsets of one changed
  // before the note.
  struct Case {
    const char* what;
    void (*change)(PerformanceEngine& engine);
  };
  const Case cases[] = {
      {"mod wheel", [](PerformanceEngine& engine) { engine.SetModWheel(2, 127); }},
      {"foot", [](PerformanceEngine& engine) { engine.SetFoot(2, 0); }},
      {"foot range edit",
       [](PerformanceEngine& engine) { engine.SetPartVoiceParam(2, CommonParamIndex(kFootPitch), 20); }},
  };
  Performance perf = MakePerformance({2, 2, 2});
  perf.lfoOwn = {true, true, true, false, false, false, false, false};
  SetPartCommon(perf, 2, kLfoSpeed, 40);
  SetPartCommon(perf, 2, kLfoPitchModDepth, 30);
  SetPartCommon(perf, 2, kLfoAmpModDepth, 30);
  SetPartCommon(perf, 2, kPitchModSensitivity, 7);
  SetPartCommon(perf, 2, kAmpModSensitivity, 3);
  SetPartCommon(perf, 2, kModWheelPitch, 99);
  SetPartCommon(perf, 2, kModWheelAmplitude, 99);
  SetPartCommon(perf, 2, kFootPitch, 99);
  SetPartOp(perf, 2, 1, kOpAmEnable, 1);
  for (const Case& c : cases) {
    auto changed = LoadedEngine(perf);
    auto before = LoadedEngine(perf);
    ASSERT_TRUE(changed->UsesOwnLfo(2));
    c.change(*before);
    changed->NoteOn(2, 60, 100);
    before->NoteOn(2, 60, 100);
    RenderMono(*changed, 3000);
    RenderMono(*before, 3000);
    const int pitchBefore = changed->OwnLfoPitch(2);
    const int ampBefore = changed->OwnLfoAmp(2);
    c.change(*changed);
    RenderMono(*changed, 1);
    RenderMono(*before, 1);
    EXPECT_TRUE(changed->OwnLfoPitch(2) != pitchBefore || changed->OwnLfoAmp(2) != ampBefore) << c.what;
    EXPECT_EQ(changed->OwnLfoPitch(2), before->OwnLfoPitch(2)) << c.what;
    EXPECT_EQ(changed->OwnLfoAmp(2), before->OwnLfoAmp(2)) << c.what;
  }
}

TEST(PerformanceLfoTest, OwnLfoChoiceBetweenRendersSwitchesBetweenOwnLfoAndVibrato) {
  // Part 2, the third with notes, may run its own LFO; without it, the
  // vibrato (with its delay) moves its pitch.
  Performance perf = MakePerformance({2, 2, 2});
  perf.common.parts[2].lfoSelect = 3;
  perf.lfoOwn[2] = true;
  SetPartCommon(perf, 2, kLfoSpeed, 90);
  SetPartCommon(perf, 2, kLfoPitchModDepth, 99);
  SetPartCommon(perf, 2, kPitchModSensitivity, 7);
  SetPartCommon(perf, 2, kLfoDelay, 15);
  auto engine = LoadedEngine(perf);
  struct Swing {
    int ownLow = 0, ownHigh = 0, vibratoLow = 0, vibratoHigh = 0;
  };
  const auto renderSwing = [&] {
    Swing swing;
    for (int i = 0; i < 300; ++i) {
      RenderMono(*engine, 64);
      swing.ownLow = std::min(swing.ownLow, engine->OwnLfoPitch(2));
      swing.ownHigh = std::max(swing.ownHigh, engine->OwnLfoPitch(2));
      swing.vibratoLow = std::min(swing.vibratoLow, engine->VibratoPitch(2));
      swing.vibratoHigh = std::max(swing.vibratoHigh, engine->VibratoPitch(2));
    }
    return swing;
  };
  const auto chooseOwnLfo = [&](bool own) {
    perf.lfoOwn[2] = own;
    ASSERT_TRUE(engine->ApplyEditStep(static_cast<int>(PerformanceEditKind::OwnLfo), 2, -1, own ? 1 : 0, nullptr, perf));
    engine->NoteOn(2, 69, 100);  // starts the LFO delay again
  };
  engine->NoteOn(2, 69, 100);
  const Swing own = renderSwing();
  EXPECT_LT(own.ownLow, -100);
  EXPECT_GT(own.ownHigh, 100);
  EXPECT_EQ(own.vibratoLow, 0);
  EXPECT_EQ(own.vibratoHigh, 0);

  chooseOwnLfo(false);
  const Swing vibrato = renderSwing();
  EXPECT_EQ(vibrato.ownLow, 0);
  EXPECT_EQ(vibrato.ownHigh, 0);
  // Held at 0 until the vibrato's delay has run.
  EXPECT_LT(vibrato.vibratoLow, 0);
  EXPECT_GT(vibrato.vibratoHigh, 0);

  chooseOwnLfo(true);
  const Swing again = renderSwing();
  EXPECT_LT(again.ownLow, -100);
  EXPECT_GT(again.ownHigh, 100);
}

TEST(PerformanceLfoTest, InitPerformancesGiveEveryPartItsOwnLfo) {
  // Every part of the Init Performances has an LFO of its own: the first two
  // sounding parts drive the chip LFOs, the others run theirs in software.
  struct Case {
    int row;
    std::array<int, 8> shared;
    std::array<bool, 8> own;
  };
  const Case cases[] = {
      {0, {0, 1, -1, -1, -1, -1, -1, -1}, {}},                                        // DUAL
      {1, {0, 1, -1, -1, -1, -1, -1, -1}, {false, false, true, true, true, true, true, true}},  // MONO8
      {2, {0, 1, -1, -1, -1, -1, -1, -1}, {false, false, true, true, false, false, false, false}},  // POLY4
      {3, {0, -1, -1, -1, -1, -1, -1, -1}, {}},                                       // SINGLE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto engine = LoadedEngine(InitPerformance(c.row));
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(engine->SharedLfoOfPart(p), c.shared[static_cast<std::size_t>(p)]) << p;
      EXPECT_EQ(engine->UsesOwnLfo(p), c.own[static_cast<std::size_t>(p)]) << p;
      EXPECT_FALSE(engine->UsesVibratoLfo(p)) << p;
    }
  }
}

TEST(PerformanceLfoTest, SharedLfoDepthsReachEveryChip) {
  // A chip LFO's depths live on every chip, sounding or not: each change of
  // them reaches all four, and the notes between the changes (each of which
  // works the depths out again) leave what the chips hold.
  Performance perf = MakePerformance({8, 8, 8, 8});
  perf.common.parts[0].lfoSelect = 1;
  SetPartCommon(perf, 0, kModWheelPitch, 99);
  SetPartCommon(perf, 0, kModWheelAmplitude, 99);
  auto engine = LoadedEngine(perf, 4);
  ASSERT_EQ(engine->SharedLfoOfPart(0), 0);
  const auto depthsOnEveryChip = [&](uint8_t am, uint8_t pm) {
    for (int c = 0; c < engine->ChipCount(); ++c) {
      if (!engine->Chip(c).Holds(0x19, am) || !engine->Chip(c).Holds(0x19, static_cast<uint8_t>(pm | 0x80))) {
        return false;
      }
    }
    return true;
  };
  struct Step {
    const char* what;
    int wheel;  // -1: none
    int notes;  // note-ons of part 0 before the look
    uint8_t am, pm;
  };
  const Step steps[] = {
      {"loaded", -1, 0, 0, 0},
      {"wheel up", 127, 0, 115, 126},
      {"notes", -1, 6, 115, 126},
      {"wheel down while notes sound", 0, 0, 0, 0},
      {"more notes", -1, 3, 0, 0},
      {"wheel up again", 127, 2, 115, 126},
  };
  int note = 48;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.wheel >= 0) engine->SetModWheel(0, step.wheel);
    for (int i = 0; i < step.notes; ++i) {
      engine->NoteOn(0, note++, 100);
      RenderMono(*engine, 3);
    }
    RenderMono(*engine, 64);
    EXPECT_TRUE(depthsOnEveryChip(step.am, step.pm));
  }
}

TEST(PerformanceLfoTest, SharedLfoDepthsFollowTheirDelayRamp) {
  // A note restarts the chip LFO's delay: its depths start again from 0 and
  // grow by steps to those of a part without the delay.
  Performance perf = MakePerformance({8});
  perf.common.parts[0].lfoSelect = 1;
  SetPartCommon(perf, 0, kLfoPitchModDepth, 80);
  SetPartCommon(perf, 0, kLfoAmpModDepth, 60);
  Performance undelayed = perf;
  SetPartCommon(perf, 0, kLfoDelay, 40);
  auto engine = LoadedEngine(perf);
  auto reference = LoadedEngine(undelayed);
  ASSERT_EQ(engine->SharedLfoOfPart(0), 0);
  const auto depths = [](const PerformanceEngine& e) {
    for (int am = 0; am < 128; ++am) {
      for (int pm = 0; pm < 128; ++pm) {
        if (e.Chip(0).Holds(0x19, static_cast<uint8_t>(am)) && e.Chip(0).Holds(0x19, static_cast<uint8_t>(pm | 0x80))) {
          return am << 8 | pm;
        }
      }
    }
    return -1;
  };
  reference->NoteOn(0, 60, 100);
  const int full = depths(*reference);
  ASSERT_GT(full & 0x7F, 0);
  ASSERT_GT(full >> 8, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    engine->NoteOn(0, 60 + round, 100);
    EXPECT_EQ(depths(*engine), 0);
    int last = 0;
    int seen = 0;
    for (int i = 0; i < 2000 && last != full; ++i) {
      RenderMono(*engine, 97);
      if (depths(*engine) != last) ++seen;
      last = depths(*engine);
    }
    EXPECT_EQ(last, full);
    EXPECT_GT(seen, 3);  // the ramp went up by steps
  }
}

TEST(PerformanceLfoTest, VibratoStepsFromTheSpeedTable) {
  const std::pair<int, int> steps[] = {{0, 1}, {1, 2}, {50, 9017}, {95, 33738}, {96, 34903}, {97, 36062}, {99, 36062}};
  for (const auto& [speed, step] : steps) {
    Performance perf = MakePerformance({4});
    perf.common.parts[0].lfoSelect = 3;
    SetPartCommon(perf, 0, kLfoSpeed, speed);
    auto engine = LoadedEngine(perf);
    EXPECT_EQ(engine->Vibrato(0).step, step) << speed;
    EXPECT_EQ(engine->Vibrato(0).phase, static_cast<uint16_t>(0x3FFF - step)) << speed;
  }
}

TEST(PerformanceLfoTest, VibratoMovesThePitchOnlyWithADepth) {
  Performance perf = MakePerformance({4, 4});
  perf.common.parts[0].lfoSelect = 3;
  perf.common.parts[1].lfoSelect = 3;
  SetPartCommon(perf, 0, kLfoSpeed, 60);
  SetPartCommon(perf, 1, kLfoSpeed, 60);
  SetPartCommon(perf, 0, kLfoPitchModDepth, 99);
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 69, 100);
  engine->NoteOn(1, 69, 100);
  int lowest = 0;
  int highest = 0;
  for (int i = 0; i < 300; ++i) {
    RenderMono(*engine, 64);
    lowest = std::min(lowest, engine->VibratoPitch(0));
    highest = std::max(highest, engine->VibratoPitch(0));
    EXPECT_EQ(engine->VibratoPitch(1), 0);  // its phase runs, but no depth
  }
  // The full depth swings the triangle over about +-64/64 semitone.
  EXPECT_LE(lowest, -56);
  EXPECT_GE(highest, 56);
  EXPECT_NE(engine->Vibrato(1).phase, static_cast<uint16_t>(0x3FFF - engine->Vibrato(1).step));
}

// A key restarts a part's triangle LFO (vibrato, or the pan effect's) when
// its voice synchronises the LFO; a change between two notes reaches the
// second note's restart.
TEST(PerformanceLfoTest, KeySyncOfTheTriangleLfoFollowsChangesBetweenNotes) {
  struct Case {
    const char* what;
    int lfoSelect;  // of part 0, with sync on
    void (*change)(PerformanceEngine& engine);
    bool restarted;
  };
  const Case cases[] = {
      {"nothing", 3, [](PerformanceEngine&) {}, true},
      {"sync turned off",
       3,
       [](PerformanceEngine& engine) { engine.SetPartVoiceParam(0, CommonParamIndex(kLfoSync), 0); },
       false},
      {"vibrato left for no LFO",
       3,
       [](PerformanceEngine& engine) {
         engine.ApplyEditStep(static_cast<int>(PerformanceEditKind::LfoSelect), 0, -1, 0, nullptr, Performance{});
       },
       false},
      {"own LFO chosen",
       3,
       [](PerformanceEngine& engine) {
         engine.ApplyEditStep(static_cast<int>(PerformanceEditKind::OwnLfo), 0, -1, 1, nullptr, Performance{});
       },
       false},
      {"pan effect chosen",
       0,
       [](PerformanceEngine& engine) {
         PerformanceCommon common = engine.Common();
         common.effectSelect = 2;
         engine.ApplyCommon(common, false);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Performance perf = MakePerformance({4});
    perf.common.parts[0].lfoSelect = static_cast<uint8_t>(c.lfoSelect);
    SetPartCommon(perf, 0, kLfoSpeed, 60);
    SetPartCommon(perf, 0, kLfoSync, 1);
    auto engine = LoadedEngine(perf);
    engine->NoteOn(0, 60, 100);
    RenderMono(*engine, 1000);
    c.change(*engine);
    RenderMono(*engine, 1000);
    const uint16_t start = static_cast<uint16_t>(0x3FFF - engine->Vibrato(0).step);
    ASSERT_NE(engine->Vibrato(0).phase, start);
    engine->NoteOn(0, 64, 100);
    EXPECT_EQ(engine->Vibrato(0).phase == start, c.restarted);
  }
}

TEST(PerformanceLfoTest, TrianglePitchOffset) {
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0x0000, 255), -64);   // t = -128
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0x4000, 255), 0);     // t = 0
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0x7FFF, 255), 63);    // t = 127
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0x8000, 255), 63);    // falling from 127
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0xFFFF, 255), -64);
  EXPECT_EQ(PerformanceEngine::TrianglePitchOffset(0x4000, 0), 0);
}

}  // namespace
}  // namespace tarn
