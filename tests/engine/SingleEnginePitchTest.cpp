// What a player hears of pitch: played notes, transpose, bend, master tune
// and portamento, measured from the rendered samples where it matters.
#include <gtest/gtest.h>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// Renders a settled stretch of the note and measures its frequency.
double PlayedFrequency(SingleEngine& engine) {
  RenderLeft(engine, 512);  // past the attack
  return MeasureFrequency(RenderLeft(engine, 11000));
}

TEST(SingleEnginePitchTest, PlayedNotesSoundAtTheirPitch) {
  // The chip's own tuning is within a few cents of equal temperament.
  for (int key : {33, 45, 57, 60, 64, 69, 76, 81, 93}) {
    SingleEngine engine;
    engine.NoteOn(key, 100);
    EXPECT_LT(std::abs(CentsOff(PlayedFrequency(engine), NoteFrequency(key))), 3.0) << key;
  }
}

TEST(SingleEnginePitchTest, TransposeBendAndMasterTuneMoveThePitch) {
  struct Case {
    const char* what;
    int transpose;
    double bend;
    double tuneCents;
    double semitonesUp;
  };
  const Case cases[] = {
      {"transpose +5", 29, 0.0, 0.0, 5.0},
      {"transpose -12", 12, 0.0, 0.0, -12.0},
      {"bend up, range 2", 24, 1.0, 0.0, 129.0 / 64},
      {"bend down, range 2", 24, -1.0, 0.0, -131.0 / 64},
      {"master tune +50 cents", 24, 0.0, 50.0, 0.5},
      {"master tune -100 cents", 24, 0.0, -100.0, -1.0},
  };
  for (const Case& c : cases) {
    SingleEngine engine;
    SetCommon(engine, kTranspose, c.transpose);
    engine.NoteOn(69, 100);
    engine.SetPitchBend(c.bend);
    engine.SetMasterTune(c.tuneCents);
    const double measured = PlayedFrequency(engine);
    EXPECT_LT(std::abs(CentsOff(measured, NoteFrequency(69.0 + c.semitonesUp))), 3.0) << c.what;
  }
}

TEST(SingleEnginePitchTest, BendReachesSoundingNotesAtOnce) {
  SingleEngine engine;
  SetCommon(engine, kPitchBendRange, 12);
  engine.NoteOn(60, 100);
  const int before = KeyCodeRegister(engine, 0);
  engine.SetPitchBend(1.0);
  EXPECT_EQ(KeyCodeRegister(engine, 0), before + 0x10);  // an octave up
  engine.SetPitchBend(0.0);
  EXPECT_EQ(KeyCodeRegister(engine, 0), before);
}

TEST(SingleEnginePitchTest, KeysOutsideTheChipRangeFoldByOctaves) {
  SingleEngine engine;
  engine.NoteOn(120, 100);  // plays as 108
  EXPECT_EQ(engine.Slot(0).targetPitch, 108.0);
  EXPECT_EQ(KeyCodeRegister(engine, 0), 0x7E);
  engine.NoteOn(0, 100);  // plays as 24
  EXPECT_EQ(engine.Slot(1).targetPitch, 24.0);
  engine.NoteOn(128, 100);  // ignored
  EXPECT_EQ(engine.Slot(2).note, -1);
}

// Ticks of 584 samples until a glide arrives, counted from the engine's start.
int TicksToArrive(SingleEngine& engine, int slot) {
  for (int tick = 1; tick <= 1000; ++tick) {
    RenderLeft(engine, 584);
    if (engine.Slot(slot).currentPitch == engine.Slot(slot).targetPitch) return tick;
  }
  return -1;
}

TEST(SingleEnginePitchTest, PortamentoReachesItsTargetInTheGivenTime) {
  // Time 50 (39/256 semitone a tick per unit): 60 -> 72 takes one step of
  // 156, eight of 117, thirteen of 78 and twenty-five of 39 or less: 47 ticks.
  // Falling counts a started semitone whole, so 72 -> 60 takes 42.
  struct Case {
    int from;
    int to;
    int ticks;
  };
  for (const Case& c : {Case{60, 72, 47}, Case{72, 60, 42}}) {
    SingleEngine engine;
    SetCommon(engine, kPortamentoTime, 50);
    engine.NoteOn(c.from, 100);  // nothing to glide from: starts at 60 (the last pitch)
    RenderLeft(engine, 584 * 60);
    engine.NoteOff(c.from);
    // Align the next note with a tick so the count starts with it.
    engine.NoteOn(c.to, 100);
    EXPECT_EQ(engine.Slot(1).currentPitch, c.from);
    EXPECT_EQ(TicksToArrive(engine, 1), c.ticks) << c.from << " -> " << c.to;
  }
}

TEST(SingleEnginePitchTest, GlideStepsLandOnExactTicks) {
  SingleEngine engine;
  SetCommon(engine, kPortamentoTime, 50);
  engine.NoteOn(60, 100);
  engine.NoteOff(60);
  engine.NoteOn(72, 100);
  RenderLeft(engine, 583, 583);
  EXPECT_EQ(engine.Slot(1).currentPitch, 60.0);
  RenderLeft(engine, 1, 1);
  EXPECT_EQ(engine.Slot(1).currentPitch, 60.0 + 156.0 / 256);
  RenderLeft(engine, 583, 583);
  EXPECT_EQ(engine.Slot(1).currentPitch, 60.0 + 156.0 / 256);
  RenderLeft(engine, 1, 1);
  EXPECT_EQ(engine.Slot(1).currentPitch, 60.0 + 273.0 / 256);
  // After the glide the note sounds at its own pitch.
  RenderLeft(engine, 584 * 46);
  EXPECT_LT(std::abs(CentsOff(MeasureFrequency(RenderLeft(engine, 11000)), NoteFrequency(72))), 3.0);
}

TEST(SingleEnginePitchTest, NoGlideWithTimeZeroOrTheSwitchOff) {
  {
    SingleEngine engine;  // time 0: jumps whatever the switch
    engine.NoteOn(60, 100);
    engine.NoteOn(72, 100);
    EXPECT_EQ(engine.Slot(1).currentPitch, 72.0);
  }
  {
    SingleEngine engine;
    SetCommon(engine, kPortamentoTime, 30);
    engine.SetPortamentoSwitch(false);
    engine.NoteOn(60, 100);
    engine.NoteOn(72, 100);
    EXPECT_EQ(engine.Slot(1).currentPitch, 72.0);
  }
  {
    // Switching off during a glide moves the note straight to its target.
    SingleEngine engine;
    SetCommon(engine, kPortamentoTime, 30);
    engine.NoteOn(60, 100);
    engine.NoteOn(72, 100);
    RenderLeft(engine, 584 * 3);
    EXPECT_LT(engine.Slot(1).currentPitch, 72.0);
    engine.SetPortamentoSwitch(false);
    EXPECT_EQ(engine.Slot(1).currentPitch, 72.0);
  }
  {
    // Time set to 0 during a glide: the next tick arrives.
    SingleEngine engine;
    SetCommon(engine, kPortamentoTime, 99);
    engine.NoteOn(60, 100);
    engine.NoteOn(72, 100);
    RenderLeft(engine, 584 * 2);
    SetCommon(engine, kPortamentoTime, 0);
    RenderLeft(engine, 584);
    EXPECT_EQ(engine.Slot(1).currentPitch, 72.0);
  }
}

TEST(SingleEnginePitchTest, FingeredMonoPortamentoGlidesOnlyWhenLegato) {
  SingleEngine engine;
  SetCommon(engine, kPolyMono, 1);
  SetCommon(engine, kPortamentoMode, 1);
  SetCommon(engine, kPortamentoTime, 40);
  engine.NoteOn(48, 100);
  EXPECT_EQ(engine.Slot(0).currentPitch, 48.0);  // not legato: no glide
  engine.NoteOn(55, 100);                        // legato: glides from 48
  EXPECT_EQ(engine.Slot(0).currentPitch, 48.0);
  EXPECT_EQ(engine.Slot(0).targetPitch, 55.0);
  RenderLeft(engine, 584);
  EXPECT_GT(engine.Slot(0).currentPitch, 48.0);
  // Releasing the upper key glides back toward 48, even with the switch off.
  engine.SetPortamentoSwitch(false);
  EXPECT_LT(engine.Slot(0).currentPitch, 55.0);
  engine.NoteOff(55);
  EXPECT_EQ(engine.Slot(0).targetPitch, 48.0);
  EXPECT_GT(engine.Slot(0).currentPitch, 48.0);
}

}  // namespace
}  // namespace tarn
