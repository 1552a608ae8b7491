// Pitches of Performance parts measured from rendered samples: micro-tuning
// (user octave and full tables, built-in tunings), note shift, detune.
#include <gtest/gtest.h>

#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

double MeasuredPitch(const Performance& perf, int note) {
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, note, 100);
  return 69.0 + 12.0 * std::log2(PlayedFrequency(*engine) / 440.0);
}

TEST(PerformancePitchTest, UserTablesMoveTheNoteByTheirAmount) {
  Performance perf = MakePerformance({4});
  perf.common.parts[0].microTune = 1;
  // Octave table: equal tuning, with A raised by 32/64 semitone.
  for (int i = 0; i < 12; ++i) perf.tuning.microTuneOctave[static_cast<std::size_t>(i)] = static_cast<int16_t>((60 + i) * 64);
  perf.tuning.microTuneOctave[9] = 69 * 64 + 32;
  perf.tuning.octaveValid = true;
  perf.common.microTuneTable = 0;
  EXPECT_NEAR(MeasuredPitch(perf, 81), 81.5, 0.02);  // A one octave up
  EXPECT_NEAR(MeasuredPitch(perf, 72), 72.0, 0.02);
  // Full table: note 69 plays 70 + 16/64.
  for (int i = 0; i < 128; ++i) {
    perf.tuning.microTuneFull[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::clamp(i, 13, 108) * 64);
  }
  perf.tuning.microTuneFull[69] = 70 * 64 + 16;
  perf.tuning.fullValid = true;
  perf.common.microTuneTable = 1;
  EXPECT_NEAR(MeasuredPitch(perf, 69), 70.25, 0.02);
  EXPECT_NEAR(MeasuredPitch(perf, 68), 68.0, 0.02);
  // The switch off: the table is not heard.
  perf.common.parts[0].microTune = 0;
  EXPECT_NEAR(MeasuredPitch(perf, 69), 69.0, 0.02);
}

TEST(PerformancePitchTest, BuiltInTunings) {
  struct Case {
    int select, key;
    double pitch, expected;
  };
  const Case cases[] = {
      {3, 0, 60.0, 60.0 + 10.0 / 64.0},  // pure major on C: C up 10/64
      {3, 0, 69.0, 69.0},                // A keeps its pitch
      {3, 2, 62.0, 62.0 - 1.0 / 64.0},   // on D: (10 - 11) / 64
      {3, 2, 69.0, 69.0},
      {7, 5, 60.0, 60.0 + 8.0 / 64.0},   // Werckmeister ignores the key
      {10, 0, 60.0, 60.5},               // quarter-tone shift
      {11, 0, 60.0, 66.0},               // half-step scale centred on 72
      {11, 0, 72.0, 72.0},
      {12, 0, 64.0, 64.0},
      {2, 0, 61.0, 61.0},                // equal
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(PerformanceEngine::ApplyMicroTunePreset(c.select, c.pitch, c.key), c.expected)
        << c.select << " " << c.pitch;
  }
  // Heard: select 11 plays key 60 as 66.
  Performance perf = MakePerformance({4});
  perf.common.parts[0].microTune = 1;
  perf.common.microTuneTable = 11;
  EXPECT_NEAR(MeasuredPitch(perf, 60), 66.0, 0.02);
}

TEST(PerformancePitchTest, NoteShiftAndDetuneMeasuredFromSamples) {
  Performance perf = MakePerformance({4});
  perf.common.parts[0].noteShift = 24 + 7;
  EXPECT_NEAR(MeasuredPitch(perf, 60), 67.0, 0.02);
  perf.common.parts[0].noteShift = 24 - 12;
  EXPECT_NEAR(MeasuredPitch(perf, 60), 48.0, 0.02);
  // A shift that would leave the chip's range folds by octaves.
  perf.common.parts[0].noteShift = 48;
  EXPECT_NEAR(MeasuredPitch(perf, 100), 100.0, 0.02);
  // Detune 14 at the top row: +7/64 semitone; 0: -7/64.
  perf.common.parts[0].noteShift = 24;
  perf.common.parts[0].detune = 14;
  EXPECT_NEAR(MeasuredPitch(perf, 106), 106.0 + 7.0 / 64.0, 0.01);
  perf.common.parts[0].detune = 0;
  EXPECT_NEAR(MeasuredPitch(perf, 106), 106.0 - 7.0 / 64.0, 0.01);
}

// The key code registers of the voice a part sounds (the one holding the key).
int SoundingKeyCode(const PerformanceEngine& engine, int part) {
  const int s = KeyedSlotOfPart(engine, part);
  if (s < 0) return -1;
  const OpzChip& chip = engine.Chip(0);
  return chip.Shadow(static_cast<uint8_t>(0x28 + s)) << 8 | (chip.Shadow(static_cast<uint8_t>(0x30 + s)) & 0xFC);
}

struct SharedNoteCase {
  const char* what;
  void (*differ)(Performance& perf, int part);  // what sets a part apart
  void (*between)(PerformanceEngine& engine);   // a change between two notes
};

TEST(PerformancePitchTest, PartsTakingOneNoteKeepTheirOwnPitchInputs) {
  const SharedNoteCase cases[] = {
      {"detune", [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].detune = 12; },
       nullptr},
      {"note shift",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].noteShift = 24 + 5; },
       nullptr},
      {"transpose", [](Performance& perf, int part) { SetPartCommon(perf, part, kTranspose, 31); }, nullptr},
      {"bend range", [](Performance& perf, int part) { SetPartCommon(perf, part, kPitchBendRange, 12); },
       [](PerformanceEngine& engine) { engine.SetPitchBend(0, 0x3FFF); }},
      {"breath bias", [](Performance& perf, int part) { SetPartCommon(perf, part, kBreathPitchBias, 90); },
       [](PerformanceEngine& engine) { engine.SetBreath(0, 100); }},
      {"bend of one part",
       [](Performance& perf, int part) { perf.common.parts[static_cast<std::size_t>(part)].receiveChannel = 16; },
       [](PerformanceEngine& engine) { engine.SetPitchBend(1, 0x3FFF); }},
      {"master tune", nullptr, [](PerformanceEngine& engine) { engine.FollowMasterTune(37.0); }},
  };
  for (const SharedNoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Parts 0 (channel 0) and 1 take every note of channel 0; part 1 is set
    // apart, in the reference both are.
    Performance mixed = MakePerformance({2, 2});
    mixed.common.parts[1].receiveChannel = 0;
    Performance alike = mixed;
    if (c.differ != nullptr) {
      c.differ(mixed, 1);
      c.differ(alike, 0);
      c.differ(alike, 1);
    }
    auto engine = LoadedEngine(mixed);
    engine->NoteOn(0, 60, 100);
    if (c.between != nullptr) c.between(*engine);
    engine->NoteOn(0, 60, 100);
    // The reference changes first, then plays.
    auto reference = LoadedEngine(alike);
    if (c.between != nullptr) c.between(*reference);
    reference->NoteOn(0, 60, 100);
    reference->NoteOn(0, 60, 100);
    EXPECT_EQ(SoundingKeyCode(*engine, 1), SoundingKeyCode(*reference, 0));
    EXPECT_EQ(SoundingKeyCode(*engine, 1), SoundingKeyCode(*reference, 1));
    if (c.differ != nullptr) {
      EXPECT_NE(SoundingKeyCode(*engine, 0), SoundingKeyCode(*engine, 1));
    }
  }
}

}  // namespace
}  // namespace tarn
