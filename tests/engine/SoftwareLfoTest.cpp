#include "core/engine/SoftwareLfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/engine/ChipArray.h"
#include "core/engine/VoiceFields.h"

namespace tarn {
namespace {

using namespace voice_row;

void SetCommon(VoiceParams& voice, CommonRow row, int value) {
  voice.values[static_cast<std::size_t>(CommonParamIndex(row))] = value;
}

const fm::LfoOverride& Override(const ChipArray& chips, int chip, int lfo) {
  return chips[chip].Engine().GetRegisters().GetLfoOverride(static_cast<uint32_t>(lfo));
}

TEST(SoftwareLfoTest, SpeedFractionSpreadsExtraStepsOverSixteen) {
  // Over 16 steps a phase-mode value falls by 16 + fraction.
  for (int fraction : {0, 1, 5, 8, 15}) {
    uint8_t v = 255;
    int total = 0;
    for (int s = 0; s < 16; ++s) {
      const uint8_t next = SoftwareLfo::ComputeValue(false, s, fraction, v, 0, 0);
      const int fall = static_cast<uint8_t>(v - next);
      EXPECT_TRUE(fall == 1 || fall == 2) << fraction << "/" << s;
      total += fall;
      v = next;
    }
    EXPECT_EQ(total, 16 + fraction) << fraction;
  }
  // Fraction 8 adds on every even step, fraction 1 only on step 7.
  EXPECT_EQ(SoftwareLfo::ComputeValue(false, 0, 8, 100, 0, 0), 98);
  EXPECT_EQ(SoftwareLfo::ComputeValue(false, 1, 8, 100, 0, 0), 99);
  EXPECT_EQ(SoftwareLfo::ComputeValue(false, 7, 1, 100, 0, 0), 98);
  EXPECT_EQ(SoftwareLfo::ComputeValue(false, 6, 1, 100, 0, 0), 99);
  EXPECT_EQ(SoftwareLfo::ComputeValue(false, 15, 15, 0, 0, 0), 255);  // wraps
}

TEST(SoftwareLfoTest, SampleAndHoldTakesNoiseBits9To16) {
  // Held: bits 9..16 of the latched noise, 0xAB00 >> 9 = 0x55.
  EXPECT_EQ(SoftwareLfo::ComputeValue(true, 1, 0, 0, 0xAB00, 0), 0x55);
  // Refreshed (noise step count with bit 3, or an extra step): the two lowest
  // bits come from the noise 16 steps later; the others stay.
  EXPECT_EQ(SoftwareLfo::ComputeValue(true, 1, 0, 0, 0xAB00, 8) & 0xFC, 0x54);
  EXPECT_EQ(SoftwareLfo::ComputeValue(true, 0, 8, 0, 0xAB00, 0) & 0xFC, 0x54);
}

TEST(SoftwareLfoTest, NoiseRegisterFeedsInvertedXorOfBits0And3) {
  EXPECT_EQ(SoftwareLfo::NoiseStep(0), 0x10000u);
  EXPECT_EQ(SoftwareLfo::NoiseStep(0x10000), 0x18000u);
  EXPECT_EQ(SoftwareLfo::NoiseStep(0x1FFF8), 0x0FFFCu);  // bit 3 set: feeds 0
  EXPECT_EQ(SoftwareLfo::NoiseStep(0x9), 0x10004u);     // both set: feeds 1
}

// Steps taken several at once land where single steps do, from registers
// all over the 17-bit range.
TEST(SoftwareLfoTest, SeveralNoiseStepsAtOnceAreSingleSteps) {
  int mismatches = 0;
  for (uint32_t reg = 0; reg < 0x20000u; reg += 97) {
    uint32_t single = reg;
    for (int k = 1; k <= 13; ++k) {
      single = SoftwareLfo::NoiseStep(single);
      if (SoftwareLfo::NoiseSteps(reg, k) != single) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(SoftwareLfo::NoiseSteps(0, 2), 0x18000u);
}

TEST(SoftwareLfoTest, StepPeriodFollowsSpeed) {
  ChipArray chips;
  VoiceParams voice;
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo1);
  struct Case {
    int wave;
    int speed;
    int shift;
    int fraction;
  };
  const Case cases[] = {
      {0, 0, 18, 0},   // table byte 0
      {0, 20, 7, 5},   // 181 = 0xB5
      {2, 50, 5, 15},  // 223 = 0xDF
      {1, 80, 3, 6},   // 246 = 0xF6
      {3, 0, 18, 0},
      {3, 50, 10, 0},  // 33,000 >> 12 = 8; (33,000 >> 8) & 15 = 0
      {3, 99, 3, 15},  // 65,340 >> 12 = 15; 65,340 >> 8 = 255
  };
  for (const Case& c : cases) {
    SetCommon(voice, kLfoWave, c.wave);
    SetCommon(voice, kLfoSpeed, c.speed);
    EXPECT_EQ(lfo.PeriodShift(), c.shift) << c.wave << "/" << c.speed;
    EXPECT_EQ(lfo.SpeedFraction(), c.fraction) << c.wave << "/" << c.speed;
  }
}

// Runs the LFO one sample at a time as an engine would, recording the
// positions that each sample hears.
struct Trace {
  std::vector<int> am;
  std::vector<int> pm;
};

Trace RunSamples(SoftwareLfo& lfo, const ChipArray& chips, int samples) {
  Trace t;
  for (int i = 0; i < samples; ++i) {
    const int allowed = lfo.PrepareNextPiece();
    EXPECT_GE(allowed, 1);
    t.am.push_back(Override(chips, 0, 0).amPosition);
    t.pm.push_back(Override(chips, 0, 0).pmPosition);
    lfo.Advance(1);
  }
  return t;
}

TEST(SoftwareLfoTest, PhaseModeStepsOnExactSamplesWithTheAmStepFiveEarlier) {
  ChipArray chips;
  chips.chipCount = 2;
  VoiceParams voice;
  SetCommon(voice, kLfoWave, 2);
  SetCommon(voice, kLfoSpeed, 20);  // period 128, fraction 5
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo1);
  lfo.PushCurrentOutput();
  EXPECT_EQ(Override(chips, 0, 0).enable, 1);
  EXPECT_EQ(Override(chips, 1, 0).enable, 1);
  EXPECT_EQ(Override(chips, 2, 0).enable, 0);  // inactive chip untouched

  const Trace t = RunSamples(lfo, chips, 3 * 128);
  // The first step falls at sample 128: AM moves 5 samples earlier.
  EXPECT_EQ(t.am[122], 0);
  EXPECT_EQ(t.am[123], 1);
  EXPECT_EQ(t.pm[123], 0);
  EXPECT_EQ(t.pm[127], 0);
  EXPECT_EQ(t.pm[128], 1);
  // Step index 1 with fraction 5 (0b0101): b(1) = 4, an extra step (+2).
  EXPECT_EQ(t.am[250], 1);
  EXPECT_EQ(t.am[251], 3);
  EXPECT_EQ(t.pm[255], 1);
  EXPECT_EQ(t.pm[256], 3);
  // Step index 2: b(2) = 8, no extra (+1); it is pushed at the end of 384.
  EXPECT_EQ(t.am[379], 4);
  EXPECT_EQ(t.pm[383], 3);
  EXPECT_EQ(Override(chips, 0, 0).pmPosition, 4);
  EXPECT_EQ(Override(chips, 1, 0).pmPosition, 4);  // every active chip follows
}

TEST(SoftwareLfoTest, SyncRestartStartsThePositionAgain) {
  ChipArray chips;
  VoiceParams voice;
  SetCommon(voice, kLfoSpeed, 80);  // period 8
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo2);
  RunSamples(lfo, chips, 40);
  EXPECT_GT(Override(chips, 0, 1).pmPosition, 0);
  lfo.SyncRestart();
  EXPECT_EQ(Override(chips, 0, 1).pmPosition, 0);
  EXPECT_EQ(Override(chips, 0, 1).amPosition, 0);
  EXPECT_EQ(lfo.Value(), 255);
  // The step timer is not reset: the next step comes at the regular
  // boundary; then the position is 1 or 2 past the start.
  for (int i = 0; i < 8; ++i) {
    lfo.PrepareNextPiece();
    lfo.Advance(1);
  }
  EXPECT_GE(lfo.PmPosition(), 1);
  EXPECT_LE(lfo.PmPosition(), 2);
  EXPECT_EQ(Override(chips, 0, 0).enable, 0);  // LFO 1 untouched
}

TEST(SoftwareLfoTest, ReconfigureRecomputesThePendingStepAndRestartsTheTimer) {
  ChipArray chips;
  VoiceParams voice;
  SetCommon(voice, kLfoSpeed, 80);  // period 8
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo1);
  // Run up to and including a step: the last piece ends on the boundary.
  while (lfo.StepTimer() < 8) {
    const int piece = lfo.PrepareNextPiece();
    lfo.Advance(piece);
  }
  const uint8_t phaseValue = lfo.Value();
  SetCommon(voice, kLfoWave, kLfoWaveSampleAndHold);
  lfo.Reconfigure();
  // The pending step is now a sample-and-hold value: bits 9..16 of the
  // latched noise (nothing latched yet: 0) with fresh low bits.
  EXPECT_EQ(phaseValue, 254);
  const uint8_t held = lfo.Value();
  EXPECT_EQ(held & 0xFC, 0);
  EXPECT_EQ(lfo.StepTimer(), 0u);  // noise step count 8, & 7
  // A second reconfigure has nothing pending.
  SetCommon(voice, kLfoWave, 0);
  lfo.Reconfigure();
  EXPECT_EQ(lfo.Value(), held);
}

TEST(SoftwareLfoTest, SampleAndHoldPushesItsValueAsBothPositions) {
  ChipArray chips;
  VoiceParams voice;
  SetCommon(voice, kLfoWave, kLfoWaveSampleAndHold);
  SetCommon(voice, kLfoSpeed, 99);  // a step every 8 samples
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo1);
  lfo.PushCurrentOutput();
  EXPECT_EQ(Override(chips, 0, 0).pmPosition, 255);  // the start value itself
  const Trace t = RunSamples(lfo, chips, 400);
  int changes = 0;
  for (std::size_t i = 8; i < t.pm.size(); i += 8) {
    // Between steps the PM position holds; after a step it equals AM.
    EXPECT_EQ(t.pm[i], t.pm[i + 7 < t.pm.size() ? i + 7 : i]);
    EXPECT_EQ(t.am[i], t.pm[i]);
    if (t.pm[i] != t.pm[i - 8]) ++changes;
  }
  EXPECT_GT(changes, 20);  // the noise moves it
  EXPECT_EQ(lfo.PmPosition(), lfo.Value());
}

TEST(SoftwareLfoTest, SampleAndHoldIsTheSameInAnyPieces) {
  // The noise register runs once per sample whatever the pieces: an LFO
  // advanced sample by sample and one advanced in long pieces give the same
  // values and the same timer after a reconfiguration.
  ChipArray chips;
  VoiceParams voice;
  SetCommon(voice, kLfoWave, kLfoWaveSampleAndHold);
  SetCommon(voice, kLfoSpeed, 60);  // a step every 512 samples
  SoftwareLfo single(chips, voice, SoftwareLfo::Target::Lfo1);
  SoftwareLfo pieces(chips, voice, SoftwareLfo::Target::Lfo1);
  const auto runTo = [](SoftwareLfo& lfo, uint32_t end, int longest) {
    while (lfo.StepTimer() < end) {
      const int piece = std::min({lfo.PrepareNextPiece(), longest, static_cast<int>(end - lfo.StepTimer())});
      lfo.Advance(piece);
    }
  };
  int changes = 0;
  uint8_t last = single.Value();
  for (int look = 1; look <= 200; ++look) {
    const uint32_t end = single.StepTimer() + 97;
    runTo(single, end, 1);
    runTo(pieces, end, 300);
    ASSERT_EQ(single.Value(), pieces.Value()) << look;
    ASSERT_EQ(single.AmPosition(), pieces.AmPosition()) << look;
    if (single.Value() != last) ++changes;
    last = single.Value();
    if (look % 10 == 0) {
      single.Reconfigure();
      pieces.Reconfigure();
      ASSERT_EQ(single.StepTimer(), pieces.StepTimer()) << look;
    }
  }
  EXPECT_GT(changes, 10);
}

TEST(SoftwareLfoTest, DisabledPushLeavesTheChipsAlone) {
  ChipArray chips;
  VoiceParams voice;
  SoftwareLfo lfo(chips, voice, SoftwareLfo::Target::Lfo1);
  lfo.SetPushDisabled(true);
  lfo.SyncRestart();
  lfo.PushCurrentOutput();
  EXPECT_EQ(Override(chips, 0, 0).enable, 0);
}

}  // namespace
}  // namespace tarn
