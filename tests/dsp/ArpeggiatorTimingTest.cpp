/*
 * Checks when the arpeggiator emits its note-ons and note-offs and what they carry: step lengths
 * from the rate knob, tempo and sample rate, tempo changes mid-step, swing, steps aligned to a
 * running host transport, gate lengths and tied notes. Each test builds a fresh Arpeggiator,
 * presses notes, runs it through RunBlocks and compares event times with sample counts worked out
 * by hand. Parameters are set before any block runs, so the first step starts at sample 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dsp/Arpeggiator.h"
#include "tests/dsp/ArpeggiatorTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::NoteOnTimes;
using testing::RunBlocks;
using testing::TimedEvent;
using testing::Transport;

enum Knob { kMode = 0, kOctaves = 1, kRate = 2, kGate = 3, kSwing = 4, kHold = 5 };
// Maps a division index 0..11 onto the knob's 0..1 range in steps of 1/11, so index 3 is 3/11.
double RateKnob(int index) { return index / 11.0; }
// Maps a swing amount to the knob: 0.5 gives 0, 0.6 gives 0.4, 0.75 gives 1.
double SwingKnob(double swing) { return (swing - 0.5) / 0.25; }

constexpr int kFrames = 512;

// Runs whole blocks up to just past `samples` (samples / kFrames + 1 blocks); for 18000 that is 36
// blocks, samples 0..18431, so a note-on at exactly 18000 is still caught.
std::vector<std::int64_t> FirstNoteOnTimes(Arpeggiator& arp, int count, std::int64_t samples,
                                           Transport transport = {}) {
  std::vector<TimedEvent> events;
  RunBlocks(arp, events, 0, kFrames, static_cast<int>(samples / kFrames) + 1, transport);
  std::vector<std::int64_t> times = NoteOnTimes(events);
  // Keeps only the first `count` note-ons; if fewer arrived the shorter vector makes the
  // comparison fail.
  if (times.size() > static_cast<std::size_t>(count)) times.resize(static_cast<std::size_t>(count));
  return times;
}

// A step lasts beats per division x 60 / BPM x sample rate: 1/16 at 120 BPM and 48 kHz is 0.25 x
// 0.5 x 48000 = 6000. The 1/2 case expects 164571, not 2 x 82285, so step starts follow the exact
// fractional position rather than a rounded step length.
TEST(ArpeggiatorTimingTest, StepLengthFollowsRateTempoAndSampleRate) {
  struct Case {
    std::string name;
    int rate;
    double bpm;
    double sampleRate;
    std::vector<std::int64_t> expected;  // first four steps
  };
  const Case cases[] = {
      {"1/16 at 120 BPM, 48 kHz: 6000", 3, 120.0, 48000.0, {0, 6000, 12000, 18000}},
      {"1/64 at 180 BPM, 48 kHz: 1000", 0, 180.0, 48000.0, {0, 1000, 2000, 3000}},
      {"1/16T at 120 BPM, 48 kHz: 4000", 2, 120.0, 48000.0, {0, 4000, 8000, 12000}},
      {"1/8T at 90 BPM, 44.1 kHz: 9800", 4, 90.0, 44100.0, {0, 9800, 19600, 29400}},
      {"1/16. at 75 BPM, 48 kHz: 14400", 5, 75.0, 48000.0, {0, 14400, 28800, 43200}},
      {"1/4. at 100 BPM, 44.1 kHz: 39690", 10, 100.0, 44100.0, {0, 39690, 79380, 119070}},
      {"1/2 at 140 BPM, 96 kHz: 82285.71", 11, 140.0, 96000.0, {0, 82285, 164571, 246857}},
      {"1/4 at 120 BPM, rate 0 counts as 48 kHz: 24000", 9, 120.0, 0.0, {0, 24000, 48000, 72000}},
  };
  for (const Case& c : cases) {
    Arpeggiator arp;
    arp.Prepare(c.sampleRate);
    arp.SetParam(kRate, RateKnob(c.rate));
    arp.SetTempo(c.bpm);
    arp.NoteOn(60, 1.0, 0);
    EXPECT_EQ(FirstNoteOnTimes(arp, 4, c.expected.back()), c.expected) << c.name;
  }
}

// The step begun at 120 BPM keeps its 6000 samples although the tempo doubles at sample 3000;
// zero, negative and NaN tempos leave 240 in place.
TEST(ArpeggiatorTimingTest, ATempoChangeTakesEffectAtTheNextStepAndNonsenseTemposAreIgnored) {
  Arpeggiator arp;
  arp.SetTempo(120.0);
  arp.NoteOn(60, 1.0, 0);
  std::vector<TimedEvent> events;
  std::int64_t time = RunBlocks(arp, events, 0, 1000, 3);  // 0..2999
  arp.SetTempo(240.0);
  for (double nonsense : {0.0, -90.0, std::numeric_limits<double>::quiet_NaN()}) arp.SetTempo(nonsense);
  EXPECT_EQ(arp.Tempo(), 240.0);
  RunBlocks(arp, events, time, 1000, 10);
  // The running step keeps its 6000 samples; the next ones last 3000.
  EXPECT_EQ(NoteOnTimes(events), (std::vector<std::int64_t>{0, 6000, 9000, 12000}));
}

// The first step of each pair gets swing x 12000: 0.75 gives 9000 then 3000, 0.6 gives 7200 then
// 4800.
TEST(ArpeggiatorTimingTest, FreeRunningSwingLengthensTheFirstStepOfEachPair) {
  struct Case {
    double swing;
    std::vector<std::int64_t> expected;
  };
  // 120 BPM, 1/16, 48 kHz: a pair of steps always lasts 12000 samples.
  const Case cases[] = {
      {0.75, {0, 9000, 12000, 21000, 24000}},
      {0.6, {0, 7200, 12000, 19200, 24000}},
      {0.5, {0, 6000, 12000, 18000, 24000}},
  };
  for (const Case& c : cases) {
    Arpeggiator arp;
    arp.SetParam(kSwing, SwingKnob(c.swing));
    arp.NoteOn(60, 1.0, 0);
    // Two held notes make consecutive note-ons alternate between pitches.
    arp.NoteOn(64, 1.0, 0);
    EXPECT_EQ(FirstNoteOnTimes(arp, 5, 24000), c.expected) << "swing " << c.swing;
  }
}

// Grid points sit every 0.25 beats. From 0.1 beats the next one is 0.15 beats away, 3600 samples.
// With swing 0.75 a pair spans 0.5 beats and its first step 0.375, so from 0.3 the grid comes
// after 1800, then 3000, then 9000.
TEST(ArpeggiatorTimingTest, WithTheTransportRunningStepsFallOnTheHostGrid) {
  struct Case {
    std::string name;
    double swing;
    double startPpq;
    std::vector<std::int64_t> expected;
  };
  // 120 BPM, 1/16 (0.25 beats), 48 kHz: 24000 samples per beat.
  const Case cases[] = {
      {"started between grid points: the second step waits for the grid", 0.5, 0.1, {0, 3600, 9600, 15600}},
      {"started on the grid", 0.5, 2.0, {0, 6000, 12000, 18000}},
      {"swing 0.75 from a pair start", 0.75, 0.0, {0, 9000, 12000, 21000}},
      {"swing 0.75 from inside the swung step", 0.75, 0.3, {0, 1800, 4800, 13800}},
  };
  for (const Case& c : cases) {
    Arpeggiator arp;
    arp.SetParam(kSwing, SwingKnob(c.swing));
    arp.NoteOn(60, 1.0, 0);
    EXPECT_EQ(FirstNoteOnTimes(arp, 4, c.expected.back(), {true, c.startPpq}), c.expected) << c.name;
  }
}

// The gate knob maps to 0.05 + 0.95 x knob: knob 0 gives 0.05 of 6000 = 300, and 0.45 / 0.95 gives
// 0.5. Swung steps of 9000 and 3000 end at 4500 and 9000 + 1500 = 10500.
TEST(ArpeggiatorTimingTest, GateSetsWhenEachNoteEnds) {
  struct Case {
    std::string name;
    double gateKnob;
    double swing;
    std::vector<std::int64_t> expectedOffs;  // first two note-offs
  };
  const Case cases[] = {
      {"gate 0.05 of 6000", 0.0, 0.5, {300, 6300}},
      {"gate 0.5 of 6000", 0.45 / 0.95, 0.5, {3000, 9000}},
      {"gate 0.5 of the swung 9000 and 3000", 0.45 / 0.95, 0.75, {4500, 10500}},
  };
  for (const Case& c : cases) {
    Arpeggiator arp;
    arp.SetParam(kGate, c.gateKnob);
    arp.SetParam(kSwing, SwingKnob(c.swing));
    arp.NoteOn(60, 1.0, 0);
    arp.NoteOn(64, 1.0, 0);
    std::vector<TimedEvent> events;
    RunBlocks(arp, events, 0, kFrames, 24);
    std::vector<std::int64_t> offs;
    for (const TimedEvent& e : events) {
      if (!e.on) offs.push_back(e.time);
    }
    // Pads with zeros if fewer than two note-offs arrived, so the comparison fails.
    offs.resize(2);
    EXPECT_EQ(offs, c.expectedOffs) << c.name;
  }
}

// The expected velocity is 100/127 rounded to float, so events carry velocity at float precision;
// events[2] is the note-on of 64.
TEST(ArpeggiatorTimingTest, EventsCarryVelocityAndChannelAndNoteOffsCarryNeither) {
  Arpeggiator arp;
  arp.NoteOn(60, 100.0 / 127.0, 5);
  arp.NoteOn(64, 7.0, 22);  // clamped to 1 and channel 15
  std::vector<TimedEvent> events;
  RunBlocks(arp, events, 0, kFrames, 24);
  // Stops the test before the indexing below can read past the end.
  ASSERT_GE(events.size(), 4u);
  EXPECT_TRUE(events[0].on);
  EXPECT_EQ(events[0].note, 60);
  EXPECT_EQ(events[0].channel, 5);
  EXPECT_EQ(events[0].velocity, static_cast<double>(static_cast<float>(100.0 / 127.0)));
  EXPECT_FALSE(events[1].on);
  EXPECT_EQ(events[1].note, 60);
  EXPECT_EQ(events[1].channel, 0);
  EXPECT_EQ(events[1].velocity, 0.0);
  EXPECT_EQ(events[2].channel, 15);
  EXPECT_EQ(events[2].velocity, 1.0);
}

// Knob 0.999 gives 0.05 + 0.94905 = 0.99905 and ties, while 0.99 gives 0.9905 and ends at 0.9905 x
// 6000 = 5943. When tied, a different note starts before the old one ends; the same pitch ends
// first and is then struck again.
TEST(ArpeggiatorTimingTest, AFullGateTiesEachNoteIntoTheNextStep) {
  struct Case {
    std::string name;
    double gateKnob;
    std::vector<int> pressed;
    std::vector<std::string> expected;  // "time on/off note" for 0..12000
  };
  const Case cases[] = {
      {"a new note starts before the old one ends",
       1.0,
       {60, 64},
       {"0 on 60", "6000 on 64", "6000 off 60", "12000 on 60", "12000 off 64"}},
      {"gate from 0.995 ties",
       0.999,
       {60, 64},
       {"0 on 60", "6000 on 64", "6000 off 60", "12000 on 60", "12000 off 64"}},
      {"the same note ends and is struck again",
       1.0,
       {60},
       {"0 on 60", "6000 off 60", "6000 on 60", "12000 off 60", "12000 on 60"}},
      {"gate 0.9905 is not tied", 0.99, {60, 64}, {"0 on 60", "5943 off 60", "6000 on 64", "11943 off 64", "12000 on 60"}},
  };
  for (const Case& c : cases) {
    Arpeggiator arp;
    arp.SetParam(kGate, c.gateKnob);
    for (int note : c.pressed) arp.NoteOn(note, 1.0, 0);
    std::vector<TimedEvent> events;
    // Thirteen blocks of 1000 cover samples 0..12999, so the events at 12000 are the last ones.
    RunBlocks(arp, events, 0, 1000, 13);
    std::vector<std::string> actual;
    for (const TimedEvent& e : events) {
      actual.push_back(std::to_string(e.time) + (e.on ? " on " : " off ") + std::to_string(e.note));
    }
    EXPECT_EQ(actual, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tarn::dsp
