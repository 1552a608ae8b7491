/*
 * Checks which notes each arpeggiator mode plays for a held chord, and how the knob values map to
 * its settings. Play presses the keys on a fresh arpeggiator and runs exactly enough 500-sample
 * blocks to cover the requested number of 6000-sample steps, then returns the notes struck.
 * Positions above note 127 are passed over inside a step, without a silent step. The random mode's
 * draw sequence carries on across Reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/Arpeggiator.h"
#include "tests/dsp/ArpeggiatorTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::NoteOnNotes;
using testing::RunBlocks;
using testing::TimedEvent;

enum Knob { kMode = 0, kOctaves = 1, kRate = 2, kGate = 3, kSwing = 4, kHold = 5 };
// The mode knob spans six modes over 0..1, so mode m sits at m / 5; the octave knob spans 1..4, so
// 2 octaves is 1 / 3.
double ModeKnob(ArpMode mode) { return static_cast<int>(mode) / 5.0; }
double OctaveKnob(int octaves) { return (octaves - 1) / 3.0; }

// 120 BPM, 1/16, 48 kHz: one step every 6000 samples.
constexpr int kStep = 6000;
constexpr int kFrames = 500;

// The notes struck by the first `steps` steps.
std::vector<int> Play(ArpMode mode, int octaves, const std::vector<int>& pressed, int steps) {
  Arpeggiator arp;
  arp.SetParam(kMode, ModeKnob(mode));
  arp.SetParam(kOctaves, OctaveKnob(octaves));
  for (int note : pressed) arp.NoteOn(note, 0.8, 0);
  std::vector<TimedEvent> events;
  // The block count is steps x 6000 / 500 rounded up; for 8 steps it is (48000 - 1) / 500 + 1 = 96
  // blocks, which covers the step at 42000 but not the one at 48000.
  RunBlocks(arp, events, 0, kFrames, (steps * kStep - 1) / kFrames + 1);
  return NoteOnNotes(events);
}

TEST(ArpeggiatorPatternTest, EachModePlaysTheHeldChordInItsOrder) {
  struct Case {
    std::string name;
    ArpMode mode;
    int octaves;
    std::vector<int> pressed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"Up, 2 octaves", ArpMode::kUp, 2, {67, 60, 64}, {60, 64, 67, 72, 76, 79, 60, 64}},
      {"Down, 2 octaves", ArpMode::kDown, 2, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79, 76}},
      {"Up-Down, 2 octaves: no repeat at the turns",
       ArpMode::kUpDown,
       2,
       {60, 64, 67},
       {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67}},
      {"Up-Down, 1 octave", ArpMode::kUpDown, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64}},
      {"Up-Down, one note", ArpMode::kUpDown, 1, {62}, {62, 62, 62}},
      {"Played follows the order of arrival", ArpMode::kPlayed, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
      {"Up, 4 octaves", ArpMode::kUp, 4, {60}, {60, 72, 84, 96, 60}},
      {"Up skips the steps above 127", ArpMode::kUp, 2, {100, 120}, {100, 120, 112, 100, 120, 112}},
      {"Down skips the steps above 127", ArpMode::kDown, 2, {100, 120}, {112, 120, 100, 112}},
      // xorshift32 from 0x243F6A88: 0xe4afc9df, 0xaf10c5b5, 0x4361f2a6,
      // 0xdb948bbc, 0x1686f76d, 0xc50d5858, 0xaecb843b, 0x17dde8bd; mod 6
      // that is 5 5 2 4 5 2 1 5 (octave = r / 3, note = r mod 3).
      {"Random", ArpMode::kRandom, 2, {60, 64, 67}, {79, 79, 67, 76, 79, 67, 64, 79}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.mode, c.octaves, c.pressed, static_cast<int>(c.expected.size())), c.expected) << c.name;
  }
}

TEST(ArpeggiatorPatternTest, ChordStrikesTheWholeChordOneOctaveHigherEachStep) {
  Arpeggiator arp;
  arp.SetParam(kMode, ModeKnob(ArpMode::kChord));
  arp.SetParam(kOctaves, OctaveKnob(3));
  for (int note : {110, 100}) arp.NoteOn(note, 0.5, 0);
  std::vector<TimedEvent> events;
  // 48 blocks of 500 samples make 24000 samples, exactly four steps; each note-on is grouped by
  // its step through time / 6000.
  RunBlocks(arp, events, 0, kFrames, 4 * kStep / kFrames);
  std::vector<std::vector<int>> steps(4);
  for (const TimedEvent& e : events) {
    if (e.on) steps[static_cast<std::size_t>(e.time / kStep)].push_back(e.note);
  }
  // +0, +12, +24 (134 passes 127 and is left out), then +0 again.
  EXPECT_EQ(steps, (std::vector<std::vector<int>>{{100, 110}, {112, 122}, {124}, {100, 110}}));
}

TEST(ArpeggiatorPatternTest, KnobsMapToTheirSettings) {
  struct Case {
    int knob;
    double value;
    int expected;
  };
  Arpeggiator arp;
  // Rounding is half away from zero: 0.1 x 5 = 0.5 already selects Down.
  const Case cases[] = {{kMode, 0.0, 0},   {kMode, 0.1, 1},      {kMode, 0.7, 4},     {kMode, 1.0, 5},
                        {kOctaves, 0.0, 1}, {kOctaves, 0.5, 3},   {kOctaves, 1.0, 4},  {kRate, 0.0, 0},
                        {kRate, 0.5, 6},    {kRate, 3.0 / 11, 3}, {kRate, 1.0, 11},    {kRate, -4.0, 0},
                        {kRate, 7.0, 11}};
  for (const Case& c : cases) {
    arp.SetParam(c.knob, c.value);
    const int actual = c.knob == kMode ? static_cast<int>(arp.Mode()) : c.knob == kOctaves ? arp.Octaves() : arp.RateIndex();
    EXPECT_EQ(actual, c.expected) << "knob " << c.knob << " at " << c.value;
  }
  arp.SetParam(kGate, 0.0);
  // The gate knob's ends map to 0.05 and 1.0.
  EXPECT_DOUBLE_EQ(arp.Gate(), 0.05);
  arp.SetParam(kGate, 1.0);
  EXPECT_DOUBLE_EQ(arp.Gate(), 1.0);
  arp.SetParam(kSwing, 1.0);
  // Swing at 1.0 gives 0.75 and at 0.4 gives 0.6, which fits 0.5 + 0.25 x knob.
  EXPECT_DOUBLE_EQ(arp.Swing(), 0.75);
  arp.SetParam(kSwing, 0.4);
  EXPECT_DOUBLE_EQ(arp.Swing(), 0.6);
  // Hold switches on at a knob value of 0.5 and stays off just below it.
  arp.SetParam(kHold, 0.49);
  EXPECT_FALSE(arp.Hold());
  arp.SetParam(kHold, 0.5);
  EXPECT_TRUE(arp.Hold());
}

TEST(ArpeggiatorPatternTest, RandomIgnoresTheStepAndContinuesAcrossResets) {
  Arpeggiator arp;
  arp.SetParam(kMode, ModeKnob(ArpMode::kRandom));
  arp.SetParam(kOctaves, OctaveKnob(2));
  std::vector<TimedEvent> events;
  for (int note : {60, 64, 67}) arp.NoteOn(note, 0.8, 0);
  std::int64_t time = RunBlocks(arp, events, 0, kFrames, 3 * kStep / kFrames);
  // Reset clears the keys, so they are pressed again, but it leaves the random draw state as it
  // was.
  arp.Reset();
  for (int note : {60, 64, 67}) arp.NoteOn(note, 0.8, 0);
  time = RunBlocks(arp, events, time, kFrames, 2 * kStep / kFrames);
  // The draws go on where they stopped: 5 5 2 | 4 5.
  EXPECT_EQ(NoteOnNotes(events), (std::vector<int>{79, 79, 67, 76, 79}));
}

}  // namespace
}  // namespace tarn::dsp
