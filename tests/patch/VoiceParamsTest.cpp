/*
 * Checks the voice parameter tables and lookups against rows typed in from the instrument's
 * documentation. Every parameter has one flat index: 19 operator parameters each for OP1..OP4 fill
 * 0..75, and 28 common parameters fill 76..103. The tests compare the descriptor tables row by
 * row, then reach the lookups, a fresh VoiceParams, clamped setting, the enable mask and TX81Z
 * addresses only through those indices, including indices outside 0..103.
 */
#include <gtest/gtest.h>

#include <string>

#include "patch/VoiceParams.h"

namespace tarn {
namespace {

// The operator rows as the instrument documents them, typed in by hand:
// key, label, block, offset, min, max, default OP1..OP4.
struct ExpectedOperatorRow {
  const char* key;
  const char* label;
  Tx81zBlock block;
  // The four defaults differ only for output_level, where OP1 starts at 99 and the others at 0.
  int offset, min, max, d1, d2, d3, d4;
};

constexpr Tx81zBlock V = Tx81zBlock::Vced;
constexpr Tx81zBlock A = Tx81zBlock::Aced;
// Short names keep the rows below on one line each; OperatorMask marks a parameter with no TX81Z
// byte, which is why operator_enable has offset -1.
constexpr Tx81zBlock M = Tx81zBlock::OperatorMask;

// Row order matters: a row's position k is its index within each operator's block of 19.
const ExpectedOperatorRow kOperatorRows[] = {
    {"operator_enable", "On/Off", M, -1, 0, 1, 1, 1, 1, 1},
    {"waveform", "Wave Form", A, 3, 0, 7, 0, 0, 0, 0},
    {"fixed_frequency", "Fixed", A, 0, 0, 1, 0, 0, 0, 0},
    {"fixed_frequency_range", "Fixed Range", A, 1, 0, 7, 0, 0, 0, 0},
    {"frequency", "Coarse", V, 11, 0, 63, 4, 4, 4, 4},
    {"frequency_fine", "Fine", A, 2, 0, 15, 0, 0, 0, 0},
    {"detune", "Detune", V, 12, 0, 6, 3, 3, 3, 3},
    {"output_level", "Output", V, 10, 0, 99, 99, 0, 0, 0},
    {"key_velocity_sensitivity", "Velocity Sens", V, 9, 0, 7, 0, 0, 0, 0},
    {"attack_rate", "AR", V, 0, 0, 31, 31, 31, 31, 31},
    {"decay1_rate", "D1R", V, 1, 0, 31, 0, 0, 0, 0},
    {"decay1_level", "D1L", V, 4, 0, 15, 0, 0, 0, 0},
    {"decay2_rate", "D2R", V, 2, 0, 31, 0, 0, 0, 0},
    {"release_rate", "RR", V, 3, 1, 15, 15, 15, 15, 15},
    {"eg_shift", "EG Shift", A, 4, 0, 3, 0, 0, 0, 0},
    {"rate_scaling", "Key Rate Scaling", V, 6, 0, 3, 0, 0, 0, 0},
    {"level_scaling", "Key Level Scaling", V, 5, 0, 99, 0, 0, 0, 0},
    {"eg_bias_sensitivity", "Breath EG Bias Sens", V, 7, 0, 7, 0, 0, 0, 0},
    {"amplitude_mod_enable", "Amp Mod Enable", V, 8, 0, 1, 0, 0, 0, 0},
};

struct ExpectedCommonRow {
  int index;
  const char* key;
  const char* label;
  const char* group;
  Tx81zBlock block;
  int number, min, max, def;
};

// index is the flat index the lookups take; number is the byte the descriptor names in its block.
const ExpectedCommonRow kCommonRows[] = {
    {76, "algorithm", "Algorithm", "Algorithm", V, 52, 0, 7, 0},
    {77, "feedback", "Feedback", "Algorithm", V, 53, 0, 7, 0},
    {78, "lfo_wave", "LFO Wave", "LFO", V, 59, 0, 3, 0},
    {79, "lfo_sync", "LFO Sync", "LFO", V, 58, 0, 1, 0},
    {80, "lfo_speed", "LFO Speed", "LFO", V, 54, 0, 99, 0},
    {81, "lfo_delay", "LFO Delay", "LFO", V, 55, 0, 99, 0},
    {82, "lfo_pitch_mod_depth", "LFO Pitch Depth", "LFO", V, 56, 0, 99, 0},
    {83, "pitch_mod_sensitivity", "LFO Pitch Sens", "LFO", V, 60, 0, 7, 0},
    {84, "lfo_amp_mod_depth", "LFO Amp Depth", "LFO", V, 57, 0, 99, 0},
    {85, "amp_mod_sensitivity", "LFO Amp Sens", "LFO", V, 61, 0, 3, 0},
    {86, "mod_wheel_pitch", "MW Pitch Range", "Mod Wheel", V, 71, 0, 99, 0},
    {87, "mod_wheel_amplitude", "MW Amp Range", "Mod Wheel", V, 72, 0, 99, 0},
    {88, "foot_pitch", "FC Pitch Range", "Foot Control", A, 21, 0, 99, 0},
    {89, "foot_amplitude", "FC Amp Range", "Foot Control", A, 22, 0, 99, 0},
    {90, "breath_pitch", "BC Pitch Range", "Breath Control", V, 73, 0, 99, 0},
    {91, "breath_amplitude", "BC Amp Range", "Breath Control", V, 74, 0, 99, 0},
    {92, "breath_pitch_bias", "BC Pitch Bias", "Breath Control", V, 75, 0, 99, 50},
    {93, "breath_eg_bias", "BC EG Bias", "Breath Control", V, 76, 0, 99, 0},
    {94, "poly_mono", "Poly/Mono", "Portamento", V, 63, 0, 1, 0},
    {95, "portamento_mode", "Porta Mode", "Portamento", V, 65, 0, 1, 0},
    {96, "portamento_time", "Porta Time", "Portamento", V, 66, 0, 99, 0},
    {97, "portamento_foot_switch", "Porta Foot SW", "Portamento", V, 69, 0, 1, 0},
    {98, "sustain", "Sustain", "Portamento", V, 68, 0, 1, 0},
    {99, "pitch_bend_range", "Bend Range", "Misc", V, 64, 0, 12, 2},
    {100, "transpose", "Transpose Middle C", "Misc", V, 62, 0, 48, 24},
    {101, "reverb_rate", "Reverb Rate", "Misc", A, 20, 0, 7, 0},
    {102, "chorus", "Chorus", "Misc", V, 70, 0, 1, 0},
    {103, "foot_volume", "Foot Volume", "Misc", V, 67, 0, 99, 99},
};

TEST(VoiceParamDescriptors, OperatorTableMatchesTheInstrumentsTable) {
  ASSERT_EQ(std::size(kOperatorRows), OperatorParamTable.size());
  for (size_t k = 0; k < std::size(kOperatorRows); ++k) {
    SCOPED_TRACE(kOperatorRows[k].key);
    const ExpectedOperatorRow& e = kOperatorRows[k];
    const OperatorParamDescriptor& row = OperatorParamTable[k];
    EXPECT_STREQ(e.key, row.key);
    EXPECT_STREQ(e.label, row.label);
    EXPECT_EQ(e.block, row.block);
    EXPECT_EQ(e.offset, row.offset);
    const int defaults[4] = {e.d1, e.d2, e.d3, e.d4};
    for (int op = 1; op <= 4; ++op) {
      // Operator op's copy of row k sits at (op - 1) * 19 + k, so OP3 attack_rate (k = 9) is 2 *
      // 19 + 9 = 47.
      const int index = (op - 1) * 19 + static_cast<int>(k);
      EXPECT_EQ(e.min, VoiceParamMin(index)) << "op " << op;
      EXPECT_EQ(e.max, VoiceParamMax(index)) << "op " << op;
      EXPECT_EQ(defaults[op - 1], VoiceParamDefault(index)) << "op " << op;
    }
  }
}

TEST(VoiceParamDescriptors, CommonTableMatchesTheInstrumentsTable) {
  ASSERT_EQ(std::size(kCommonRows), CommonParamTable.size());
  for (size_t j = 0; j < std::size(kCommonRows); ++j) {
    const ExpectedCommonRow& e = kCommonRows[j];
    SCOPED_TRACE(e.key);
    const CommonParamDescriptor& row = CommonParamTable[j];
    EXPECT_STREQ(e.key, row.key);
    EXPECT_STREQ(e.label, row.label);
    EXPECT_STREQ(e.group, row.group);
    EXPECT_EQ(e.block, row.block);
    EXPECT_EQ(e.number, row.number);
    EXPECT_EQ(e.min, VoiceParamMin(e.index));
    EXPECT_EQ(e.max, VoiceParamMax(e.index));
    EXPECT_EQ(e.def, VoiceParamDefault(e.index));
    // Common keys carry the prefix "voice.", where operator keys carry "op1." to "op4.".
    EXPECT_EQ(std::string("voice.") + e.key, VoiceParamKey(e.index));
  }
}

TEST(VoiceParams, NewVoiceHoldsTheDefaults) {
  const VoiceParams voice;
  const struct {
    int index;
    int value;
  } cases[] = {{6, 3}, {7, 99}, {26, 0}, {13, 15}, {92, 50}, {99, 2}, {100, 24}, {103, 99}, {76, 0}, {4, 4}, {61, 4}};
  for (const auto& c : cases) EXPECT_EQ(c.value, voice.values[c.index]) << "index " << c.index;
  // All four operator_enable defaults are 1, so every bit of the mask is set.
  EXPECT_EQ(15, OperatorEnableMask(voice));
}

TEST(VoiceParams, SetVoiceParamClamped) {
  const struct {
    int index;
    int value;
    bool changed;
    int stored;
  } cases[] = {
      {13, 0, true, 1},     // release rate never below 1
      {7, 200, false, 99},  // OP1 output already 99
      {26, 200, true, 99},  // OP2 output clamped to 99
      {6, -5, true, 0},
      {100, 24, false, 24},  // same value: no change
      {103, 50, true, 50},
  };
  // Each case starts from a fresh voice, so changed is measured against the default value, not
  // against an earlier case.
  for (const auto& c : cases) {
    VoiceParams voice;
    EXPECT_EQ(c.changed, SetVoiceParamClamped(voice, c.index, c.value)) << "index " << c.index;
    EXPECT_EQ(c.stored, voice.values[c.index]) << "index " << c.index;
  }
  // An index outside 0..103 reports no change and leaves every value at its default.
  for (int index : {104, -1, 1000}) {
    VoiceParams voice;
    EXPECT_FALSE(SetVoiceParamClamped(voice, index, 5));
    EXPECT_EQ(VoiceParams(), voice);
  }
}

TEST(VoiceParams, IsPartVoiceParam) {
  for (int i = -3; i < 110; ++i) {
    // Every operator parameter and the common ones at 76..93 count, but of 94..103 only 95, 96,
    // 99, 100, 101 and 103 do.
    const bool expected = (i >= 0 && i <= 93) || i == 95 || i == 96 || i == 99 || i == 100 || i == 101 || i == 103;
    EXPECT_EQ(expected, IsPartVoiceParam(i)) << "index " << i;
  }
}

TEST(VoiceParams, DottedKeys) {
  EXPECT_EQ("op1.attack_rate", VoiceParamKey(9));
  EXPECT_EQ("op4.operator_enable", VoiceParamKey(57));
  EXPECT_EQ("op2.frequency", VoiceParamKey(23));
  EXPECT_EQ("op4.amplitude_mod_enable", VoiceParamKey(75));
  EXPECT_EQ("voice.algorithm", VoiceParamKey(76));
  EXPECT_EQ("voice.foot_volume", VoiceParamKey(103));
  // Indices outside the table give an empty key and 0 for min and max instead of failing.
  EXPECT_EQ("", VoiceParamKey(104));
  EXPECT_EQ("", VoiceParamKey(-1));
  EXPECT_EQ(0, VoiceParamMax(-1));
  EXPECT_EQ(0, VoiceParamMin(104));
}

// The mask puts OP1 in bit 3 and OP4 in bit 0, so OP1 with OP3 gives 8 + 2 = 10.
TEST(VoiceParams, OperatorEnableMask) {
  const struct {
    bool op1, op2, op3, op4;
    int mask;
  } cases[] = {
      {true, true, true, true, 15}, {true, false, true, false, 10}, {false, false, false, false, 0},
      {true, false, false, false, 8}, {false, false, false, true, 1},
  };
  for (const auto& c : cases) {
    VoiceParams voice;
    // The bools convert to 0 or 1, the same values operator_enable itself holds.
    voice.values[0] = c.op1;
    voice.values[19] = c.op2;
    voice.values[38] = c.op3;
    voice.values[57] = c.op4;
    EXPECT_EQ(c.mask, OperatorEnableMask(voice));
  }
}

// The cases show each operator's slot within a block: OP4 is 0, OP2 is 1, OP3 is 2 and OP1 is 3. A
// VCED number is offset + 13 * slot and an ACED number is offset + 5 * slot, so OP1 wave is 3 + 5
// * 3 = 18.
TEST(VoiceParams, Tx81zAddresses) {
  const struct {
    int index;
    Tx81zBlock block;
    int number;
  } cases[] = {
      {23, V, 24},  // OP2 coarse: 11 + 13 x 1
      {1, A, 18},   // OP1 wave: 3 + 5 x 3
      {9, V, 39},   // OP1 AR: 0 + 13 x 3
      {66, V, 0},   // OP4 AR: first VCED byte
      {58, A, 3},   // OP4 wave
      {47, V, 26},  // OP3 AR: 0 + 13 x 2
      {88, A, 21},  // foot_pitch
      {76, V, 52},  // algorithm
      {0, M, -1},
  };
  // Common parameters give their descriptor's block and number unchanged, and operator_enable
  // yields OperatorMask with number -1.
  for (const auto& c : cases) {
    const Tx81zParamAddress address = VoiceParamTx81zAddress(c.index);
    EXPECT_EQ(c.block, address.block) << "index " << c.index;
    EXPECT_EQ(c.number, address.number) << "index " << c.index;
  }
}

}  // namespace
}  // namespace tarn
