/*
 * Checks the constant lookup tables by anchor values and shape: chosen entries must keep fixed
 * values, and some curves must not turn back. ExpectAnchors compares listed index and value pairs
 * after converting entries to int. ExpectMonotonic compares each entry with the one before it, so
 * flat runs pass.
 */
#include "core/engine/VoiceTables.h"

#include <gtest/gtest.h>

#include <utility>

namespace tarn {
namespace {

// Works for any indexable table, and each failure names the table and the index.
template <typename Table>
void ExpectAnchors(const Table& table, std::initializer_list<std::pair<int, int>> anchors, const char* name) {
  for (const auto& [index, value] : anchors) {
    EXPECT_EQ(static_cast<int>(table[static_cast<std::size_t>(index)]), value) << name << " at " << index;
  }
}

// rising selects non-decreasing, otherwise non-increasing; equal neighbours pass either way.
template <typename Table>
void ExpectMonotonic(const Table& table, bool rising, const char* name) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (rising) {
      EXPECT_GE(table[i], table[i - 1]) << name << " at " << i;
    } else {
      EXPECT_LE(table[i], table[i - 1]) << name << " at " << i;
    }
  }
}

// LfoSpeedTable, LevelCurve and AmDepthCurve rise from 0 to their top values, while VelocityCurve
// falls from 254 at index 0 to 0 at 127. These anchors match the register and level tests, such as
// LfoSpeedTable[20] being 181 and LevelCurve[128] being 32.
TEST(VoiceTablesTest, CurvesKeepTheirAnchorsAndDirection) {
  ExpectAnchors(LfoSpeedTable,
                {{0, 0}, {1, 31}, {2, 74}, {3, 89}, {10, 148}, {20, 181}, {30, 200}, {40, 213}, {50, 223},
                 {60, 232}, {70, 239}, {80, 246}, {90, 251}, {97, 255}, {98, 255}, {99, 255}},
                "LfoSpeedTable");
  ExpectMonotonic(LfoSpeedTable, true, "LfoSpeedTable");

  ExpectAnchors(LevelCurve,
                {{0, 0}, {1, 0}, {16, 2}, {32, 6}, {64, 13}, {96, 21}, {128, 32}, {160, 45}, {192, 64},
                 {224, 97}, {240, 130}, {248, 166}, {252, 205}, {254, 255}, {255, 255}},
                "LevelCurve");
  ExpectMonotonic(LevelCurve, true, "LevelCurve");

  ExpectAnchors(AmDepthCurve,
                {{0, 0}, {10, 0}, {11, 1}, {32, 3}, {64, 6}, {96, 10}, {128, 16}, {160, 22}, {192, 32},
                 {224, 48}, {240, 65}, {248, 83}, {252, 102}, {254, 127}, {255, 127}},
                "AmDepthCurve");
  ExpectMonotonic(AmDepthCurve, true, "AmDepthCurve");

  ExpectAnchors(VelocityCurve,
                {{0, 254}, {1, 192}, {2, 180}, {16, 122}, {32, 88}, {64, 48}, {96, 18}, {100, 16}, {127, 0}},
                "VelocityCurve");
  ExpectMonotonic(VelocityCurve, false, "VelocityCurve");
}

// CoarseFrequencyTable entries 4, 11 and 63 match the (multiple, second detune) pairs the register
// tests rely on, and KeyLevelCurve[12] is the 16 used for key scaling at key 60.
TEST(VoiceTablesTest, FixedTables) {
  EXPECT_EQ(CoarseFrequencyTable[0].multiple, 0);
  EXPECT_EQ(CoarseFrequencyTable[4].multiple, 1);
  EXPECT_EQ(CoarseFrequencyTable[4].detune2, 0);
  EXPECT_EQ(CoarseFrequencyTable[11].multiple, 2);
  EXPECT_EQ(CoarseFrequencyTable[11].detune2, 2);
  EXPECT_EQ(CoarseFrequencyTable[63].multiple, 15);
  EXPECT_EQ(CoarseFrequencyTable[63].detune2, 3);
  EXPECT_EQ(KeyLevelCurve[0], 0);
  EXPECT_EQ(KeyLevelCurve[12], 16);
  EXPECT_EQ(KeyLevelCurve[28], 255);
  EXPECT_EQ(CarrierOffsetTable[4][0], 8);
  EXPECT_EQ(CarrierOffsetTable[4][1], 0);
  EXPECT_EQ(CarrierOffsetTable[6][2], 13);
  EXPECT_EQ(CarrierOffsetTable[6][3], 0);
  EXPECT_EQ(CarrierOffsetTable[7][3], 16);
  EXPECT_EQ(BreathBiasTable[13], 13);
  EXPECT_EQ(BreathBiasTable[14], 15);
  EXPECT_EQ(BreathBiasTable[49], 194);
  EXPECT_EQ(GlideTable[0], 0);
  EXPECT_EQ(GlideTable[1], 254);
  EXPECT_EQ(GlideTable[50], 39);
  EXPECT_EQ(GlideTable[99], 1);
}

// Each of the 13 bend rows has 128 entries that never decrease, are 0 at positions 63 to 65 and
// end at the row's span. Row 0 is all 0, so range 0 adds no bend.
TEST(VoiceTablesTest, BendRowsSpanTheirRangeAroundADeadBand) {
  const std::pair<int, std::pair<int, int>> ends[] = {{1, {-64, 63}}, {2, {-131, 129}}, {12, {-768, 768}}};
  for (const auto& [row, span] : ends) {
    EXPECT_EQ(BendTable[static_cast<std::size_t>(row)][0], span.first) << row;
    EXPECT_EQ(BendTable[static_cast<std::size_t>(row)][127], span.second) << row;
  }
  for (std::size_t row = 0; row < 13; ++row) {
    EXPECT_EQ(BendTable[row][63], 0);
    EXPECT_EQ(BendTable[row][64], 0);
    EXPECT_EQ(BendTable[row][65], 0);
    for (std::size_t p = 1; p < 128; ++p) EXPECT_GE(BendTable[row][p], BendTable[row][p - 1]) << row << "/" << p;
  }
  for (int v : BendTable[0]) EXPECT_EQ(v, 0);
}

// PartDetuneTable has 24 rows of 15 columns, and column 7 is 0 in every row. Moving to a later row
// never increases any column's magnitude, which shrinks from 17 in row 0 to 7 in row 23.
TEST(VoiceTablesTest, DetuneRowsNarrowWithPitch) {
  const int low[15] = {-17, -15, -12, -10, -8, -5, -3, 0, 2, 4, 7, 9, 12, 14, 17};
  const int high[15] = {-7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7};
  for (std::size_t c = 0; c < 15; ++c) {
    EXPECT_EQ(PartDetuneTable[0][c], low[c]);
    EXPECT_EQ(PartDetuneTable[23][c], high[c]);
  }
  for (std::size_t row = 0; row < 24; ++row) {
    EXPECT_EQ(PartDetuneTable[row][7], 0);
    if (row > 0) {
      for (std::size_t c = 0; c < 15; ++c) {
        EXPECT_LE(std::abs(PartDetuneTable[row][c]), std::abs(PartDetuneTable[row - 1][c])) << row << "/" << c;
      }
    }
  }
}

}  // namespace
}  // namespace tarn
