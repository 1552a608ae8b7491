/*
 * Checks the mapping from voice parameters to chip register bytes, operator levels, LFO depths and
 * note pitch against fixed expected numbers. Each test starts from a default-constructed
 * VoiceParams, whose defaults the expected values rely on, and changes only the fields it names.
 * SetOp and SetCommon do that by writing into the flat values array at the index that
 * OperatorParamIndex or CommonParamIndex gives. Expected register bytes are field values shifted
 * into place, so a changed bit layout shows up as a mismatch in the test that names it.
 */
#include "core/engine/VoiceRegisterMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/engine/VoiceFields.h"

namespace tarn {
namespace {

using namespace voice_row;

// Operators are numbered 1 to 4 in every call in this file; the index function turns the operator
// and row into a position in values.
void SetOp(VoiceParams& voice, int op, OperatorRow row, int value) {
  voice.values[static_cast<std::size_t>(OperatorParamIndex(op, row))] = value;
}
void SetCommon(VoiceParams& voice, CommonRow row, int value) {
  voice.values[static_cast<std::size_t>(CommonParamIndex(row))] = value;
}

// Fractions are in 1/64 of a semitone and round to nearest: 60.0078125 lies exactly half a step
// above 60 and gives 1, while 60.0078 just below it gives 0. A fraction that would round up to 64
// stays 63 in the same code (60.9921875). Pitches at or below 13 give code 0 with fraction 0,
// pitches from 108.984375 up give 126 and 63, and NaN gives 0 and 0.
TEST(PitchToKeyCodeTest, GoldenValuesAndClamping) {
  struct Case {
    double pitch;
    int code;
    int fraction;
  };
  const Case cases[] = {
      {60.5, 0x3E, 32},       {69.0, 0x4A, 0},    {13.0, 0x00, 0},      {12.0, 0x00, 0},
      {-40.0, 0x00, 0},       {13.5, 0x00, 32},   {108.984375, 126, 63}, {120.0, 126, 63},
      {108.5, 0x7E, 32},      {24.0, 0x0E, 0},    {25.0, 0x10, 0},       {60.0078, 0x3E, 0}, {60.0078125, 0x3E, 1},
      {60.9921875, 0x3E, 63}, {60.99, 0x3E, 63},
  };
  for (const Case& c : cases) {
    const KeyCode kc = PitchToKeyCode(c.pitch);
    EXPECT_EQ(kc.code, c.code) << c.pitch;
    EXPECT_EQ(kc.fraction, c.fraction) << c.pitch;
  }
  const KeyCode nan = PitchToKeyCode(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.code, 0);
  EXPECT_EQ(nan.fraction, 0);
}

// Within one octave the codes skip 3, 7 and 11, so twelve steps use twelve of sixteen codes. 13 +
// 36 puts each step three octaves above key 13, which gives 3 in the high nibble, and the added
// 0.25 checks that a fraction leaves the code alone.
TEST(PitchToKeyCodeTest, TwelveStepsUseTheChipsNoteCodes) {
  const int codes[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  for (int step = 0; step < 12; ++step) {
    EXPECT_EQ(PitchToKeyCode(13.0 + 36 + step + 0.25).code, 0x30 | codes[step]) << step;
  }
}

// The default coarse frequency 4 maps to multiple 1 with no second detune. Coarse 63 maps to (15,
// 3) and coarse 11 to (2, 2); the second value lands in the top two bits of the decay-2 byte, so 3
// << 6 | 5 is 0xC5 and 2 << 6 | 5 is 0x85. Detune sits in the high nibble of the first byte, where
// 6 becomes 3 in 0x3F.
TEST(OperatorRegisterTest, FrequencyDetuneAndEnvelopeBytes) {
  VoiceParams voice;
  // Coarse 4 with detune 3: multiple 1, no detune.
  EXPECT_EQ(OpRegDetuneMultiple(voice, 1), 0x01);
  EXPECT_EQ(OpRegDetune2Decay2(voice, 1) >> 6, 0);
  SetOp(voice, 1, kOpFrequency, 0);  // ratio 0.5: multiple 0
  SetOp(voice, 1, kOpDetune, 0);     // most negative: chip detune 7
  EXPECT_EQ(OpRegDetuneMultiple(voice, 1), 0x70);
  SetOp(voice, 1, kOpDetune, 6);
  SetOp(voice, 1, kOpFrequency, 63);  // (15, 3)
  EXPECT_EQ(OpRegDetuneMultiple(voice, 1), 0x3F);
  SetOp(voice, 1, kOpDecay2Rate, 5);
  EXPECT_EQ(OpRegDetune2Decay2(voice, 1), 0xC5);
  SetOp(voice, 1, kOpFrequency, 11);  // (2, 2)
  EXPECT_EQ(OpRegDetune2Decay2(voice, 1), 0x85);

  // The sustain nibble is inverted: decay-1 level 15 writes 0 and level 0 writes 15, in the high
  // nibble above release rate 7.
  SetOp(voice, 2, kOpDecay1Level, 15);
  SetOp(voice, 2, kOpReleaseRate, 7);
  EXPECT_EQ(OpRegSustainRelease(voice, 2), 0x07);  // no decay
  SetOp(voice, 2, kOpDecay1Level, 0);
  EXPECT_EQ(OpRegSustainRelease(voice, 2), 0xF7);

  // AM enable is bit 7 above decay-1 rate 17 (0x11), giving 0x91; rate scaling 2 goes in the top
  // two bits above attack 20 (0x14), giving 0x94.
  SetOp(voice, 3, kOpAmEnable, 1);
  SetOp(voice, 3, kOpDecay1Rate, 17);
  EXPECT_EQ(OpRegAmDecay1(voice, 3), 0x91);
  SetOp(voice, 3, kOpRateScaling, 2);
  SetOp(voice, 3, kOpAttackRate, 20);
  EXPECT_EQ(OpRegKeyScaleAttack(voice, 3), 0x94);
}

// With fixed frequency on, the same fields give different bytes than the ratio path: attack 31
// yields 0x3F rather than 0x1F, and the frequency byte is 0x5F.
TEST(OperatorRegisterTest, FixedFrequencyOperator) {
  VoiceParams voice;
  SetOp(voice, 4, kOpFixedFrequency, 1);
  SetOp(voice, 4, kOpFixedRange, 5);
  SetOp(voice, 4, kOpFrequency, 63);
  SetOp(voice, 4, kOpAttackRate, 31);
  EXPECT_EQ(OpRegDetuneMultiple(voice, 4), 0x5F);
  EXPECT_EQ(OpRegKeyScaleAttack(voice, 4), 0x3F);
}

// The default algorithm byte is 0x80, and algorithm 5 with feedback 7 adds 5 | 7 << 3 to give
// 0xBD. Pitch sensitivity takes the high nibble of 0x63, and LFO sync sets 0x10 beside wave 2. LFO
// speed 20 is looked up in LfoSpeedTable, whose entry 20 is 181.
TEST(ChannelRegisterTest, AlgorithmSensitivityAndLfo) {
  VoiceParams voice;
  EXPECT_EQ(ChannelRegAlgorithm(voice), 0x80);
  SetCommon(voice, kAlgorithm, 5);
  SetCommon(voice, kFeedback, 7);
  EXPECT_EQ(ChannelRegAlgorithm(voice), 0xBD);
  SetCommon(voice, kPitchModSensitivity, 6);
  SetCommon(voice, kAmpModSensitivity, 3);
  EXPECT_EQ(ChannelRegSensitivity(voice), 0x63);
  SetCommon(voice, kLfoSync, 1);
  SetCommon(voice, kLfoWave, 2);
  EXPECT_EQ(LfoControlRegister(voice), 0x12);
  SetCommon(voice, kLfoSpeed, 20);
  EXPECT_EQ(LfoRateRegister(voice), 181);
}

// The three doubles are mod wheel, foot and breath positions from 0 to 1, and the last argument is
// a 0 to 255 delay scale; scale 0 zeroes both the pitch sum and the AM depth. pm is half of pmSum
// (254 gives 127, 127 gives 63), and a sum above 255 is limited to 255. The default voice gives
// zero even with full controllers, since its controller ranges are 0.
TEST(ComputeLfoDepthsTest, DepthsFromVoiceControllersAndDelayScale) {
  VoiceParams voice;
  LfoDepths d = ComputeLfoDepths(voice, 1.0, 1.0, 1.0, 255);
  EXPECT_EQ(d.am, 0);
  EXPECT_EQ(d.pm, 0);

  SetCommon(voice, kLfoPitchModDepth, 99);
  SetCommon(voice, kLfoAmpModDepth, 99);
  d = ComputeLfoDepths(voice, 0.0, 0.0, 0.0, 255);
  EXPECT_EQ(d.pmSum, 254);  // 255 x 255 >> 8
  EXPECT_EQ(d.pm, 127);
  EXPECT_EQ(d.am, 127);  // AM depth curve at 254
  d = ComputeLfoDepths(voice, 0.0, 0.0, 0.0, 0);
  EXPECT_EQ(d.pmSum, 0);
  EXPECT_EQ(d.am, 0);

  VoiceParams wheel;
  SetCommon(wheel, kModWheelPitch, 50);      // 128 on the 0..255 scale
  SetCommon(wheel, kModWheelAmplitude, 50);  // 128 x 127 x 2 >> 8 = 127
  d = ComputeLfoDepths(wheel, 1.0, 0.0, 0.0, 255);
  EXPECT_EQ(d.pmSum, 127);
  EXPECT_EQ(d.pm, 63);
  d = ComputeLfoDepths(wheel, 0.0, 1.0, 1.0, 255);
  EXPECT_EQ(d.pmSum, 0);  // foot and breath ranges are 0

  VoiceParams sum;
  SetCommon(sum, kModWheelPitch, 99);
  SetCommon(sum, kFootPitch, 99);
  d = ComputeLfoDepths(sum, 1.0, 1.0, 0.0, 255);
  EXPECT_EQ(d.pmSum, 255);  // 253 + 253, limited
  EXPECT_EQ(d.pm, 127);
}

// Level 0 is full output and 127 is silence; with default parameters only operator 1 is heard.
TEST(ComputeOperatorLevelsTest, DefaultVoiceSoundsOp1Alone) {
  VoiceParams voice;
  const auto levels = ComputeOperatorLevels(voice, LevelInputs{});
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[1], 127);
  EXPECT_EQ(levels[2], 127);
  EXPECT_EQ(levels[3], 127);
}

// With all four operators heard and foot volume 0, each gets the same attenuation of 16 at output
// level 99.
TEST(ComputeOperatorLevelsTest, FourCarriersOfAlgorithm7) {
  VoiceParams voice;
  SetCommon(voice, kAlgorithm, 7);
  SetCommon(voice, kFootVolume, 0);
  for (int op = 1; op <= 4; ++op) SetOp(voice, op, kOpOutputLevel, 99);
  const auto levels = ComputeOperatorLevels(voice, LevelInputs{});
  for (int op = 0; op < 4; ++op) EXPECT_EQ(levels[static_cast<std::size_t>(op)], 16) << op;
}

// Each case starts from a fresh voice, changes one LevelInputs field from its defaults and reads
// operator 1's level. The commented cases trace the curve lookups and the final halving into 0 to
// 127.
TEST(ComputeOperatorLevelsTest, VolumeVelocityScalingAndBias) {
  struct Case {
    const char* what;
    int velocitySens;
    int levelScaling;
    int egBiasSens;
    int breathEgBias;
    int footVolume;
    LevelInputs in;
    int op1;
  };
  // Builds LevelInputs from its defaults with one change applied, so each case lists only the
  // input it tests.
  auto with = [](auto change) {
    LevelInputs in;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"volume 0 is silent", 0, 0, 0, 0, 99, with([](LevelInputs& i) { i.volume = 0; }), 127},
      // b = 128 -> LevelCurve[128] = 32 -> 32 / 2.
      {"volume 63", 0, 0, 0, 0, 0, with([](LevelInputs& i) { i.volume = 63; }), 16},
      // Foot volume 99 with the pedal up: b + 255 -> LevelCurve[255] = 255.
      {"foot volume, pedal up", 0, 0, 0, 0, 99, with([](LevelInputs& i) { i.foot = 0.0; }), 127},
      // Velocity 127: curve 0 -> 7 x 0 / 8 - 14 + 15 = 1 -> 0.
      {"velocity 127", 7, 0, 0, 0, 99, with([](LevelInputs& i) { i.velocity = 127; }), 0},
      // Velocity 1: curve 192 -> 168 - 14 + 15 = 169 -> 84.
      {"velocity 1", 7, 0, 0, 0, 99, with([](LevelInputs& i) { i.velocity = 1; }), 84},
      // Velocity 64 at sensitivity 4: curve 48 -> 24 - 8 + 15 = 31 -> 15.
      {"velocity 64", 4, 0, 0, 0, 99, with([](LevelInputs& i) { i.velocity = 64; }), 15},
      {"velocity value", 4, 0, 0, 0, 99, with([](LevelInputs& i) { i.velocityValue = 0; }), 3},
      // Level scaling 50 (128) at key 60: KeyLevelCurve[12] = 16 -> 8 -> 4.
      {"key scaling", 0, 50, 0, 0, 99, with([](LevelInputs& i) { i.key = 60; }), 4},
      {"key scaling below 24", 0, 99, 0, 0, 99, with([](LevelInputs& i) { i.key = 23; }), 0},
      // Level scaling 99 at key 108: 255 x 255 >> 8 = 254 -> 127.
      {"key scaling top", 0, 99, 0, 0, 99, with([](LevelInputs& i) { i.key = 108; }), 127},
      // EG bias 7 / 99 without breath: LevelCurve[254] = 255 -> 127.
      {"breath EG bias, no breath", 0, 0, 7, 99, 99, with([](LevelInputs& i) { i.breath = 0.0; }), 127},
      // Full breath: 255 x (255 - 253) >> 8 = 1 -> LevelCurve[1] = 0.
      {"breath EG bias, full breath", 0, 0, 7, 99, 99, with([](LevelInputs& i) { i.breath = 1.0; }), 0},
      {"part volume 99", 0, 0, 0, 0, 0, with([](LevelInputs& i) { i.partVolume = 99; }), 0},
      // Part volume 0: 255 -> LevelCurve[255] -> 127.
      {"part volume 0", 0, 0, 0, 0, 0, with([](LevelInputs& i) { i.partVolume = 0; }), 127},
      {"base attenuation", 0, 0, 0, 0, 0, with([](LevelInputs& i) { i.baseAttenuation = 128; i.volume = 0; }), 16},
      {"carrier attenuation", 0, 0, 0, 0, 0, with([](LevelInputs& i) { i.carrierAttenuation = 40; }), 20},
  };
  for (const Case& c : cases) {
    VoiceParams voice;
    SetOp(voice, 1, kOpVelocitySensitivity, c.velocitySens);
    SetOp(voice, 1, kOpLevelScaling, c.levelScaling);
    SetOp(voice, 1, kOpEgBiasSensitivity, c.egBiasSens);
    SetCommon(voice, kBreathEgBias, c.breathEgBias);
    SetCommon(voice, kFootVolume, c.footVolume);
    EXPECT_EQ(ComputeOperatorLevels(voice, c.in)[0], c.op1) << c.what;
  }
}

// Volume 0 silences carrier operator 1 in the default algorithm 0, but modulator operator 2 keeps
// the level it gets from output level 80.
TEST(ComputeOperatorLevelsTest, ModulatorsIgnoreVolumeAndSilentOperatorsStaySilent) {
  VoiceParams voice;
  SetOp(voice, 2, kOpOutputLevel, 80);
  LevelInputs in;
  in.volume = 0;
  const auto levels = ComputeOperatorLevels(voice, in);
  EXPECT_EQ(levels[0], 127);
  EXPECT_EQ(levels[1], 19);   // a modulator in algorithm 0 keeps its level
  EXPECT_EQ(levels[2], 127);  // output level 0
}

// Transpose 24 and detune 7 are neutral: 36 adds 12, and column 7 of PartDetuneTable is 0. Master
// tune 50 adds half a semitone, and results are multiples of 1/64. Bend comes from BendTable's row
// for the range, so range 2 reaches +129/64 and -131/64, while bend inside the dead band or NaN
// adds nothing. Keys outside 13 to 108 are folded by octaves, as 120 to 108. Detune 0 at key 14
// and detune 14 at key 105 hit the end columns of the first and last detune rows.
TEST(ComputeNotePitchTest, TransposeFoldingBendTuneDetuneAndBreath) {
  struct Case {
    const char* what;
    int transpose;
    int bendRange;
    int breathBias;
    double note;
    double tune;
    double bend;
    double breath;
    int detune;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"plain", 24, 2, 50, 60.0, 0.0, 0.0, 0.0, 7, 60.0},
      {"fraction kept to 1/64", 24, 2, 50, 60.5, 0.0, 0.0, 0.0, 7, 60.5},
      {"key 120 folds", 24, 2, 50, 120.0, 0.0, 0.0, 0.0, 7, 108.0},
      {"key 0 folds", 24, 2, 50, 0.0, 0.0, 0.0, 0.0, 7, 24.0},
      {"transpose +12", 36, 2, 50, 60.0, 0.0, 0.0, 0.0, 7, 72.0},
      {"master tune", 24, 2, 50, 60.0, 50.0, 0.0, 0.0, 7, 60.5},
      {"bend up, range 2", 24, 2, 50, 60.0, 0.0, 1.0, 0.0, 7, 60.0 + 129.0 / 64},
      {"bend down, range 2", 24, 2, 50, 60.0, 0.0, -1.0, 0.0, 7, 60.0 - 131.0 / 64},
      {"bend up, range 1", 24, 1, 50, 60.0, 0.0, 1.0, 0.0, 7, 60.0 + 63.0 / 64},
      {"bend up, range 12", 24, 12, 50, 60.0, 0.0, 1.0, 0.0, 7, 72.0},
      {"bend down, range 12", 24, 12, 50, 60.0, 0.0, -1.0, 0.0, 7, 48.0},
      {"bend 0 at range 12", 24, 12, 50, 60.0, 0.0, 0.0, 0.0, 7, 60.0},
      {"bend dead band", 24, 12, 50, 60.0, 0.0, 1.0 / 64, 0.0, 7, 60.0},
      {"bend NaN", 24, 12, 50, 60.0, 0.0, nan, 0.0, 7, 60.0},
      {"detune lowest row", 24, 2, 50, 14.0, 0.0, 0.0, 0.0, 0, 14.0 - 17.0 / 64},
      {"detune highest row", 24, 2, 50, 105.0, 0.0, 0.0, 0.0, 14, 105.0 + 7.0 / 64},
      // Bias 60, full breath: 127 x BreathBiasTable[10] = 1270 -> 158 / 64.
      {"breath bias up", 24, 2, 60, 60.0, 0.0, 0.0, 1.0, 7, 60.0 + 158.0 / 64},
      // Bias 40: -((1270 + 7) / 8) = -159.
      {"breath bias down", 24, 2, 40, 60.0, 0.0, 0.0, 1.0, 7, 60.0 - 159.0 / 64},
      {"breath bias without breath", 24, 2, 99, 60.0, 0.0, 0.0, 0.0, 7, 60.0},
  };
  for (const Case& c : cases) {
    VoiceParams voice;
    SetCommon(voice, kTranspose, c.transpose);
    SetCommon(voice, kPitchBendRange, c.bendRange);
    SetCommon(voice, kBreathPitchBias, c.breathBias);
    EXPECT_DOUBLE_EQ(ComputeNotePitch(voice, c.note, c.tune, c.bend, c.breath, 0, c.detune), c.expected) << c.what;
  }
}

// Zero bend must add nothing at every range, including range 0, whose BendTable row is all 0.
TEST(ComputeNotePitchTest, BendZeroAddsNothingAtEveryRange) {
  for (int range = 0; range <= 12; ++range) {
    VoiceParams voice;
    SetCommon(voice, kPitchBendRange, range);
    EXPECT_DOUBLE_EQ(ComputeNotePitch(voice, 64.0, 0.0, 0.0, 0.0, 0, 7), 64.0) << range;
  }
}

// Keys and pitches move by whole octaves into 13 to 108 (pitches below 109): 12 becomes 24, 109
// becomes 97 and -1 becomes 23. Very large or very negative inputs still land in range, such as
// -1000000 giving 20.
TEST(FoldTest, OctavesIntoTheChipRange) {
  const int keys[][2] = {{13, 13},  {12, 24},   {1, 13},   {0, 24},     {-1, 23}, {108, 108},
                         {109, 97}, {120, 108}, {121, 97}, {127, 103}, {60, 60}, {-1000000, 20}};
  for (const auto& k : keys) EXPECT_EQ(FoldKeyIntoChipRange(k[0]), k[1]) << k[0];
  const double pitches[][2] = {{12.5, 24.5}, {0.999, 24.999}, {108.99, 108.99}, {109.0, 97.0},
                               {120.5, 108.5}, {121.0, 97.0}, {13.0, 13.0}, {1e12 + 0.5, 100.5}};
  for (const auto& p : pitches) EXPECT_DOUBLE_EQ(FoldPitchIntoChipRange(p[0]), p[1]) << p[0];
}

// Maps a 0 to 127 controller value onto 0 to 99 and clamps outside values: 64 gives 50, 127 and
// 300 give 99, and negatives give 0.
TEST(ControllerTo99Test, Scale) {
  const int cases[][2] = {{-5, 0}, {0, 0}, {1, 0}, {64, 50}, {127, 99}, {300, 99}};
  for (const auto& c : cases) EXPECT_EQ(ControllerTo99(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace tarn
