/*
 * Tests the arpeggiator's note handling through its block runner. Each fixture run drives the
 * arpeggiator in 1000-sample blocks at 120 BPM and 1/16, so steps fall every 6000 samples, and
 * logs note-ons and note-offs with their sample times. The tests cover a chord being released,
 * hold latching, the 16-note list limit, Reset and Prepare counting generations, and an event
 * buffer too small for a block. In the buffer test a note must never be struck twice or released
 * while silent.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/Arpeggiator.h"
#include "tests/dsp/ArpeggiatorTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::RunBlocks;
using testing::TimedEvent;

enum Knob { kMode = 0, kOctaves = 1, kRate = 2, kGate = 3, kSwing = 4, kHold = 5 };
// This gate knob value gives the gate of 0.5 the cases are named after, so each note ends 3000
// samples after it starts.
constexpr double kGateHalf = 0.45 / 0.95;

// 120 BPM, 1/16, 48 kHz: steps every 6000 samples; blocks of 1000.
class ArpeggiatorNotesTest : public ::testing::Test {
 protected:
  // The call runs (end - time) / 1000 whole blocks from the current time; for example Until(7000)
  // from 0 runs 7 blocks and leaves time at 7000.
  void Until(std::int64_t end) { time = RunBlocks(arp, events, time, 1000, static_cast<int>((end - time) / 1000)); }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const TimedEvent& e : events) lines.push_back(std::to_string(e.time) + (e.on ? " on " : " off ") + std::to_string(e.note));
    return lines;
  }

  std::vector<int> Listed() const {
    std::vector<int> notes;
    for (int i = 0; i < arp.Notes().Count(); ++i) notes.push_back(arp.Notes().At(i).note);
    return notes;
  }

  Arpeggiator arp;
  std::vector<TimedEvent> events;
  std::int64_t time = 0;
};

TEST_F(ArpeggiatorNotesTest, AReleasedChordEndsItsLastNoteAndStopsTheClock) {
  struct Case {
    std::string name;
    double gateKnob;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"gate 0.5: the last note-off still comes at its gate time",
       kGateHalf,
       {"0 on 60", "3000 off 60", "6000 on 64", "9000 off 64"}},
      {"tied: the last note ends at the step that finds no notes", 1.0, {"0 on 60", "6000 on 64", "6000 off 60", "12000 off 64"}},
  };
  for (const Case& c : cases) {
    // Each case resets the arpeggiator, the log and the clock so that it starts at sample 0 like
    // the first one.
    arp.Reset();
    events.clear();
    time = 0;
    arp.SetParam(kGate, c.gateKnob);
    for (int note : {60, 64, 67}) arp.NoteOn(note, 1.0, 0);
    Until(7000);
    // The keys are released at 7000, after the steps at 0 and 6000, so the step at 12000 is the
    // first to find no notes.
    for (int note : {67, 64, 60}) arp.NoteOff(note);
    Until(40000);
    EXPECT_EQ(Log(), c.expected) << c.name;
    EXPECT_FALSE(arp.Running()) << c.name;
    EXPECT_EQ(arp.PendingNoteOffCount(), 0) << c.name;
  }
}

TEST_F(ArpeggiatorNotesTest, HoldLatchesReleasedKeysUntilANewChordStarts) {
  arp.SetParam(kGate, kGateHalf);
  arp.SetParam(kHold, 1.0);
  // With hold on, 60 and 64 alternate every 6000 samples and keep going after their keys are
  // released at 7000.
  arp.NoteOn(60, 1.0, 0);
  arp.NoteOn(64, 1.0, 0);
  Until(7000);
  arp.NoteOff(60);
  arp.NoteOff(64);
  Until(20000);
  // All keys up: the pattern plays on. The next key replaces the chord and
  // restarts the pattern at once.
  arp.NoteOn(67, 1.0, 0);
  // The first key after all were released replaces the latched chord, so only 67 is listed.
  EXPECT_EQ(Listed(), std::vector<int>{67});
  Until(23000);
  // A second key while one is down joins the chord (the step index went
  // back to 0 after the one-note pattern, so 62 comes first).
  arp.NoteOn(62, 1.0, 0);
  Until(33000);
  // 64 started at 18000 still ends at 21000 after the restart; 67 at 20000 ends at 23000; and 62,
  // which joined at 23000, sorts below 67 and so plays first at 26000.
  EXPECT_EQ(Log(), (std::vector<std::string>{"0 on 60", "3000 off 60", "6000 on 64", "9000 off 64", "12000 on 60",
                                              "15000 off 60", "18000 on 64", "20000 on 67", "21000 off 64",
                                              "23000 off 67", "26000 on 62", "29000 off 62", "32000 on 67"}));
}

TEST_F(ArpeggiatorNotesTest, TurningHoldOffDropsTheNotesWhoseKeysAreUp) {
  arp.SetParam(kHold, 1.0);
  for (int note : {60, 64, 67}) arp.NoteOn(note, 1.0, 0);
  arp.NoteOff(64);
  arp.NoteOff(60);
  EXPECT_EQ(Listed(), (std::vector<int>{60, 64, 67}));
  // Turning hold off drops the latched 60 and 64 at once, because their keys are up, and keeps 67,
  // which is still down.
  arp.SetParam(kHold, 0.0);
  EXPECT_EQ(Listed(), std::vector<int>{67});
  arp.NoteOff(67);
  EXPECT_EQ(Listed(), std::vector<int>{});
}

TEST_F(ArpeggiatorNotesTest, ASeventeenthKeyIsDroppedUntilItIsPressedAgain) {
  // 17 keys, 40 through 56, are pressed; only 16 fit, so 56 is dropped and 55 is last.
  for (int note = 40; note <= 56; ++note) arp.NoteOn(note, 1.0, 0);
  EXPECT_EQ(arp.Notes().Count(), 16);
  EXPECT_EQ(arp.Notes().At(15).note, 55);
  arp.NoteOff(40);
  EXPECT_EQ(arp.Notes().Count(), 15);
  EXPECT_EQ(arp.Notes().At(14).note, 55);
  // 56 has to be pressed again to enter the list, now that releasing 40 made room.
  arp.NoteOn(56, 1.0, 0);
  EXPECT_EQ(arp.Notes().Count(), 16);
  EXPECT_EQ(arp.Notes().At(15).note, 56);
}

TEST_F(ArpeggiatorNotesTest, ResetClearsEverythingWithoutNoteOffsAndCountsAGeneration) {
  arp.SetParam(kGate, kGateHalf);
  for (int note : {60, 64}) arp.NoteOn(note, 1.0, 0);
  Until(1000);
  const std::uint32_t before = arp.Generation();
  arp.Reset();
  EXPECT_EQ(arp.Generation(), before + 1);
  // The release finds nothing because Reset already emptied the list.
  arp.NoteOff(60);  // pressed before the reset: nothing to remove
  arp.NoteOn(200, 1.0, 0);  // out of range: ignored
  Until(30000);
  // 60 started at 0, and its note-off never appears, because Reset clears without sending
  // note-offs.
  EXPECT_EQ(Log(), std::vector<std::string>{"0 on 60"});
  EXPECT_FALSE(arp.Running());
  EXPECT_EQ(arp.Notes().Count(), 0);
  EXPECT_EQ(arp.Notes().KeysDown(), 0);
  // Prepare also counts a generation, so the total rises by two.
  arp.Prepare(44100.0);
  EXPECT_EQ(arp.Generation(), before + 2);
}

// A buffer too small for a block's events loses note-ons, never the
// note-off of a note it started.
TEST_F(ArpeggiatorNotesTest, AShortEventBufferNeverLosesANoteOff) {
  struct Case {
    std::string name;
    double gateKnob;
    int capacity;
  };
  // Each capacity is well below what a block needs: at a step every 300 samples a 4096-sample
  // block holds about 13 chord steps of 16 notes.
  const Case cases[] = {{"tied chord, 40 events", 1.0, 40}, {"short gate, 36 events", 0.0, 36}, {"gate 0.5, 64 events", kGateHalf, 64}};
  for (const Case& c : cases) {
    Arpeggiator fast;
    fast.SetParam(kMode, 1.0);  // Chord
    fast.SetParam(kOctaves, 1.0);
    // One step lasts 48000 x 60 / 600 / 16 = 300 samples.
    fast.SetParam(kRate, 0.0);  // 1/64 at 600 BPM: a step every 300 samples
    fast.SetParam(kGate, c.gateKnob);
    fast.SetTempo(600.0);
    for (int note = 40; note < 56; ++note) fast.NoteOn(note, 1.0, 0);
    std::array<int, 128> sounding{};
    int onCount = 0;
    std::vector<ArpEvent> buffer(static_cast<std::size_t>(c.capacity));
    // Keys are released at block 30, and the last ten blocks let every started note reach its
    // note-off.
    for (int block = 0; block < 40; ++block) {
      if (block == 30) {
        for (int note = 40; note < 56; ++note) fast.NoteOff(note);
      }
      const int count = fast.GenerateEvents(4096, buffer.data(), c.capacity, 0.0, false);
      ASSERT_LE(count, c.capacity);
      for (int i = 0; i < count; ++i) {
        const ArpEvent& e = buffer[static_cast<std::size_t>(i)];
        if (e.noteOn != 0) {
          ASSERT_EQ(sounding[e.note], 0) << c.name << ": note " << int{e.note} << " struck twice";
          ++sounding[e.note];
          ++onCount;
        } else {
          ASSERT_EQ(sounding[e.note], 1) << c.name << ": note-off of a silent note " << int{e.note};
          --sounding[e.note];
        }
      }
    }
    // Far fewer than the 16 notes of every step fitted, yet many were played.
    EXPECT_GT(onCount, 300) << c.name;
    // Every counter back at zero shows that each note-on was matched by exactly one note-off.
    EXPECT_EQ(sounding, (std::array<int, 128>{})) << c.name;
  }
}

}  // namespace
}  // namespace tarn::dsp
