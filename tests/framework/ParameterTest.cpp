/*
 * Tests the framework's Parameter, which keeps a real value between a minimum and a maximum. The
 * tests cover its linear mapping to and from a normalised 0 to 1 range, and how it clamps values
 * and rounds them to the step. They also cover enumerations, display text, and the JSON schema
 * that a ParameterSet writes for its parameters. Each test sets up a Parameter through the Init
 * method for its type and then checks the getters and conversions.
 */
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <limits>

#include "framework/ParameterSet.h"

namespace tarn {
namespace {

// FromNormalized maps linearly as minimum + n × (maximum - minimum), so 0.5 gives -64 + 63.5 =
// -0.5. An input outside 0 to 1 is clamped, and NaN maps to the minimum.
TEST(ParameterTest, LinearNormalisationBothWays) {
  Parameter tune;
  tune.InitNumber("Master Tune", 0.0, -64.0, 63.0, 1.0, "Master");
  struct Case {
    double normalized;
    double real;
  };
  // From normalised: no snapping to the step.
  for (const Case& c : {Case{0.0, -64.0}, Case{1.0, 63.0}, Case{0.5, -0.5}, Case{-0.2, -64.0}, Case{1.7, 63.0},
                        Case{std::numeric_limits<double>::quiet_NaN(), -64.0}}) {
    EXPECT_DOUBLE_EQ(tune.FromNormalized(c.normalized), c.real) << c.normalized;
  }
  // To normalised: clamped and rounded to the step first.
  for (const Case& c : {Case{0.0, -64.0}, Case{1.0, 63.0}, Case{64.0 / 127.0, 0.0}, Case{64.0 / 127.0, 0.4},
                        Case{65.0 / 127.0, 0.5}, Case{63.0 / 127.0, -0.5}, Case{64.0 / 127.0, -0.49}, Case{1.0, 500.0}, Case{0.0, -65.0}}) {
    // ToNormalized clamps the value and rounds it to the step before mapping. For example, 0.4
    // becomes 0, which maps to 64/127. A half rounds away from zero, so 0.5 becomes 1, which maps
    // to 65/127.
    EXPECT_DOUBLE_EQ(tune.ToNormalized(c.real), c.normalized) << c.real;
  }
}

// Set clamps to the range but does not round to the 0.5 step, so 3.3 is stored as it is. NaN falls
// to the minimum.
TEST(ParameterTest, ValuesAreClampedButNotSnapped) {
  Parameter volume;
  volume.InitGain("Master Volume", 0.0, -30.0, 12.0, 0.5);
  EXPECT_EQ(volume.Value(), 0.0);
  volume.Set(3.3);
  EXPECT_EQ(volume.Value(), 3.3);
  volume.Set(40.0);
  EXPECT_EQ(volume.Value(), 12.0);
  volume.Set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(volume.Value(), -30.0);
  volume.SetNormalized(0.25);
  // Normalised 0.25 gives -30 + 0.25 × 42 = -19.5.
  EXPECT_DOUBLE_EQ(volume.Value(), -19.5);
  EXPECT_DOUBLE_EQ(volume.Normalized(), 0.25);
  volume.SetToDefault();
  // The default of 0 normalises to (0 + 30) / 42.
  EXPECT_DOUBLE_EQ(volume.Normalized(), 30.0 / 42.0);
  // Constrain, unlike Set, also rounds to the step, so 3.3 becomes 3.5.
  EXPECT_EQ(volume.Constrain(3.3), 3.5);
  EXPECT_EQ(volume.Constrain(-0.25), -0.5);  // half a step away from zero
}

// An enumeration spans 0 up to one less than the number of names, in steps of 1. Default index 1
// therefore shows "16" and normalises to 1/3.
TEST(ParameterTest, EnumerationsCountFromZero) {
  Parameter polyphony;
  polyphony.InitEnum("Polyphony", 1, {"8", "16", "24", "32"}, "Settings");
  EXPECT_EQ(polyphony.Type(), ParamType::kEnum);
  EXPECT_EQ(polyphony.Minimum(), 0.0);
  EXPECT_EQ(polyphony.Maximum(), 3.0);
  EXPECT_EQ(polyphony.Step(), 1.0);
  EXPECT_EQ(polyphony.EnumCount(), 4);
  EXPECT_EQ(polyphony.DisplayText(), "16");
  EXPECT_DOUBLE_EQ(polyphony.Normalized(), 1.0 / 3.0);
  // For display, 2.6 rounds to index 3. An index past the last name gives empty text.
  EXPECT_EQ(polyphony.DisplayText(2.6), "32");
  EXPECT_EQ(polyphony.EnumText(4), "");
  polyphony.SetNormalized(0.5);  // real 1.5: rounds to "24" for display and normalisation
  EXPECT_EQ(polyphony.DisplayText(), "24");
  EXPECT_DOUBLE_EQ(polyphony.Normalized(), 2.0 / 3.0);
}

// The text carries as many decimals as the step has, and a gain adds " dB". A value that rounds to
// zero shows no minus sign. Thus -0.4 shows "0" and -0.0004 shows "0.000", but -0.0006 rounds to
// -0.001 and keeps its sign.
TEST(ParameterTest, DisplayShowsTheDecimalsOfTheStep) {
  struct Case {
    ParamType type;
    double step;
    double value;
    const char* text;
  };
  for (const Case& c : {Case{ParamType::kNumber, 1.0, 99.0, "99"}, Case{ParamType::kNumber, 0.001, 0.25, "0.250"},
                        Case{ParamType::kGain, 0.5, -6.0, "-6.0 dB"}, Case{ParamType::kGain, 0.5, -0.01, "0.0 dB"},
                        Case{ParamType::kNumber, 1.0, -1.0, "-1"}, Case{ParamType::kNumber, 1.0, -0.4, "0"},
                        Case{ParamType::kNumber, 1.0, -1e-14, "0"}, Case{ParamType::kNumber, 0.001, -0.0004, "0.000"},
                        Case{ParamType::kNumber, 0.001, -0.0006, "-0.001"}}) {
    Parameter p;
    if (c.type == ParamType::kGain) {
      p.InitGain("g", 0.0, -30.0, 12.0, c.step);
    } else {
      p.InitNumber("n", 0.0, -1.0, 127.0, c.step);
    }
    EXPECT_EQ(p.DisplayText(c.value), c.text);
  }
}

// The second parameter passes false last to InitNumber, which makes it non-automatable. It still
// appears in the schema in the same form as the first. Whole numbers are written without decimals,
// and quotes in a name come out escaped. A gain is shown as "decibels" and a number as "linear".
TEST(ParameterTest, SchemaDescribesEachParameterOnOneLine) {
  ParameterSet params(2);
  params.At(0).InitGain("Master Volume", 0.0, -30.0, 12.0, 0.5);
  params.At(1).InitNumber("CC Map: \"OP1\"", -1.0, -1.0, 127.0, 1.0, "MIDI Learn", false);
  EXPECT_FALSE(params.At(1).CanAutomate());
  EXPECT_TRUE(params.At(0).CanAutomate());
  EXPECT_EQ(params.SchemaJson(),
            "{\"id\":\"params\",\"params\":["
            "{\"id\":0,\"name\":\"Master Volume\",\"type\":\"real\",\"min\":-30,\"max\":12,\"default\":0,"
            "\"display_type\":\"decibels\",\"rate\":\"control\"},"
            "{\"id\":1,\"name\":\"CC Map: \\\"OP1\\\"\",\"type\":\"real\",\"min\":-1,\"max\":127,\"default\":-1,"
            "\"display_type\":\"linear\",\"rate\":\"control\"}]}");
}

}  // namespace
}  // namespace tarn
