// Rendering: pieces end exactly at due events, so a block renders the same
// samples as one-sample calls; glides step by the glide table.
#include <gtest/gtest.h>

#include "tests/engine/PerformanceTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

// Two parts on the chip LFOs (one of them sample-and-hold), a third with its
// own LFO, a vibrato part, a glide in progress and a chord effect.
Performance BusyPerformance() {
  Performance perf = MakePerformance({3, 2, 2, 1});
  perf.lfoOwn = {false, false, true, false, false, false, false, false};
  perf.common.parts[0].lfoSelect = 1;
  perf.common.parts[1].lfoSelect = 2;
  perf.common.parts[3].lfoSelect = 3;
  for (int p = 0; p < 4; ++p) {
    SetPartCommon(perf, p, kLfoSpeed, 85 + p);
    SetPartCommon(perf, p, kLfoPitchModDepth, 80);
    SetPartCommon(perf, p, kLfoAmpModDepth, 60);
    SetPartCommon(perf, p, kPitchModSensitivity, 6);
    SetPartCommon(perf, p, kAmpModSensitivity, 2);
    SetPartCommon(perf, p, kLfoSync, 1);
    SetPartOp(perf, p, 1, kOpAmEnable, 1);
  }
  SetPartCommon(perf, 1, kLfoWave, kLfoWaveSampleAndHold);
  SetPartCommon(perf, 2, kLfoDelay, 90);
  SetPartCommon(perf, 0, kPortamentoTime, 40);
  perf.common.effectSelect = 3;
  perf.effectData.chordNotes[7] = {24, 28, 31, 36};  // G: key, third, fifth, octave
  return perf;
}

void PlayBusyPhrase(PerformanceEngine& engine) {
  engine.NoteOn(0, 55, 100);  // chord on part 0 with strums at +23, +46, +69
  engine.NoteOn(1, 64, 90);
  engine.NoteOn(2, 67, 80);
  engine.NoteOn(3, 72, 70);
}

TEST(PerformanceRenderTest, BlocksRenderTheSameSamplesAsSingleSampleCalls) {
  const Performance perf = BusyPerformance();
  auto blocks = LoadedEngine(perf);
  auto samples = LoadedEngine(perf);
  // Start a glide that ticks inside the next block, then render both ways.
  for (auto* engine : {blocks.get(), samples.get()}) {
    RenderMono(*engine, 550, 50);
    PlayBusyPhrase(*engine);
  }
  const Stereo a = RenderStereo(*blocks, 64 * 40, 64);
  const Stereo b = RenderStereo(*samples, 64 * 40, 1);
  ASSERT_GT(Peak(a.left), 0.05);
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    ASSERT_EQ(a.left[i], b.left[i]) << i;
    ASSERT_EQ(a.right[i], b.right[i]) << i;
  }
}

TEST(PerformanceRenderTest, ALongCallSplitsAtTheGlideTickAndLfoSteps) {
  Performance perf = MakePerformance({2, 2});
  perf.common.parts[0].lfoSelect = 1;
  SetPartCommon(perf, 0, kLfoSpeed, 99);  // a step every 8 samples
  SetPartCommon(perf, 0, kLfoPitchModDepth, 99);
  SetPartCommon(perf, 0, kPitchModSensitivity, 7);
  SetPartCommon(perf, 0, kPortamentoTime, 30);
  auto whole = LoadedEngine(perf);
  auto stepped = LoadedEngine(perf);
  for (auto* engine : {whole.get(), stepped.get()}) {
    RenderMono(*engine, 540);  // the glide tick falls 44 samples into the next call
    engine->NoteOn(0, 48, 100);
    engine->NoteOn(0, 84, 100);
  }
  const Stereo a = RenderStereo(*whole, 64, 64);
  const Stereo b = RenderStereo(*stepped, 64, 1);
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(a.left[i], b.left[i]) << i;
  EXPECT_NE(whole->Slot(1).currentPitch, whole->Slot(1).targetPitch);
  EXPECT_GT(whole->Slot(1).currentPitch, 48.0);  // one glide step was taken inside
}

TEST(PerformanceRenderTest, GlideStepsByTheGlideTable) {
  // Portamento time 50 (table entry 39) from 60 to 72: 156/256 semitone while
  // 12 whole semitones remain, 117 for 8..11, 78 for 4..7, 39 below.
  Performance perf = MakePerformance({2});
  SetPartCommon(perf, 0, kPortamentoTime, 50);
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 60, 100);
  RenderMono(*engine, 584);
  engine->NoteOff(0, 60);
  engine->NoteOn(0, 72, 100);
  const int slot = engine->Slot(0).note == 72 ? 0 : 1;
  ASSERT_EQ(engine->Slot(slot).currentPitch, 60.0);
  int position = 60 * 256;
  int ticks = 0;
  while (position < 72 * 256) {
    const int remaining = 72 * 256 - position;
    const int step = (remaining / 256 / 4 + 1) * 39;
    position += std::min(step, remaining);
    RenderMono(*engine, 584, 584);
    ++ticks;
    ASSERT_EQ(engine->Slot(slot).currentPitch * 256.0, position) << ticks;
  }
  EXPECT_GT(ticks, 30);
  // Portamento time 0 in the middle of a glide: the next tick lands.
  engine->NoteOn(0, 48, 100);
  const int other = 1 - slot;
  RenderMono(*engine, 584, 584);
  EXPECT_GT(engine->Slot(other).currentPitch, 48.0);
  EXPECT_LT(engine->Slot(other).currentPitch, 72.0);
  ASSERT_TRUE(engine->SetPartVoiceParam(0, CommonParamIndex(kPortamentoTime), 0));
  RenderMono(*engine, 584, 584);
  EXPECT_EQ(engine->Slot(other).currentPitch, 48.0);
}

TEST(PerformanceRenderTest, ChordStrumLandsOnItsSampleInsideABlock) {
  Performance perf = MakePerformance({4});
  perf.common.effectSelect = 3;
  perf.effectData.chordNotes[0] = {24, 36, kChordNoNote, kChordNoNote};  // C and its octave
  auto engine = LoadedEngine(perf);
  engine->NoteOn(0, 60, 100);
  EXPECT_EQ(engine->Slot(0).note, 60);
  EXPECT_FALSE(engine->Slot(1).started);
  engine->Render(std::vector<float>(22).data(), std::vector<float>(22).data(), 22);
  EXPECT_FALSE(engine->Slot(1).started);
  std::vector<float> left(64), right(64);
  engine->Render(left.data(), right.data(), 64);  // the strum is due at sample 23
  EXPECT_EQ(engine->Slot(1).note, 72);
  EXPECT_EQ(engine->Now(), 86u);
}

}  // namespace
}  // namespace tarn
