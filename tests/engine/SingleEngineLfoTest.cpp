// Modulation on the Single engine: the controllers' LFO depths, the LFO delay,
// LFO sync, and sample-exact pieces (ticks, LFO steps, the early AM step).
#include <gtest/gtest.h>

#include "core/engine/SingleEngine.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

TEST(SingleEngineLfoTest, ModulationControllersSetTheLfoDepths) {
  struct Case {
    const char* what;
    CommonRow range;
    void (SingleEngine::*set)(double);
    int pm;
    int am;
  };
  // Range 99 (255) at full controller: 255 x 127 x 2 >> 8 = 253 -> PM 126.
  const Case cases[] = {
      {"mod wheel pitch", kModWheelPitch, &SingleEngine::SetModWheel, 126, 0},
      {"foot pitch", kFootPitch, &SingleEngine::SetFoot, 126, 0},
      {"breath pitch", kBreathPitch, &SingleEngine::SetBreath, 126, 0},
  };
  for (const Case& c : cases) {
    SingleEngine engine;
    (engine.*c.set)(0.0);
    SetCommon(engine, c.range, 99);
    EXPECT_EQ(PmDepthRegister(engine), 0) << c.what;
    (engine.*c.set)(1.0);
    EXPECT_EQ(PmDepthRegister(engine), c.pm) << c.what;
    EXPECT_EQ(AmDepthRegister(engine), c.am) << c.what;
    (engine.*c.set)(0.0);
    EXPECT_EQ(PmDepthRegister(engine), 0) << c.what;
  }
  // The voice's own LFO depths at full scale: 254 -> PM 127, AM curve 127.
  SingleEngine engine;
  SetCommon(engine, kLfoPitchModDepth, 99);
  SetCommon(engine, kLfoAmpModDepth, 99);
  EXPECT_EQ(PmDepthRegister(engine), 127);
  EXPECT_EQ(AmDepthRegister(engine), 127);
}

// Frequencies of consecutive windows of a note, to hear vibrato.
std::pair<double, double> FrequencySpread(SingleEngine& engine) {
  RenderLeft(engine, 1000);
  double lo = 1e9, hi = 0.0;
  for (int w = 0; w < 24; ++w) {
    const double f = MeasureFrequency(RenderLeft(engine, 1200));
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  return {lo, hi};
}

TEST(SingleEngineLfoTest, ModWheelBringsInAudibleVibrato) {
  SingleEngine engine;
  SetCommon(engine, kLfoWave, 2);
  SetCommon(engine, kLfoSpeed, 35);
  SetCommon(engine, kPitchModSensitivity, 7);
  SetCommon(engine, kModWheelPitch, 99);
  engine.NoteOn(69, 100);
  auto [lo, hi] = FrequencySpread(engine);
  EXPECT_LT(CentsOff(hi, lo), 2.0);
  engine.SetModWheel(1.0);
  std::tie(lo, hi) = FrequencySpread(engine);
  EXPECT_GT(CentsOff(hi, lo), 100.0);
  EXPECT_LT(lo, 440.0);
  EXPECT_GT(hi, 440.0);
}

TEST(SingleEngineLfoTest, LfoDelayHoldsTheDepthThenRampsIn) {
  SingleEngine engine;
  SetCommon(engine, kLfoPitchModDepth, 99);
  SetCommon(engine, kLfoDelay, 1);  // 1,152 a tick: 15 ticks countdown, 15 ticks ramp
  EXPECT_EQ(PmDepthRegister(engine), 127);  // no note yet: full depth
  engine.NoteOn(60, 100);
  EXPECT_EQ(PmDepthRegister(engine), 0);
  RenderLeft(engine, 584 * 15 + 583);
  EXPECT_EQ(PmDepthRegister(engine), 0);
  RenderLeft(engine, 1);  // tick 16: depth scale 1,152 >> 6 = 18 -> PM 17 >> 1
  EXPECT_EQ(PmDepthRegister(engine), 8);
  RenderLeft(engine, 584);  // tick 17: the depth follows on even ticks only
  EXPECT_EQ(PmDepthRegister(engine), 8);
  RenderLeft(engine, 584);  // tick 18: 3,456 >> 6 = 54 -> 53 >> 1
  EXPECT_EQ(PmDepthRegister(engine), 26);
  RenderLeft(engine, 584 * 12);  // tick 30: full
  EXPECT_EQ(PmDepthRegister(engine), 127);

  // A legato note in mono does not restart the delay; a new phrase does.
  SetCommon(engine, kPolyMono, 1);
  engine.NoteOn(62, 100);
  EXPECT_EQ(PmDepthRegister(engine), 0);
  RenderLeft(engine, 584 * 40);
  EXPECT_EQ(PmDepthRegister(engine), 127);
  engine.NoteOn(64, 100);
  EXPECT_EQ(PmDepthRegister(engine), 127);

  // Setting 0 switches the delay off at once.
  engine.NoteOff(64);
  engine.NoteOff(62);
  engine.NoteOn(65, 100);
  EXPECT_EQ(PmDepthRegister(engine), 0);
  SetCommon(engine, kLfoDelay, 0);
  EXPECT_EQ(PmDepthRegister(engine), 127);
}

TEST(SingleEngineLfoTest, LfoSyncRestartsThePositionAtEveryKeyOn) {
  SingleEngine engine;
  SetCommon(engine, kLfoSync, 1);
  SetCommon(engine, kLfoSpeed, 80);  // a step every 8 samples
  EXPECT_EQ(engine.Chip(0).Shadow(0x1B), 0x10);
  const auto& lfo1 = [&]() { return engine.Chip(0).Engine().GetRegisters().GetLfoOverride(0); };
  RenderLeft(engine, 300);
  EXPECT_NE(lfo1().pmPosition, 0);
  engine.NoteOn(60, 100);
  EXPECT_EQ(lfo1().enable, 1);
  EXPECT_EQ(lfo1().pmPosition, 0);
  EXPECT_EQ(lfo1().amPosition, 0);
  RenderLeft(engine, 100);
  EXPECT_NE(lfo1().pmPosition, 0);
  engine.NoteOn(64, 100);
  EXPECT_EQ(lfo1().pmPosition, 0);
  EXPECT_EQ(lfo1().amPosition, 0);
  // Without sync a key on leaves the position alone.
  SetCommon(engine, kLfoSync, 0);
  RenderLeft(engine, 100);
  const int position = lfo1().pmPosition;
  engine.NoteOn(67, 100);
  EXPECT_EQ(lfo1().pmPosition, position);
}

TEST(SingleEngineLfoTest, SettingTheSameLfoSpeedStillReconfigures) {
  SingleEngine engine;
  SetCommon(engine, kLfoSpeed, 20);  // period 128
  RenderLeft(engine, 1000);
  EXPECT_EQ(engine.Lfo().StepTimer(), 1000u);
  SetCommon(engine, kLfoSpeed, 20);
  EXPECT_EQ(engine.Lfo().StepTimer(), 1000u % 16u % 8u);  // noise step count & 7
  SetCommon(engine, kLfoDelay, 0);  // an unchanged value of another row does nothing
  RenderLeft(engine, 10);
  EXPECT_EQ(engine.Lfo().StepTimer(), 1000u % 16u % 8u + 10u);
}

// A voice in which every timed event is audible: a slow glide in progress,
// fast pitch and amplitude LFO with the early AM step.
void PrepareBusyVoice(SingleEngine& engine) {
  SetOp(engine, 1, kOpAmEnable, 1);
  SetCommon(engine, kLfoWave, 1);
  SetCommon(engine, kLfoSpeed, 20);  // a step every 128 samples
  SetCommon(engine, kLfoPitchModDepth, 99);
  SetCommon(engine, kLfoAmpModDepth, 99);
  SetCommon(engine, kPitchModSensitivity, 7);
  SetCommon(engine, kAmpModSensitivity, 3);
  SetCommon(engine, kPortamentoTime, 99);
  engine.NoteOn(48, 100);
  engine.NoteOff(48);
  engine.NoteOn(84, 100);
}

TEST(SingleEngineLfoTest, A64SampleCallSplitsExactlyAtTheTickAndTheLfoStep) {
  SingleEngine whole;
  SingleEngine bySample;
  PrepareBusyVoice(whole);
  PrepareBusyVoice(bySample);

  // Samples 0..579, then one call of 64 (580..643): it holds the glide tick
  // at 584, the early AM step at 635 and the LFO step at 640.
  std::vector<float> left(644), right(644);
  whole.Render(left.data(), right.data(), 580);
  const double pitchBefore = whole.Slot(1).currentPitch;
  const uint8_t pmBefore = whole.Lfo().PmPosition();
  whole.Render(left.data() + 580, right.data() + 580, 64);
  EXPECT_GT(whole.Slot(1).currentPitch, pitchBefore);  // the tick happened
  EXPECT_NE(whole.Lfo().PmPosition(), pmBefore);       // and the step

  // The same samples rendered one at a time cannot merge any event with
  // another: both must agree sample for sample.
  std::vector<float> expectL(644), expectR(644);
  for (int i = 0; i < 644; ++i) bySample.Render(&expectL[static_cast<std::size_t>(i)], &expectR[static_cast<std::size_t>(i)], 1);
  for (int i = 0; i < 644; ++i) {
    ASSERT_EQ(left[static_cast<std::size_t>(i)], expectL[static_cast<std::size_t>(i)]) << "sample " << i;
    ASSERT_EQ(right[static_cast<std::size_t>(i)], expectR[static_cast<std::size_t>(i)]) << "sample " << i;
  }
  EXPECT_EQ(whole.Slot(1).currentPitch, bySample.Slot(1).currentPitch);
}

TEST(SingleEngineLfoTest, LongCallsMatchShortCallsOverManyEvents) {
  // Four chips, a second of sound, odd call sizes: same samples.
  SingleEngine a;
  SingleEngine b;
  for (SingleEngine* e : {&a, &b}) {
    e->SetVoiceCount(32);
    PrepareBusyVoice(*e);
    SetCommon(*e, kLfoDelay, 70);
    for (int k = 0; k < 31; ++k) e->NoteOn(40 + k, 100);
  }
  const int n = 56000;
  const std::vector<float> la = RenderLeft(a, n, 4096);
  const std::vector<float> lb = RenderLeft(b, n, 37);
  for (int i = 0; i < n; ++i) ASSERT_EQ(la[static_cast<std::size_t>(i)], lb[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
}  // namespace tarn
