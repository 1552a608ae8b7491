/*
 * Checks the parameter table that DefineParameters builds against a list rebuilt here from row
 * tables, entry by entry in index order, so ExpectedParameters must produce entries in exactly the
 * table's order. That order runs: 76 operator parameters (19 rows for each of OP1..OP4), 28
 * voice-common ones, three master settings, five effect slots of one type and eight values each,
 * chain lock, five bypasses, analog out, polyphony, then 160 CC map entries. Other tests check the
 * separate information record, the linear normalised mapping, some named values, and how
 * CcMapController rounds.
 */
#include "core/plugin/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/ParameterSet.h"

namespace tarn {
namespace {

// What one parameter must be, typed from the instrument's parameter list.
struct Expected {
  std::string name;
  std::string group;
  ParamType type;
  double minimum;
  double maximum;
  double defaultValue;
  double step;
  bool automatable = true;
  std::vector<std::string> texts = {};
};

struct OperatorRow {
  const char* label;
  int minimum;
  int maximum;
  // defaults[n - 1] is OP n's default; Output alone differs between operators, 99 for OP1 and 0
  // for the others.
  int defaults[4];
};

// The 19 operator rows: label, range, default for OP1..OP4.
const OperatorRow kOperatorRows[19] = {
    {"On/Off", 0, 1, {1, 1, 1, 1}},       {"Wave Form", 0, 7, {0, 0, 0, 0}},
    {"Fixed", 0, 1, {0, 0, 0, 0}},        {"Fixed Range", 0, 7, {0, 0, 0, 0}},
    {"Coarse", 0, 63, {4, 4, 4, 4}},      {"Fine", 0, 15, {0, 0, 0, 0}},
    {"Detune", 0, 6, {3, 3, 3, 3}},       {"Output", 0, 99, {99, 0, 0, 0}},
    {"Velocity Sens", 0, 7, {0, 0, 0, 0}}, {"AR", 0, 31, {31, 31, 31, 31}},
    {"D1R", 0, 31, {0, 0, 0, 0}},         {"D1L", 0, 15, {0, 0, 0, 0}},
    {"D2R", 0, 31, {0, 0, 0, 0}},         {"RR", 1, 15, {15, 15, 15, 15}},
    {"EG Shift", 0, 3, {0, 0, 0, 0}},     {"Key Rate Scaling", 0, 3, {0, 0, 0, 0}},
    {"Key Level Scaling", 0, 99, {0, 0, 0, 0}}, {"Breath EG Bias Sens", 0, 7, {0, 0, 0, 0}},
    {"Amp Mod Enable", 0, 1, {0, 0, 0, 0}},
};

struct CommonRow {
  const char* label;
  const char* group;
  int minimum;
  int maximum;
  int defaultValue;
};

// The 28 voice-common rows, parameters 76..103.
const CommonRow kCommonRows[28] = {
    {"Algorithm", "Algorithm", 0, 7, 0},
    {"Feedback", "Algorithm", 0, 7, 0},
    {"LFO Wave", "LFO", 0, 3, 0},
    {"LFO Sync", "LFO", 0, 1, 0},
    {"LFO Speed", "LFO", 0, 99, 0},
    {"LFO Delay", "LFO", 0, 99, 0},
    {"LFO Pitch Depth", "LFO", 0, 99, 0},
    {"LFO Pitch Sens", "LFO", 0, 7, 0},
    {"LFO Amp Depth", "LFO", 0, 99, 0},
    {"LFO Amp Sens", "LFO", 0, 3, 0},
    {"MW Pitch Range", "Mod Wheel", 0, 99, 0},
    {"MW Amp Range", "Mod Wheel", 0, 99, 0},
    {"FC Pitch Range", "Foot Control", 0, 99, 0},
    {"FC Amp Range", "Foot Control", 0, 99, 0},
    {"BC Pitch Range", "Breath Control", 0, 99, 0},
    {"BC Amp Range", "Breath Control", 0, 99, 0},
    {"BC Pitch Bias", "Breath Control", 0, 99, 50},
    {"BC EG Bias", "Breath Control", 0, 99, 0},
    {"Poly/Mono", "Portamento", 0, 1, 0},
    {"Porta Mode", "Portamento", 0, 1, 0},
    {"Porta Time", "Portamento", 0, 99, 0},
    {"Porta Foot SW", "Portamento", 0, 1, 0},
    {"Sustain", "Portamento", 0, 1, 0},
    {"Bend Range", "Misc", 0, 12, 2},
    {"Transpose Middle C", "Misc", 0, 48, 24},
    {"Reverb Rate", "Misc", 0, 7, 0},
    {"Chorus", "Misc", 0, 1, 0},
    {"Foot Volume", "Misc", 0, 99, 99},
};

// OP n's row r lands at (n - 1) × 19 + r, e.g. OP2 Output is 19 + 7 = 26; the common rows then
// start at 76 and Master Volume comes at 104.
std::vector<Expected> ExpectedParameters() {
  std::vector<Expected> all;
  for (int n = 1; n <= 4; ++n) {
    for (const OperatorRow& row : kOperatorRows) {
      all.push_back({"OP" + std::to_string(n) + " " + row.label, "OP" + std::to_string(n), ParamType::kNumber,
                     double(row.minimum), double(row.maximum), double(row.defaults[n - 1]), 1.0});
    }
  }
  for (const CommonRow& row : kCommonRows) {
    all.push_back({row.label, row.group, ParamType::kNumber, double(row.minimum), double(row.maximum),
                   double(row.defaultValue), 1.0});
  }
  // The two volumes move in 0.5 dB steps and are gain-typed; Master Tune is a plain number from
  // -64 to 63.
  all.push_back({"Master Volume", "", ParamType::kGain, -30, 12, 0, 0.5});
  all.push_back({"Master Tune", "Master", ParamType::kNumber, -64, 63, 0, 1});
  all.push_back({"Patch Volume", "", ParamType::kGain, -12, 12, 0, 0.5});
  const std::vector<std::string> types = {"Off",    "Synth Chorus", "Studio Chorus", "Digital Chorus",
                                          "Delay",  "Phaser",       "Flanger",       "EQ",
                                          "Compressor", "Distortion", "Reverb",      "Pitch Chorus",
                                          "Arpeggiator", "(reserved)", "(reserved)", "(reserved)"};
  // Each slot takes nine entries, its type followed by P0..P7, so slot s's type is at 107 + 9 × (s
  // - 1).
  for (int s = 1; s <= 5; ++s) {
    all.push_back({"FX " + std::to_string(s) + " Type", "Effects", ParamType::kEnum, 0, 15, 0, 1, true, types});
    for (int k = 0; k < 8; ++k) {
      all.push_back({"FX " + std::to_string(s) + " P" + std::to_string(k), "Effects", ParamType::kNumber, 0, 1, 0,
                     0.001});
    }
  }
  all.push_back({"FX Chain Lock", "Settings", ParamType::kEnum, 0, 1, 0, 1, true, {"Off", "On"}});
  for (int s = 1; s <= 5; ++s) {
    all.push_back({"FX " + std::to_string(s) + " Bypass", "Settings", ParamType::kEnum, 0, 1, 0, 1, true, {"Off", "On"}});
  }
  all.push_back({"Analog Out", "Settings", ParamType::kEnum, 0, 1, 1, 1, true, {"Off", "On"}});
  all.push_back({"Polyphony", "Settings", ParamType::kEnum, 0, 3, 1, 1, true, {"8", "16", "24", "32"}});
  // Exactly 160 entries exist before this loop, so CC map entry m is named after parameter m and
  // sits at 160 + m; e.g. 167 is "CC Map: OP1 Output". These entries are not automatable and
  // default to -1.
  for (int m = 0; m < 160; ++m) {
    all.push_back({"CC Map: " + all[static_cast<std::size_t>(m)].name, "MIDI Learn", ParamType::kNumber, -1, 127, -1,
                   1, false});
  }
  return all;
}

class ParameterTableTest : public ::testing::Test {
 protected:
  // params is constructed with kParamCount slots before the constructor body runs, so
  // DefineParameters fills an already-sized set.
  ParameterTableTest() { DefineParameters(params); }
  ParameterSet params{kParamCount};
};

TEST_F(ParameterTableTest, EveryParameterMatchesTheList) {
  const std::vector<Expected> expected = ExpectedParameters();
  // 76 + 28 + 3 + 45 + 1 + 5 + 1 + 1 + 160 = 320 entries.
  ASSERT_EQ(expected.size(), 320u);
  for (int i = 0; i < kParamCount; ++i) {
    const Expected& e = expected[static_cast<std::size_t>(i)];
    const Parameter& p = params.At(i);
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + e.name);
    EXPECT_EQ(p.Name(), e.name);
    EXPECT_EQ(p.Group(), e.group);
    EXPECT_EQ(p.Type(), e.type);
    EXPECT_EQ(p.Shape(), ParamShape::kLinear);
    EXPECT_EQ(p.Minimum(), e.minimum);
    EXPECT_EQ(p.Maximum(), e.maximum);
    EXPECT_EQ(p.Default(), e.defaultValue);
    EXPECT_EQ(p.Value(), e.defaultValue);
    EXPECT_EQ(p.Step(), e.step);
    EXPECT_EQ(p.CanAutomate(), e.automatable);
    ASSERT_EQ(p.EnumCount(), static_cast<int>(e.texts.size()));
    for (int t = 0; t < p.EnumCount(); ++t) EXPECT_EQ(p.EnumText(t), e.texts[static_cast<std::size_t>(t)]);

    // The information record: same range and default, step 1, enumeration count.
    const ParamInfo& info = GetParamInfo(i);
    EXPECT_EQ(info.minimum, e.minimum);
    EXPECT_EQ(info.maximum, e.maximum);
    EXPECT_EQ(info.defaultValue, e.defaultValue);
    // The information record's step is 1.0 for every parameter, even those whose own step is 0.5
    // or 0.001.
    EXPECT_EQ(info.step, 1.0);
    EXPECT_EQ(info.isEnum, !e.texts.empty());
    EXPECT_EQ(info.enumCount, static_cast<int>(e.texts.size()));
  }
}

TEST_F(ParameterTableTest, InformationOutsideTheTableIsZero) {
  // The index just past the end, one far past it and a negative one each get an all-zero record.
  for (int index : {320, 1000, -1}) {
    const ParamInfo& info = GetParamInfo(index);
    EXPECT_EQ(info.minimum, 0.0);
    EXPECT_EQ(info.maximum, 0.0);
    EXPECT_EQ(info.defaultValue, 0.0);
    EXPECT_EQ(info.step, 0.0);
    EXPECT_FALSE(info.isEnum);
    EXPECT_EQ(info.enumCount, 0);
  }
}

// Every real value on a parameter's step grid goes to normalised and back
// unchanged; normalised values map linearly.
TEST_F(ParameterTableTest, NormalisedValuesRoundTrip) {
  for (int i = 0; i < kParamCount; ++i) {
    const Parameter& p = params.At(i);
    const double range = p.Maximum() - p.Minimum();
    // For example, an effect value spans 1 in steps of 0.001, giving 1000 steps walked in strides
    // of 20, while Master Volume spans 42 in steps of 0.5, giving 84 steps walked one at a time.
    const int steps = static_cast<int>(std::lround(range / p.Step()));
    for (int n = 0; n <= steps; n += std::max(1, steps / 50)) {
      const double real = p.Minimum() + n * p.Step();
      const double normalized = p.ToNormalized(real);
      EXPECT_NEAR(normalized, (real - p.Minimum()) / range, 1e-12) << i;
      // The way back is checked in real units, with a looser tolerance than the normalised value
      // gets.
      EXPECT_NEAR(p.FromNormalized(normalized), real, 1e-9) << i << " at " << real;
    }
  }
}

TEST_F(ParameterTableTest, NamedExamples) {
  EXPECT_EQ(params.At(7).Name(), "OP1 Output");
  EXPECT_EQ(params.At(7).Group(), "OP1");
  EXPECT_EQ(params.At(26).Name(), "OP2 Output");
  EXPECT_EQ(params.At(167).Name(), "CC Map: OP1 Output");
  EXPECT_EQ(params.At(param::kPolyphony).DisplayText(), "16");
  // Polyphony defaults to index 1 of 0..3, so its normalised value is 1/3.
  EXPECT_DOUBLE_EQ(params.At(param::kPolyphony).Normalized(), 1.0 / 3.0);
  // -64 + 0.5 × 127 = -0.5.
  EXPECT_EQ(params.At(param::kMasterTune).FromNormalized(0.5), -0.5);
  EXPECT_EQ(params.At(param::kAnalogOut).DisplayText(), "On");
  EXPECT_EQ(params.At(param::EffectTypeParam(2)).DisplayText(11.0), "Pitch Chorus");
  // Type 4 of the range 0..15 normalises to 4/15.
  EXPECT_DOUBLE_EQ(params.At(param::EffectTypeParam(0)).ToNormalized(4.0), 4.0 / 15.0);
  EXPECT_EQ(params.At(param::kMasterVolume).DisplayText(-6.0), "-6.0 dB");
}

TEST(CcMapControllerTest, OnlyZeroToOneHundredNineteenNameAController) {
  struct Case {
    double value;
    int controller;
  };
  // Values round to the nearest whole number before the range test: 6.5 gives 7, 119.5 gives 120
  // and so -1, -0.4 gives 0 while -0.5 gives -1, and NaN names no controller.
  for (const Case& c : {Case{-1.0, -1}, Case{0.0, 0}, Case{7.0, 7}, Case{6.5, 7}, Case{119.0, 119},
                        Case{119.4, 119}, Case{119.5, -1}, Case{120.0, -1}, Case{127.0, -1}, Case{-0.4, 0},
                        Case{-0.5, -1}, Case{std::nan(""), -1}}) {
    EXPECT_EQ(CcMapController(c.value), c.controller) << c.value;
  }
}

}  // namespace
}  // namespace tarn
