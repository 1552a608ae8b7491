#include "dsp/EffectKnobLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/ParameterSet.h"
#include "tests/base/TempDir.h"

namespace tarn::dsp {
namespace {

using Values = std::array<double, 8>;

struct ResolveCase {
  int index;
  double type;
  Values values;
  int expected;
};

TEST(EffectKnobLayoutTest, PositionsResolveToTheVisibleKnobs) {
  const Values zeros{};
  Values free{};
  free[0] = 1.0;
  Values almostHalf{};
  almostHalf[0] = 0.49;
  Values half{};
  half[0] = 0.5;
  const ResolveCase cases[] = {
      // Delay in slot 0: Sync shows the synced time, Free the free time.
      {108, 4, zeros, 108}, {109, 4, zeros, 109}, {110, 4, zeros, 111}, {114, 4, zeros, 115}, {115, 4, zeros, -1},
      {109, 4, free, 110}, {110, 4, free, 111}, {109, 4, almostHalf, 109}, {109, 4, half, 110},
      // Compressor in slot 1: Mode first, then Thresh.
      {117, 8, zeros, 122}, {118, 8, zeros, 117}, {121, 8, zeros, 119}, {123, 8, zeros, 121}, {124, 8, zeros, -1},
      // Synth Chorus in slot 4: four knobs, then nothing.
      {144, 1, zeros, 144}, {147, 1, zeros, 147}, {148, 1, zeros, -1}, {151, 1, zeros, -1},
      // Digital Chorus in slot 2: Voices third, Width fifth.
      {126, 3, zeros, 126}, {128, 3, zeros, 131}, {130, 3, zeros, 128}, {132, 3, zeros, 130}, {133, 3, zeros, -1},
      // Arpeggiator in slot 3: six knobs.
      {135, 12, zeros, 135}, {140, 12, zeros, 140}, {141, 12, zeros, -1},
      // Off, reserved and nonsense types, type parameters, other indexes.
      {108, 0, zeros, -1}, {108, 13, zeros, -1}, {108, 15, zeros, -1}, {108, -1, zeros, -1},
      {107, 4, zeros, -1}, {116, 8, zeros, -1}, {106, 4, zeros, -1}, {152, 4, zeros, -1}, {-5, 4, zeros, -1},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(ResolveEffectKnobParam(c.index, c.type, c.values), c.expected)
        << "index " << c.index << " type " << c.type << " p0 " << c.values[0];
  }
}

TEST(EffectKnobLayoutTest, RowsHoldTheirCountsAndOnlyTheDelayTimesAreConditional) {
  const int counts[13] = {0, 4, 2, 7, 8, 8, 8, 6, 7, 4, 8, 8, 6};
  for (int type = 0; type < 13; ++type) {
    const EffectKnobRow& row = EffectKnobLayout[static_cast<std::size_t>(type)];
    EXPECT_EQ(row.count, counts[type]) << type;
    for (int i = 0; i < 8; ++i) {
      const EffectKnob& knob = row.knobs[static_cast<std::size_t>(i)];
      const bool delayTime = type == 4 && (i == 1 || i == 2);
      if (delayTime) continue;
      EXPECT_EQ(knob.visibleWhenParamOffset, -1) << type << "/" << i;
      EXPECT_EQ(knob.enumIdx, 0);
      EXPECT_EQ(knob.enumCount, 0);
      if (i >= row.count) {
        EXPECT_EQ(knob.paramOffset, 0) << type << "/" << i;
      }
    }
  }
  const EffectKnob synced = EffectKnobLayout[4].knobs[1];
  const EffectKnob freeTime = EffectKnobLayout[4].knobs[2];
  EXPECT_EQ((std::array<int, 4>{synced.paramOffset, synced.visibleWhenParamOffset, synced.enumIdx, synced.enumCount}),
            (std::array<int, 4>{1, 0, 0, 2}));
  EXPECT_EQ(
      (std::array<int, 4>{freeTime.paramOffset, freeTime.visibleWhenParamOffset, freeTime.enumIdx, freeTime.enumCount}),
      (std::array<int, 4>{2, 0, 1, 2}));
}

TEST(EffectKnobLayoutTest, ResolvesFromTheParameters) {
  ParameterSet params(160);
  for (int i = 107; i <= 151; ++i) {
    if ((i - 107) % 9 == 0) {
      params.At(i).InitEnum("type", 0, std::vector<std::string>(16, "t"));
    } else {
      params.At(i).InitNumber("value", 0.0, 0.0, 1.0, 0.001);
    }
  }
  params.At(107).Set(4.0);  // Delay in slot 0, Mode Free
  params.At(108).Set(1.0);
  EXPECT_EQ(ResolveEffectKnobParam(params, 109), 110);
  params.At(108).Set(0.0);
  EXPECT_EQ(ResolveEffectKnobParam(params, 109), 109);
  EXPECT_EQ(ResolveEffectKnobParam(params, 118), -1);  // slot 1 is Off
  params.At(116).Set(8.0);
  EXPECT_EQ(ResolveEffectKnobParam(params, 117), 122);
}

TEST(EffectKnobLayoutTest, DumpWritesTheTableAsSortedIndentedJson) {
  test::TempDir dir;
  const auto path = dir.Path() / "layout.json";
  std::string error;
  ASSERT_TRUE(WriteEffectKnobLayout(path, error)) << error;
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string json = text.str();
  EXPECT_EQ(json.substr(0, 20), "{\n  \"layouts\": [\n   ");
  EXPECT_EQ(json.back(), '\n');
  const nlohmann::json value = nlohmann::json::parse(json);
  EXPECT_EQ(value["numTypes"], 13);
  ASSERT_EQ(value["layouts"].size(), 13u);
  EXPECT_EQ(value["layouts"][0], nlohmann::json::parse(R"({"knobs": [], "type": 0})"));
  EXPECT_EQ(value["layouts"][4]["knobs"][1],
            nlohmann::json::parse(R"({"offset": 1, "visibleWhen": {"enumCount": 2, "enumIdx": 0, "paramOffset": 0}})"));
  EXPECT_EQ(value["layouts"][8]["knobs"][0], nlohmann::json::parse(R"({"offset": 5})"));
}

}  // namespace
}  // namespace tarn::dsp
