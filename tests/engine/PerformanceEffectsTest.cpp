// The performance effects played by the tone generator: delay echoes at
// their times and levels, the pan effect's movement, chords with strums.
#include <gtest/gtest.h>

#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// Eight notes on part 0 (a 584-sample delay tick), velocity-sensitive sine.
Performance DelayPerformance(int time, int level, int feedback, int shift = 24) {
  Performance perf = MakePerformance({8});
  perf.common.effectSelect = 1;
  perf.effectData.delayTime = static_cast<uint8_t>(time);
  perf.effectData.delayLevel = static_cast<uint8_t>(level);
  perf.effectData.delayFeedback = static_cast<uint8_t>(feedback);
  perf.effectData.delayPitchShift = static_cast<uint8_t>(shift);
  SetPartOp(perf, 0, 1, kOpVelocitySensitivity, 7);
  return perf;
}

// Sample index (from now) at which slot s first starts, within n samples.
int SamplesUntilStarted(PerformanceEngine& engine, int slot, int n) {
  for (int i = 0; i < n; ++i) {
    if (engine.Slot(slot).started) return i;
    float l = 0.0f, r = 0.0f;
    engine.Render(&l, &r, 1);
  }
  return -1;
}

TEST(PerformanceEffectsTest, EchoesComeAtTheirTicks) {
  // Delay time 3 with a 584-sample tick: 1,752, then every 4 ticks.
  auto engine = LoadedEngine(DelayPerformance(3, 99, 7));
  ASSERT_EQ(engine->NoteOn(0, 60, 127), 0x01);
  EXPECT_EQ(SamplesUntilStarted(*engine, 1, 5000), 1752);
  EXPECT_EQ(SamplesUntilStarted(*engine, 2, 5000), 4088 - 1752);
  EXPECT_EQ(SamplesUntilStarted(*engine, 3, 5000), 6424 - 4088);
  // Delay time 0: one sample after the note.
  auto quick = LoadedEngine(DelayPerformance(0, 99, 7));
  quick->NoteOn(0, 60, 127);
  EXPECT_EQ(SamplesUntilStarted(*quick, 1, 10), 1);
  // A short setup runs the faster tick: 3 x 486.67 = 1,460 samples.
  Performance small = DelayPerformance(3, 99, 7);
  small.common.parts[0].maxNotes = 4;
  auto fast = LoadedEngine(small);
  fast->NoteOn(0, 60, 127);
  EXPECT_EQ(SamplesUntilStarted(*fast, 1, 5000), 1460);
}

int FirstSounding(const std::vector<float>& s, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (std::abs(s[i]) > 1e-4f) return static_cast<int>(i);
  }
  return -1;
}

TEST(PerformanceEffectsTest, EchoOnsetsMeasuredFromSamples) {
  // A short note, then silence until its first echo 3 ticks (1,752 samples)
  // after it; the echo sounds as long as the note was held.
  auto engine = LoadedEngine(DelayPerformance(3, 99, 7));
  engine->NoteOn(0, 69, 127);
  std::vector<float> out = RenderMono(*engine, 200);
  engine->NoteOff(0, 69);
  const std::vector<float> rest = RenderMono(*engine, 2600);
  out.insert(out.end(), rest.begin(), rest.end());
  const int note = FirstSounding(out);
  ASSERT_GE(note, 0);
  // The note has died away before the echo comes.
  int silent = -1;
  for (std::size_t i = 200; i + 64 < out.size() && silent < 0; ++i) {
    if (std::all_of(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i + 64),
                    [](float v) { return std::abs(v) <= 1e-4f; })) {
      silent = static_cast<int>(i);
    }
  }
  ASSERT_GT(silent, 0);
  ASSERT_LT(silent, 1700);
  EXPECT_EQ(FirstSounding(out, static_cast<std::size_t>(silent)) - note, 1752);
}

TEST(PerformanceEffectsTest, EchoLevelsFallByTheFeedbackStep) {
  struct Case {
    int level, feedback, velocity;
    std::vector<int> attenuations;  // of the echoes played
  };
  // att = ((EchoLevelTable[level] + EchoVelocityTable[velocity]) >> 7) + feedback step x echoes played.
  const Case cases[] = {
      {99, 0, 127, {1}},                                   // (59 + 73) >> 7 = 1, then +255
      {99, 7, 127, {1, 15, 29, 43, 57, 71, 85, 99, 113}},  // nine echoes at feedback 7
      {50, 3, 64, {111}},                                  // (8096 + 6144) >> 7, then 150
      {6, 7, 127, {}},                                      // levels 0..6: no echo
      {0, 0, 127, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100 + c.feedback);
    auto engine = LoadedEngine(DelayPerformance(0, c.level, c.feedback));
    engine->NoteOn(0, 60, c.velocity);
    // Each echo starts the newest voice; its attenuation stands in for the velocity.
    std::vector<int> heard;
    uint64_t newest = engine->Slot(0).age;
    for (int i = 0; i < 40 * 584; i += 64) {
      RenderMono(*engine, 64);
      for (int s = 0; s < 8; ++s) {
        if (engine->Slot(s).age <= newest) continue;
        newest = engine->Slot(s).age;
        heard.push_back(engine->SlotAttenuation(s));
      }
    }
    EXPECT_EQ(heard, c.attenuations);
  }
}

TEST(PerformanceEffectsTest, EchoesAreQuieterAndShiftedInPitch) {
  // Pitch shift +12 on note 100: 112 and 124 both fold back to 100.
  auto folded = LoadedEngine(DelayPerformance(0, 99, 7, 36));
  folded->NoteOn(0, 100, 127);
  RenderMono(*folded, 584 * 3);
  EXPECT_EQ(folded->Slot(1).note, 100);
  EXPECT_EQ(folded->Slot(2).note, 100);

  // -12 on note 72: the first echo plays 60, an octave lower and quieter.
  auto engine = LoadedEngine(DelayPerformance(4, 60, 5, 12));
  engine->NoteOn(0, 72, 100);
  const std::vector<float> note = RenderMono(*engine, 2000);
  engine->NoteOff(0, 72);
  RenderMono(*engine, 4 * 584 - 2000 + 600);
  const std::vector<float> echo = RenderMono(*engine, 1200);
  EXPECT_NEAR(MeasureFrequency(echo), NoteFrequency(60), 1.0);
  EXPECT_LT(Peak(echo), 0.6 * Peak(note));
  EXPECT_GT(Peak(echo), 0.05 * Peak(note));
  // The release follows the note-off by the same intervals.
  RenderMono(*engine, 4 * 584);
  EXPECT_FALSE(engine->Slot(1).keyDown);
}

TEST(PerformanceEffectsTest, AFullEchoTableSchedulesNoMore) {
  auto engine = LoadedEngine(DelayPerformance(127, 99, 7));
  for (int i = 0; i < 64; ++i) engine->NoteOn(0, 30 + i, 100);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(engine->Echo(i).active);
  engine->NoteOn(0, 100, 100);
  int forNote = 0;
  for (int i = 0; i < 64; ++i) forNote += engine->Echo(i).note == 100 ? 1 : 0;
  EXPECT_EQ(forNote, 0);
}

TEST(PerformanceEffectsTest, PanByNoteGivesEqualSidesAtTheMiddleKey) {
  Performance perf = MakePerformance({2, 2});
  perf.common.effectSelect = 2;
  perf.effectData.panSelect = 2;
  perf.effectData.panRange = 99;
  perf.common.parts[0].outputAssign = 1;
  perf.common.parts[1].outputAssign = 2;
  perf.multiTimbral = false;
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 64, 100);
  // LevelCurve[127] and LevelCurve[128] are both 32.
  EXPECT_EQ(engine->PanEffectAttenuation(0), 32);
  EXPECT_EQ(engine->PanEffectAttenuation(1), 32);
  engine->NoteOff(0, 64);
  engine->NoteOn(0, 100, 100);  // a new phrase, high: output II louder
  EXPECT_GT(engine->PanEffectAttenuation(0), engine->PanEffectAttenuation(1));
}

TEST(PerformanceEffectsTest, PanByLfoMovesTheLevelBetweenTheOutputs) {
  Performance perf = MakePerformance({2, 2});
  perf.common.effectSelect = 2;
  perf.effectData.panSelect = 0;
  perf.effectData.panRange = 99;
  perf.common.parts[0].outputAssign = 1;  // left
  perf.common.parts[1].outputAssign = 2;  // right
  SetPartCommon(perf, 0, kLfoSpeed, 70);  // part 0's vibrato LFO moves the pan
  perf.multiTimbral = false;
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 69, 100);
  // One window per 584-sample tick over a few LFO cycles: the two sides
  // swing, and against each other.
  std::vector<double> left, right;
  RenderStereo(*engine, 2 * 584, 584);
  for (int w = 0; w < 60; ++w) {
    const Stereo s = RenderStereo(*engine, 584, 584);
    left.push_back(Rms(s.left, 0, s.left.size()));
    right.push_back(Rms(s.right, 0, s.right.size()));
  }
  EXPECT_GT(*std::max_element(left.begin(), left.end()), 2.0 * *std::min_element(left.begin(), left.end()));
  EXPECT_GT(*std::max_element(right.begin(), right.end()), 2.0 * *std::min_element(right.begin(), right.end()));
  double ml = 0.0, mr = 0.0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    ml += left[i] / static_cast<double>(left.size());
    mr += right[i] / static_cast<double>(right.size());
  }
  double cov = 0.0, vl = 0.0, vr = 0.0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    cov += (left[i] - ml) * (right[i] - mr);
    vl += (left[i] - ml) * (left[i] - ml);
    vr += (right[i] - mr) * (right[i] - mr);
  }
  EXPECT_LT(cov / std::sqrt(vl * vr), -0.8);
}

TEST(PerformanceEffectsTest, StrumOnsetMeasuredFromSamples) {
  // The same key with and without a strummed octave: the outputs part where
  // the strum starts, 23 samples after the key's own onset.
  Performance perf = MakePerformance({4});
  perf.common.effectSelect = 3;
  perf.effectData.chordNotes[9] = {24, kChordNoNote, kChordNoNote, kChordNoNote};
  auto alone = LoadedEngine(perf);
  perf.effectData.chordNotes[9] = {24, 36, kChordNoNote, kChordNoNote};
  auto strummed = LoadedEngine(perf);
  alone->NoteOn(0, 69, 100);
  strummed->NoteOn(0, 69, 100);
  const std::vector<float> a = RenderMono(*alone, 128, 128);
  const std::vector<float> b = RenderMono(*strummed, 128, 128);
  const int onset = FirstSounding(a);
  int parted = -1;
  for (std::size_t i = 0; i < a.size() && parted < 0; ++i) {
    if (a[i] != b[i]) parted = static_cast<int>(i);
  }
  ASSERT_GE(onset, 0);
  EXPECT_EQ(parted - onset, 23);
}

TEST(PerformanceEffectsTest, ChordPlaysItsNotesStrummed) {
  // Key C with entries 24, 28, 31, 49: the key, a major third and a fifth.
  Performance perf = MakePerformance({4});
  perf.common.effectSelect = 3;
  perf.effectData.chordNotes[0] = {24, 28, 31, kChordNoNote};
  auto engine = LoadedEngine(perf);
  EXPECT_EQ(engine->NoteOn(0, 60, 100), 0x01);
  EXPECT_EQ(engine->Slot(0).note, 60);
  EXPECT_EQ(SamplesUntilStarted(*engine, 1, 100), 23);
  EXPECT_EQ(engine->Slot(1).note, 64);
  EXPECT_EQ(SamplesUntilStarted(*engine, 2, 100), 23);
  EXPECT_EQ(engine->Slot(2).note, 67);
  EXPECT_FALSE(engine->Slot(3).started);
  // All three sound, and the key's release lets all three go.
  const std::vector<float> chord = RenderMono(*engine, 8192);
  EXPECT_GT(Peak(chord), 0.1);
  engine->NoteOff(0, 60);
  for (int s = 0; s < 3; ++s) EXPECT_FALSE(engine->Slot(s).keyDown) << s;
  // A key released before its strum cancels it.
  engine->NoteOn(0, 72, 100);
  engine->NoteOff(0, 72);
  RenderMono(*engine, 100);
  EXPECT_EQ(StartedSlots(*engine), 0);
}

}  // namespace
}  // namespace tarn
