// The arpeggiator in FX 1, played through the headless host as a plug-in
// host plays it: the notes it hands the Single engine, at the samples they
// are due, for each pattern, rate, tempo, swing, gate, octave range, hold
// and release; the all-notes-off controllers; the parts that play its notes
// in Performance mode; and a stress run with the settings, resets and host
// tempo changed from another thread.
//
// The played notes are read from the render loop after each block
// (Tarnwick::ArpEventsPlayed); one test also renders the same notes sent
// straight to the engine as MIDI and finds the audio identical, sample for
// sample, so what the loop reports is what the engine played.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

// The arpeggiator's knobs as a musician sets them.
struct ArpKnobs {
  int mode = 0;        // 0 Up, 1 Down, 2 Up-Down, 3 Random, 4 Played, 5 Chord
  int octaves = 1;     // 1..4
  int rate = 3;        // 0 "1/64" .. 11 "1/2"; 3 is "1/16"
  double gate = 0.5;   // p3: gate 0.05 + 0.95 x knob of a step
  double swing = 0.0;  // p4: swing 0.5 + 0.25 x knob
  bool hold = false;
};

// The knobs at frame, then the slot's type: the type change hands the
// arpeggiator its values.
void PutArpeggiatorInFx1(HeadlessHost& host, const ArpKnobs& knobs, int64_t frame = 0) {
  host.AddParamChange(frame, param::EffectValueParam(0, 0), knobs.mode / 5.0);
  host.AddParamChange(frame, param::EffectValueParam(0, 1), (knobs.octaves - 1) / 3.0);
  host.AddParamChange(frame, param::EffectValueParam(0, 2), knobs.rate / 11.0);
  host.AddParamChange(frame, param::EffectValueParam(0, 3), knobs.gate);
  host.AddParamChange(frame, param::EffectValueParam(0, 4), knobs.swing);
  host.AddParamChange(frame, param::EffectValueParam(0, 5), knobs.hold ? 1.0 : 0.0);
  host.AddParamChange(frame, param::EffectTypeParam(0), 12.0);
}

void PressKeys(HeadlessHost& host, int64_t frame, const std::vector<int>& notes, int velocity = 100) {
  for (int note : notes) host.AddNoteOn(frame, note, velocity);
}

void ReleaseKeys(HeadlessHost& host, int64_t frame, const std::vector<int>& notes) {
  for (int note : notes) host.AddNoteOff(frame, note);
}

struct Played {
  int64_t frame = 0;
  bool on = false;
  int note = 0;
  bool operator==(const Played&) const = default;
};

void PrintTo(const Played& p, std::ostream* out) { *out << (p.on ? "on " : "off ") << p.note << "@" << p.frame; }

std::string Describe(const std::vector<Played>& played) {
  std::ostringstream text;
  for (const Played& p : played) {
    text << " ";
    PrintTo(p, &text);
  }
  return text.str();
}

int KeysDown(const Tarnwick& plug) {
  int count = 0;
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) count += plug.Single().Slot(slot).keyDown ? 1 : 0;
  return count;
}

// Velocity of the Single engine's slot holding note down; -1 when none.
int VelocityOfKeyDown(const Tarnwick& plug, int note) {
  for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) {
    const VoiceSlot& voice = plug.Single().Slot(slot);
    if (voice.keyDown && voice.note == note) return voice.velocity;
  }
  return -1;
}

// Renders frames in the host's blocks and collects the arpeggiator events
// the render loop played, at absolute frames.
std::vector<Played> RenderAndCollect(HeadlessHost& host, int64_t frames) {
  std::vector<Played> played;
  std::vector<double> left(static_cast<std::size_t>(host.BlockSize()));
  std::vector<double> right(left.size());
  for (int64_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(host.BlockSize(), frames - done));
    const int64_t start = host.Position();
    host.ProcessBlock(n, left.data(), right.data());
    for (const auto& event : host.Plug().ArpEventsPlayed()) {
      played.push_back({start + event.sampleOffset, event.noteOn != 0, event.note});
    }
    done += n;
  }
  return played;
}

std::vector<int64_t> NoteOnFrames(const std::vector<Played>& played) {
  std::vector<int64_t> frames;
  for (const Played& p : played) {
    if (p.on) frames.push_back(p.frame);
  }
  return frames;
}

// The note-ons grouped by frame: one group per step.
std::vector<std::vector<int>> StepsPlayed(const std::vector<Played>& played) {
  std::vector<std::vector<int>> steps;
  int64_t frame = -1;
  for (const Played& p : played) {
    if (!p.on) continue;
    if (p.frame != frame) steps.emplace_back();
    frame = p.frame;
    steps.back().push_back(p.note);
  }
  return steps;
}

// At 48 kHz and 120 BPM a "1/16" step is 6000 samples. The chord arrives in
// the first 512-frame block; the pattern starts at the next block's first
// sample.
constexpr int64_t kFirstStep = 512;
constexpr int64_t kStep = 6000;

TEST(ArpeggiatorHarness, EachPatternPlaysTheHeldChordInItsOrder) {
  // "1/64" steps: 1500 samples, each note held for 0.525 of that.
  constexpr int64_t kShortStep = 1500;
  struct Case {
    const char* name;
    int mode;
    int octaves;
    std::vector<int> keys;  // pressed in this order at frame 0
    std::vector<std::vector<int>> steps;
  };
  const std::vector<Case> cases = {
      {"Up", 0, 1, {64, 67, 60}, {{60}, {64}, {67}, {60}}},
      {"Up 2 octaves", 0, 2, {60, 64, 67}, {{60}, {64}, {67}, {72}, {76}, {79}, {60}}},
      {"Up 4 octaves", 0, 4, {60}, {{60}, {72}, {84}, {96}, {60}}},
      {"Down 2 octaves", 1, 2, {60, 64, 67}, {{79}, {76}, {72}, {67}, {64}, {60}, {79}}},
      {"Up-Down 2 octaves", 2, 2, {60, 64, 67},
       {{60}, {64}, {67}, {72}, {76}, {79}, {76}, {72}, {67}, {64}, {60}, {64}}},
      {"Up-Down one note", 2, 1, {60}, {{60}, {60}, {60}}},
      {"Random 2 octaves", 3, 2, {60, 64, 67}, {{79}, {79}, {67}, {76}, {79}, {67}, {64}, {79}, {60}, {72}}},
      {"Played 2 octaves", 4, 2, {67, 60, 64}, {{67}, {60}, {64}, {79}, {72}, {76}, {67}}},
      {"Chord 3 octaves", 5, 3, {60, 64, 67}, {{60, 64, 67}, {72, 76, 79}, {84, 88, 91}, {60, 64, 67}}},
      {"Chord past 127", 5, 3, {100, 110, 120}, {{100, 110, 120}, {112, 122}, {124}, {100, 110, 120}}},
      // 120 + 12 passes 127: that position is skipped, the next one plays.
      {"Up past 127", 0, 2, {110, 120}, {{110}, {120}, {122}, {110}, {120}, {122}}},
      {"Down past 127", 1, 2, {110, 120}, {{122}, {120}, {110}, {122}, {120}, {110}}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*host, {.mode = c.mode, .octaves = c.octaves, .rate = 0});
    for (std::size_t k = 0; k < c.keys.size(); ++k) host->AddNoteOn(0, c.keys[k], 100 - 20 * static_cast<int>(k));
    const auto stepCount = static_cast<int64_t>(c.steps.size());
    std::vector<Played> played = RenderAndCollect(*host, kFirstStep);
    for (int64_t step = 0; step < stepCount; ++step) {
      // One block at the step: the engine holds exactly the step's notes,
      // with the velocities their keys were struck with.
      std::vector<Played> block = RenderAndCollect(*host, 512);
      for (int note : c.steps[static_cast<std::size_t>(step)]) {
        // The key it comes from: the one a whole number of octaves below.
        int struck = -1;
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
          if ((note - c.keys[k]) % 12 == 0 && note >= c.keys[k]) struck = 100 - 20 * static_cast<int>(k);
        }
        EXPECT_EQ(VelocityOfKeyDown(host->Plug(), note), struck) << c.name << " step " << step << " note " << note;
      }
      EXPECT_EQ(KeysDown(host->Plug()), static_cast<int>(c.steps[static_cast<std::size_t>(step)].size()))
          << c.name << " step " << step;
      played.insert(played.end(), block.begin(), block.end());
      if (step + 1 < stepCount) {
        const std::vector<Played> rest = RenderAndCollect(*host, kShortStep - 512);
        played.insert(played.end(), rest.begin(), rest.end());
      }
    }
    EXPECT_EQ(StepsPlayed(played), c.steps) << c.name << ":" << Describe(played);
    std::vector<int64_t> expectedFrames;
    for (int64_t step = 0; step < stepCount; ++step) {
      for (std::size_t k = 0; k < c.steps[static_cast<std::size_t>(step)].size(); ++k) {
        expectedFrames.push_back(kFirstStep + kShortStep * step);
      }
    }
    EXPECT_EQ(NoteOnFrames(played), expectedFrames) << c.name;
  }
}

TEST(ArpeggiatorHarness, PatternStartsAtTheFirstSampleOfTheBlockAfterTheChord) {
  struct Case {
    int block;
    int64_t chordFrame;
    int64_t firstStep;
  };
  for (const Case c : {Case{512, 0, 512}, Case{512, 511, 512}, Case{512, 512, 1024}, Case{64, 100, 128},
                       Case{1000, 999, 1000}, Case{1000, 1000, 2000}}) {
    auto host = test::MakeHost(48000.0, c.block);
    PutArpeggiatorInFx1(*host, {});
    PressKeys(*host, c.chordFrame, {60, 64});
    const std::vector<Played> played = RenderAndCollect(*host, c.firstStep + kStep + 1);
    const std::vector<int64_t> expected = {c.firstStep, c.firstStep + kStep};
    EXPECT_EQ(NoteOnFrames(played), expected) << "block " << c.block << " chord at " << c.chordFrame;
  }
}

TEST(ArpeggiatorHarness, StepLengthFollowsRateHostTempoAndSampleRate) {
  // Step = 60 / tempo x beats x rate samples; fractional lengths add up
  // and each step falls on the sample its time lies in.
  struct Case {
    int rate;
    double tempo;
    double sampleRate;
    int block;
    std::vector<int64_t> steps;  // after the first
  };
  const std::vector<Case> cases = {
      {0, 200.0, 48000.0, 64, {900, 1800, 2700}},            // "1/64"
      {1, 120.0, 48000.0, 512, {3000, 6000, 9000}},          // "1/32"
      {2, 150.0, 96000.0, 512, {6400, 12800, 19200}},        // "1/16T"
      {3, 120.0, 48000.0, 512, {6000, 12000, 18000}},        // "1/16"
      {4, 90.0, 48000.0, 512, {10666, 21333, 32000}},        // "1/8T"
      {5, 75.0, 48000.0, 333, {14400, 28800, 43200}},        // "1/16."
      {6, 120.0, 22050.0, 512, {5512, 11025, 16537}},        // "1/8"
      {7, 120.0, 44100.0, 512, {14700, 29400, 44100}},       // "1/4T"
      {8, 110.0, 48000.0, 1000, {19636, 39272, 58909}},      // "1/8."
      {9, 100.0, 44100.0, 1000, {26460, 52920}},             // "1/4"
      {10, 140.0, 44100.0, 256, {28350, 56700}},             // "1/4."
      {11, 240.0, 48000.0, 512, {24000, 48000}},             // "1/2"
      // A host tempo that is no positive number leaves the arpeggiator's
      // own, 120 BPM.
      {3, 0.0, 48000.0, 512, {6000, 12000, 18000}},
      {3, std::numeric_limits<double>::quiet_NaN(), 48000.0, 512, {6000, 12000, 18000}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(c.sampleRate, c.block);
    TimeInfo time;
    time.tempo = c.tempo;
    host->SetTimeInfo(time);
    PutArpeggiatorInFx1(*host, {.rate = c.rate, .gate = 0.0});
    PressKeys(*host, 0, {60});
    const int64_t first = c.block;
    const std::vector<Played> played = RenderAndCollect(*host, first + c.steps.back() + 1);
    std::vector<int64_t> expected = {first};
    for (int64_t step : c.steps) expected.push_back(first + step);
    EXPECT_EQ(NoteOnFrames(played), expected) << "rate " << c.rate << " at " << c.tempo << " BPM";
  }
}

TEST(ArpeggiatorHarness, TempoChangeOfTheHostSetsTheLengthOfTheNextStep) {
  // 120 BPM until frame 7168, then 60: the step struck at 6512 keeps the
  // 6000 samples it was given; the one at 12512 gets 12000, and its gate
  // 0.525 x 12000.
  auto host = test::MakeHost(48000.0, 512);
  PutArpeggiatorInFx1(*host, {});
  PressKeys(*host, 0, {60});
  std::vector<Played> played = RenderAndCollect(*host, 7168);
  TimeInfo slow;
  slow.tempo = 60.0;
  host->SetTimeInfo(slow);
  const std::vector<Played> later = RenderAndCollect(*host, 36513 - 7168);
  played.insert(played.end(), later.begin(), later.end());
  const std::vector<Played> expected = {{512, true, 60},    {3662, false, 60},  {6512, true, 60},
                                        {9662, false, 60},  {12512, true, 60},  {18812, false, 60},
                                        {24512, true, 60},  {30812, false, 60}, {36512, true, 60}};
  EXPECT_EQ(played, expected) << Describe(played);
}

struct SwingCase {
  const char* name;
  double sampleRate;
  double swingKnob;
  bool transport;
  double startPpq;
  int64_t chordFrame;
  std::vector<int64_t> steps;
};

void ExpectSwungSteps(const SwingCase& c) {
  auto host = test::MakeHost(c.sampleRate, 512);
  TimeInfo time;
  time.tempo = 120.0;
  time.ppqPos = c.startPpq;
  time.transportIsRunning = c.transport;
  host->SetTimeInfo(time);
  PutArpeggiatorInFx1(*host, {.gate = 0.0, .swing = c.swingKnob});
  PressKeys(*host, c.chordFrame, {60, 64, 67});
  const std::vector<Played> played = RenderAndCollect(*host, c.steps.back() + 1);
  EXPECT_EQ(NoteOnFrames(played), c.steps) << c.name << ":" << Describe(played);
}

TEST(ArpeggiatorHarness, SwingLengthensTheFirstStepOfEachPair) {
  // "1/16" at 120 BPM. Free-running at 48 kHz a pair lasts 12000 samples,
  // of which the first step takes 2 x swing. Synced to a running transport
  // (at 32768 Hz, where a beat is 16384 samples and every position is
  // exact), pairs start on every half beat of the host's position and the
  // second step sits at swing x the pair; a pattern started between grid
  // points plays its first step at once.
  const std::vector<SwingCase> cases = {
      {"free 0.5", 48000.0, 0.0, false, 0.0, 0, {512, 6512, 12512, 18512, 24512}},
      {"free 0.625", 48000.0, 0.5, false, 0.0, 0, {512, 8012, 12512, 20012, 24512}},
      {"free 0.75", 48000.0, 1.0, false, 0.0, 0, {512, 9512, 12512, 21512, 24512}},
      // The block at 3072 starts at beat 3.125 + 3072 / 16384 = 3.3125;
      // the grid lies at beats 3.5, 3.75, 4.0, 4.25: frames 6144 + 4096k.
      {"synced 0.5", 32768.0, 0.0, true, 3.125, 3000, {3072, 6144, 10240, 14336, 18432}},
      // Swung grid: beats 3.375, 3.5, 3.875, 4.0, 4.375.
      {"synced 0.75", 32768.0, 1.0, true, 3.125, 3000, {3072, 4096, 6144, 12288, 14336, 20480}},
      {"synced from 0", 32768.0, 0.0, true, 0.0, 0, {512, 4096, 8192, 12288}},
  };
  for (const SwingCase& c : cases) ExpectSwungSteps(c);
}

// Fails while the synced step clock takes a host position that lies a
// rounding error before a grid point (beat 3.9999999999999996 for 4.0) for
// the pair before it: the step on the grid point is struck, and again one
// sample later.
TEST(ArpeggiatorHarness, SyncedStepOnAGridPointIsStruckOnceWhateverTheRounding) {
  // 48 kHz, host at beat 3.1 at frame 0: the block at 4096 lies at beat
  // 3.2707; the grid at beats 3.5, 3.75, 4.0, 4.25 is frames 9600 + 6000k.
  ExpectSwungSteps({"synced 0.5", 48000.0, 0.0, true, 3.1, 4000, {4096, 9600, 15600, 21600, 27600}});
  ExpectSwungSteps({"synced 0.75", 48000.0, 1.0, true, 3.1, 4000, {4096, 6600, 9600, 18600, 21600, 30600}});
}

TEST(ArpeggiatorHarness, HostBlockLongerThanPromisedFollowsTheHostPositionInEachPiece) {
  // Reset for 512 frames, the host sends 2048: the plug-in renders four
  // pieces of 512, each at its own host position, so the synced, swung
  // steps fall where they fall with 512-frame blocks, and the audio is the
  // same sample for sample.
  constexpr int64_t kFrames = 12 * 2048;
  StereoBuffer audio[2];
  for (int run = 0; run < 2; ++run) {
    auto host = test::MakeHost(32768.0, 512);
    TimeInfo time;
    time.tempo = 120.0;
    time.ppqPos = 3.125;
    time.transportIsRunning = true;
    host->SetTimeInfo(time);
    PutArpeggiatorInFx1(*host, {.gate = 0.0, .swing = 1.0});
    PressKeys(*host, 3000, {60, 64, 67});
    audio[run].left.resize(kFrames);
    audio[run].right.resize(kFrames);
    const int block = run == 0 ? 512 : 2048;
    for (int64_t done = 0; done < kFrames; done += block) {
      host->ProcessBlock(block, audio[run].left.data() + done, audio[run].right.data() + done);
    }
  }
  ASSERT_GT(test::Peak(audio[0]), 0.01);
  EXPECT_EQ(audio[1].left, audio[0].left);
  EXPECT_EQ(audio[1].right, audio[0].right);
}

TEST(ArpeggiatorHarness, GateSetsWhenEachNoteIsReleased) {
  // One key, "1/16" at 120 BPM: steps of 6000 samples from 512; the note
  // ends gate x step after it began (0.05 + 0.95 x knob). With swing 0.75
  // the steps last 9000 and 3000 and the gate follows each.
  struct Case {
    double gateKnob;
    double swingKnob;
    std::vector<Played> expected;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, {{512, true, 60}, {812, false, 60}, {6512, true, 60}, {6812, false, 60}}},
      {0.5, 0.0, {{512, true, 60}, {3662, false, 60}, {6512, true, 60}, {9662, false, 60}}},
      {0.9, 0.0, {{512, true, 60}, {5942, false, 60}, {6512, true, 60}, {11942, false, 60}}},
      {0.99, 0.0, {{512, true, 60}, {6455, false, 60}, {6512, true, 60}, {12455, false, 60}}},
      {0.5, 1.0, {{512, true, 60}, {5237, false, 60}, {9512, true, 60}, {11087, false, 60}}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*host, {.gate = c.gateKnob, .swing = c.swingKnob});
    PressKeys(*host, 0, {60});
    ReleaseKeys(*host, 12000, {60});
    const std::vector<Played> played = RenderAndCollect(*host, 20000);
    EXPECT_EQ(played, c.expected) << "gate " << c.gateKnob << " swing " << c.swingKnob << ":" << Describe(played);
    EXPECT_EQ(KeysDown(host->Plug()), 0);
    EXPECT_EQ(host->Plug().ArpNotesStarted(), 0);
  }
}

TEST(ArpeggiatorHarness, FullGateTiesEachNoteIntoTheNextStep) {
  // From a gate of 0.995 no note-off is timed: a different note is struck
  // before the old one ends; the same note ends just before it is struck
  // again. Letting go of the keys ends the last note at the next step.
  struct Case {
    const char* name;
    double gateKnob;
    std::vector<int> keys;
    std::vector<Played> expected;
  };
  const std::vector<Case> cases = {
      {"two keys",
       1.0,
       {60, 64},
       {{512, true, 60}, {6512, true, 64}, {6512, false, 60}, {12512, true, 60}, {12512, false, 64},
        {18512, true, 64}, {18512, false, 60}, {24512, false, 64}}},
      {"one key",
       0.999,
       {60},
       {{512, true, 60}, {6512, false, 60}, {6512, true, 60}, {12512, false, 60}, {12512, true, 60},
        {18512, false, 60}, {18512, true, 60}, {24512, false, 60}}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*host, {.gate = c.gateKnob});
    PressKeys(*host, 0, c.keys);
    ReleaseKeys(*host, 20000, c.keys);
    std::vector<Played> played = RenderAndCollect(*host, 20000);
    EXPECT_EQ(KeysDown(host->Plug()), 1) << c.name;  // the tied notes never overlap twice
    const std::vector<Played> rest = RenderAndCollect(*host, 20000);
    played.insert(played.end(), rest.begin(), rest.end());
    EXPECT_EQ(played, c.expected) << c.name << ":" << Describe(played);
    EXPECT_EQ(KeysDown(host->Plug()), 0) << c.name;
    EXPECT_EQ(host->Plug().ArpNotesStarted(), 0) << c.name;
  }
}

TEST(ArpeggiatorHarness, ReleasedChordEndsItsSoundingNoteAtItsGateAndStops) {
  struct Case {
    const char* name;
    int64_t releaseFrame;
    std::vector<Played> expected;
  };
  const std::vector<Case> cases = {
      // Released while 64 sounds: it still ends at its gate.
      {"during a note", 7512, {{512, true, 60}, {3662, false, 60}, {6512, true, 64}, {9662, false, 64}}},
      // Released between notes: nothing further.
      {"between notes", 10000, {{512, true, 60}, {3662, false, 60}, {6512, true, 64}, {9662, false, 64}}},
      // Released inside the block of the next step, before it: the block's
      // steps were made at its start, so that one still plays, and ends.
      {"just before a step",
       12500,
       {{512, true, 60}, {3662, false, 60}, {6512, true, 64}, {9662, false, 64}, {12512, true, 67},
        {15662, false, 67}}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*host, {});
    PressKeys(*host, 0, {60, 64, 67});
    ReleaseKeys(*host, c.releaseFrame, {67, 60, 64});
    const std::vector<Played> played = RenderAndCollect(*host, 40000);
    EXPECT_EQ(played, c.expected) << c.name << ":" << Describe(played);
    EXPECT_EQ(KeysDown(host->Plug()), 0) << c.name;
    EXPECT_EQ(host->Plug().ArpNotesStarted(), 0) << c.name;
  }
}

TEST(ArpeggiatorHarness, HoldLatchesTheChordUntilANewOneIsPressed) {
  struct KeyEvent {
    int64_t frame;
    int note;
    bool down;
  };
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    int64_t holdOffFrame;  // -1: hold stays on
    std::vector<int64_t> frames;
    std::vector<int> notes;
  };
  const std::vector<Case> cases = {
      {"released chord keeps playing",
       {{0, 60, true}, {0, 64, true}, {0, 67, true}, {3000, 60, false}, {3000, 64, false}, {3000, 67, false}},
       -1,
       {512, 6512, 12512, 18512, 24512, 30512},
       {60, 64, 67, 60, 64, 67}},
      // The first key after all were up replaces the latched chord and
      // starts the pattern again at the next block.
      {"new key replaces it",
       {{0, 60, true}, {0, 64, true}, {0, 67, true}, {3000, 60, false}, {3000, 64, false}, {3000, 67, false},
        {13000, 72, true}, {14000, 72, false}},
       -1,
       {512, 6512, 12512, 13312, 19312, 25312},
       {60, 64, 67, 72, 72, 72}},
      // A key pressed while another is down joins the chord (the step
      // count wrapped at the one-note pattern, so 60 comes again first).
      {"second key joins",
       {{0, 60, true}, {1000, 64, true}, {2000, 60, false}, {3000, 64, false}},
       -1,
       {512, 6512, 12512, 18512, 24512},
       {60, 60, 64, 60, 64}},
      // Hold off drops the latched notes whose keys are up; 60 is still down.
      {"hold off keeps the keys down",
       {{0, 60, true}, {0, 64, true}, {0, 67, true}, {3000, 64, false}, {3000, 67, false}},
       7000,
       {512, 6512, 12512, 18512},
       {60, 64, 60, 60}},
  };
  for (const Case& c : cases) {
    auto host = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*host, {.hold = true});
    for (const KeyEvent& k : c.keys) {
      if (k.down) {
        host->AddNoteOn(k.frame, k.note, 100);
      } else {
        host->AddNoteOff(k.frame, k.note);
      }
    }
    if (c.holdOffFrame >= 0) host->AddParamChange(c.holdOffFrame, param::EffectValueParam(0, 5), 0.0);
    const std::vector<Played> played = RenderAndCollect(*host, c.frames.back() + 1);
    std::vector<int> notes;
    for (const Played& p : played) {
      if (p.on) notes.push_back(p.note);
    }
    EXPECT_EQ(NoteOnFrames(played), c.frames) << c.name << ":" << Describe(played);
    EXPECT_EQ(notes, c.notes) << c.name << ":" << Describe(played);
  }
}

// Keys down in the Single engine and in every part of the Performance
// engine.
int SoundingKeys(const Tarnwick& plug) {
  int count = KeysDown(plug);
  for (int part = 0; part < 8; ++part) count += test::PartKeysDown(plug, part);
  return count;
}

TEST(ArpeggiatorHarness, AllNotesOffControllersResetItAndReleaseItsNotes) {
  // The Performance (if any) is playing by 2048, when the keys come on
  // channel 2: tied steps of 60 64 67 from 2560; the controller comes on
  // channel 1 at 14348, while 64 sounds and 212 samples before the next
  // step, in the same block. In Performance mode (Init POLY4, parts 1..4
  // on channels 1..4) the part that plays the arpeggiator's notes does not
  // receive the controller itself.
  Performance poly4 = test::InitPerformance("- Initialize/Init POLY4.twp");
  poly4.multiTimbral = true;
  for (const bool performance : {false, true}) {
    for (int controller = 123; controller <= 127; ++controller) {
      SCOPED_TRACE(testing::Message() << (performance ? "Performance " : "Single ") << controller);
      auto host = test::MakeHost(48000.0, 512);
      if (performance) test::Publish(host->Plug(), poly4);
      PutArpeggiatorInFx1(*host, {.gate = 1.0});
      for (int note : {60, 64, 67}) host->AddNoteOn(2048, note, 100, 1);
      host->AddControlChange(14348, controller, 0, 0);
      std::vector<Played> played = RenderAndCollect(*host, 14848);
      ASSERT_EQ(host->Plug().PerformanceModeActive(), performance);
      EXPECT_EQ(SoundingKeys(host->Plug()), 0);
      // Released where the controller came, and the step the block had
      // made for 14560 was dropped with them.
      EXPECT_EQ(host->Plug().ArpNotesStarted(), 0);
      const std::vector<Played> beforeReset = {{2560, true, 60}, {8560, true, 64}, {8560, false, 60}};
      EXPECT_EQ(played, beforeReset) << Describe(played);
      // The keys still down were forgotten: nothing plays until a new key
      // comes, which then plays alone; letting go of the old keys changes
      // nothing.
      host->AddNoteOn(32048, 72, 100, 1);
      for (int note : {60, 64, 67}) host->AddNoteOff(39048, note, 1);
      played = RenderAndCollect(*host, 47048 - 14848);
      const std::vector<int64_t> expected = {32256, 38256, 44256};
      EXPECT_EQ(NoteOnFrames(played), expected) << Describe(played);
      EXPECT_EQ(StepsPlayed(played), (std::vector<std::vector<int>>{{72}, {72}, {72}}));
      EXPECT_EQ(host->Plug().ArpNotesStarted(), 1);
      EXPECT_EQ(SoundingKeys(host->Plug()), 1);
      if (performance) {
        EXPECT_EQ(test::PartKeysDown(host->Plug(), 1), 1);
      } else {
        EXPECT_EQ(VelocityOfKeyDown(host->Plug(), 72), 100);
      }
    }
  }
}

TEST(ArpeggiatorHarness, EngineSoundsAsIfTheNotesCameStraightAsMidiAtTheirSamples) {
  // The arpeggiated chord against the notes it must play, worked out by
  // hand and sent as MIDI to the same plug-in with the arpeggiator
  // bypassed: the audio is
  // identical sample for sample, so the engine plays each note exactly
  // where the render loop reports it.
  struct Case {
    const char* name;
    ArpKnobs knobs;
    std::vector<int> keys;
    int64_t releaseFrame;       // on a block boundary, like the chord: a key
                                // inside a block would cut it where the
                                // direct rendering has no cut
    std::vector<Played> notes;  // at one frame in the order they play
  };
  const std::vector<Case> cases = {
      {"Up, gate 0.525",
       {.gate = 0.5},
       {60, 64, 67},
       19968,
       {{512, true, 60}, {3662, false, 60}, {6512, true, 64}, {9662, false, 64}, {12512, true, 67},
        {15662, false, 67}, {18512, true, 60}, {21662, false, 60}}},
      {"Up, swing 0.75, tied",
       {.gate = 1.0, .swing = 1.0},
       {60, 64},
       22016,
       {{512, true, 60}, {9512, true, 64}, {9512, false, 60}, {12512, true, 60}, {12512, false, 64},
        {21512, true, 64}, {21512, false, 60}, {24512, false, 64}}},
  };
  constexpr int64_t kFrames = 28160;  // 55 blocks
  for (const Case& c : cases) {
    auto arpeggiated = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*arpeggiated, c.knobs);
    PressKeys(*arpeggiated, 0, c.keys);
    ReleaseKeys(*arpeggiated, c.releaseFrame, c.keys);
    StereoBuffer a;
    a.left.resize(kFrames);
    a.right.resize(kFrames);
    std::vector<Played> played;
    for (int64_t done = 0; done < kFrames; done += 512) {
      arpeggiated->ProcessBlock(512, a.left.data() + done, a.right.data() + done);
      for (const auto& event : arpeggiated->Plug().ArpEventsPlayed()) {
        played.push_back({done + event.sampleOffset, event.noteOn != 0, event.note});
      }
    }
    EXPECT_EQ(played, c.notes) << c.name << ":" << Describe(played);

    auto direct = test::MakeHost(48000.0, 512);
    PutArpeggiatorInFx1(*direct, c.knobs);
    direct->AddParamChange(0, param::BypassParam(0), 1.0);
    for (const Played& p : c.notes) {
      if (p.on) {
        direct->AddNoteOn(p.frame, p.note, 100);
      } else {
        direct->AddNoteOff(p.frame, p.note);
      }
    }
    const StereoBuffer b = direct->Render(kFrames);
    ASSERT_GT(test::Peak(b), 0.01) << c.name;
    std::size_t firstDifference = 0;
    while (firstDifference < b.Frames() && a.left[firstDifference] == b.left[firstDifference] &&
           a.right[firstDifference] == b.right[firstDifference]) {
      ++firstDifference;
    }
    EXPECT_EQ(firstDifference, b.Frames()) << c.name << ": the audio differs from frame " << firstDifference;
  }
}

TEST(ArpeggiatorHarness, InPerformanceModeEachNoteSoundsAndEndsInThePartOfItsKeysChannel) {
  // Init POLY4 played multi-timbrally: parts 1..4 on channels 1..4, two
  // notes each. The arpeggiator's note-offs carry no channel: the render
  // loop ends each note in the part that started it. A Performance switch
  // releases them all and resets the arpeggiator.
  Performance poly4 = test::InitPerformance("- Initialize/Init POLY4.twp");
  poly4.multiTimbral = true;
  auto host = test::MakeHost(48000.0, 512);
  Tarnwick& plug = host->Plug();
  test::Publish(plug, poly4);
  RenderAndCollect(*host, 512);
  ASSERT_TRUE(plug.PerformanceModeActive());
  PutArpeggiatorInFx1(*host, {}, 512);
  host->AddNoteOn(1024, 60, 100, 1);
  host->AddNoteOn(1024, 64, 100, 2);
  host->AddNoteOn(1024, 67, 100, 3);
  struct Step {
    int64_t frame;
    int note;
    int part;
  };
  // Steps from the block after the keys, 6000 samples apart.
  for (const Step step : {Step{1536, 60, 1}, Step{7536, 64, 2}, Step{13536, 67, 3}}) {
    RenderAndCollect(*host, step.frame - host->Position());
    const std::vector<Played> played = RenderAndCollect(*host, 512);
    EXPECT_EQ(played, (std::vector<Played>{{step.frame, true, step.note}})) << Describe(played);
    for (int part = 0; part < 8; ++part) {
      EXPECT_EQ(test::PartKeysDown(plug, part), part == step.part ? 1 : 0) << "note " << step.note << " part " << part;
    }
  }
  test::Publish(plug, poly4);
  RenderAndCollect(*host, 512);
  int keysDown = 0;
  for (int part = 0; part < 8; ++part) keysDown += test::PartKeysDown(plug, part);
  EXPECT_EQ(keysDown, 0);
  EXPECT_EQ(plug.ArpNotesStarted(), 0);
  // The keys are still down, but the arpeggiator forgot them.
  EXPECT_TRUE(RenderAndCollect(*host, 20000).empty());
}

TEST(ArpeggiatorHarness, NoNoteLeftSoundingAfterSettingsResetsAndTempoFromAnotherThread) {
  // One second of keys struck and released at random on channels 1..4,
  // with a controller 123..127 now and then, while another thread turns
  // every knob, switches and bypasses the arpeggiator, resets the effects,
  // asks for all notes off, switches between the Single voice and a
  // Performance (parts 1..4 on channels 1..4) and moves the host tempo and
  // transport. Then the knobs settle, every key is up, and once the longest
  // step has passed nothing sounds in either engine.
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  PutArpeggiatorInFx1(*host, {});
  constexpr int64_t kKeyFrames = 48000;
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  std::set<int> down;
  // A key is released on the channel it was struck on: note + 128 x channel.
  for (int64_t frame = 100; frame < kKeyFrames; frame += 20 + random(400)) {
    const int note = 48 + static_cast<int>(random(24));
    const auto held = std::find_if(down.begin(), down.end(), [note](int key) { return key % 128 == note; });
    if (held != down.end()) {
      host->AddNoteOff(frame, note, *held / 128);
      down.erase(held);
    } else {
      const int channel = static_cast<int>(random(4));
      host->AddNoteOn(frame, note, 1 + static_cast<int>(random(127)), channel);
      down.insert(note + 128 * channel);
    }
    if (random(60) == 0) host->AddControlChange(frame, 123 + static_cast<int>(random(5)), 0);
  }
  for (int key : down) host->AddNoteOff(kKeyFrames, key % 128, key / 128);
  Performance poly4 = test::InitPerformance("- Initialize/Init POLY4.twp");
  poly4.multiTimbral = true;

  // The knobs turn all the time; the switches, resets and tempo changes
  // come in rounds, one asked for every four blocks, so that the
  // arpeggiator gets to play in between.
  std::atomic<double> tempo{120.0};
  std::atomic<bool> transport{false};
  std::atomic<int> roundsAsked{0};
  std::atomic<int> roundsDone{0};
  std::atomic<bool> keysDone{false};
  std::atomic<bool> settled{false};
  std::thread other([&] {
    const auto setReal = [&plug](int index, double real) {
      plug.SetParameterValueFromHost(index, plug.Params().At(index).ToNormalized(real));
    };
    uint32_t state = 777;
    const auto pick = [&state](uint32_t range) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return state % range;
    };
    while (!keysDone.load()) {
      setReal(param::EffectValueParam(0, static_cast<int>(pick(6))), pick(1001) / 1000.0);
      // "1/64" and "1/32" at 120 BPM or more: many short steps, none
      // longer than 4500 samples.
      setReal(param::EffectValueParam(0, 2), pick(2) / 11.0);
      const int round = roundsDone.load();
      if (round < roundsAsked.load()) {
        // Off for two rounds, chosen again, bypassed for one round.
        if (round % 23 == 0) setReal(param::EffectTypeParam(0), 0.0);
        if (round % 23 == 2 || round % 17 == 9) setReal(param::EffectTypeParam(0), 12.0);
        if (round % 31 == 15) setReal(param::BypassParam(0), 1.0);
        if (round % 31 == 16) setReal(param::BypassParam(0), 0.0);
        if (round % 37 == 5) plug.EffectParams().ResetActiveEffects();
        if (round % 41 == 7) plug.RequestAllNotesOff();
        if (round % 19 == 3) test::Publish(plug, poly4, round % 38 == 3);
        tempo.store(120.0 + pick(180));
        transport.store(pick(3) == 0);
        roundsDone.store(round + 1);
      }
      std::this_thread::yield();
    }
    // Up, one octave, "1/16", gate 0.525, no swing, no hold.
    const double settledKnobs[6] = {0.0, 0.0, 3.0 / 11.0, 0.5, 0.0, 0.0};
    for (int k = 0; k < 6; ++k) setReal(param::EffectValueParam(0, k), settledKnobs[k]);
    setReal(param::BypassParam(0), 0.0);
    setReal(param::EffectTypeParam(0), 12.0);
    test::Publish(plug, poly4, true);
    tempo.store(120.0);
    transport.store(false);
    settled.store(true);
  });

  std::vector<double> left(64);
  std::vector<double> right(64);
  bool finite = true;
  int notesStruck = 0;
  const auto renderBlock = [&] {
    TimeInfo time;
    time.tempo = tempo.load();
    time.transportIsRunning = transport.load();
    host->SetTimeInfo(time);
    host->ProcessBlock(64, left.data(), right.data());
    finite = finite && test::AllFinite(StereoBuffer{left, right});
    for (const auto& event : plug.ArpEventsPlayed()) notesStruck += event.noteOn;
  };
  for (int block = 0; host->Position() <= kKeyFrames; ++block) {
    // At most one round behind: each round overlaps a block.
    if (block % 4 == 0) roundsAsked.fetch_add(1);
    while (roundsDone.load() < roundsAsked.load() - 1) std::this_thread::yield();
    renderBlock();
  }
  keysDone.store(true);
  while (!settled.load()) renderBlock();
  other.join();
  for (int block = 0; block < 30000 / 64; ++block) renderBlock();

  EXPECT_GE(roundsDone.load(), 186);
  EXPECT_GT(notesStruck, 20);  // it did play in between
  EXPECT_TRUE(finite);
  EXPECT_TRUE(plug.PerformanceModeActive());
  EXPECT_EQ(SoundingKeys(plug), 0);
  EXPECT_EQ(plug.ArpNotesStarted(), 0);
  EXPECT_EQ(plug.Effects().SlotAt(0).type, 12);
  EXPECT_FALSE(plug.Effects().Bypassed(0));
}

}  // namespace
}  // namespace tarn
