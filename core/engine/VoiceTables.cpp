/*
 * Builds the constant tables declared in the header. Some tables are listed value by value. LFO
 * speed, AM depth and velocity are drawn as straight lines between anchor points. Bend offsets and
 * part detune are generated by loops. Every computed entry goes through one integer rounding
 * helper, so all of them round halves away from zero.
 */
#include "core/engine/VoiceTables.h"

#include <cstddef>
#include <utility>

namespace tarn {
namespace {

// An anchor pins table entry index to value; Interpolate needs the anchors in rising index order,
// each index below the table size.
struct Anchor {
  int index;
  int value;
};

// Rounds a / b to the nearest integer, halves away from zero (b > 0).
constexpr int RoundedQuotient(int a, int b) {
  // Doubling the numerator makes the half case round up in magnitude: RoundedQuotient(7, 2) = 16 /
  // 4 = 4, and mirroring the negative side gives RoundedQuotient(-7, 2) = -4 rather than the -3
  // that truncation toward zero would give.
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// Fills a table by straight lines between measured anchor points; the anchors
// themselves are kept exactly, so the curve stays monotonic where they are.
template <typename T, std::size_t N, std::size_t M>
constexpr std::array<T, N> Interpolate(const Anchor (&anchors)[M]) {
  std::array<T, N> table{};
  for (std::size_t a = 0; a + 1 < M; ++a) {
    const Anchor lo = anchors[a];
    const Anchor hi = anchors[a + 1];
    const int span = hi.index - lo.index;
    // Each inner anchor index is written by both neighbouring spans, and both give exactly its
    // value. Example with {3, 89} and {10, 148}: index 5 gets 89 + RoundedQuotient(59 * 2, 7) = 89
    // + 17 = 106; entries outside every span stay 0.
    for (int i = lo.index; i <= hi.index; ++i) {
      table[static_cast<std::size_t>(i)] =
          static_cast<T>(lo.value + RoundedQuotient((hi.value - lo.value) * (i - lo.index), span));
    }
  }
  return table;
}

// The last two anchors share 255, so entries 97..99 all come out 255.
constexpr Anchor kLfoSpeedAnchors[] = {{0, 0},    {1, 31},   {2, 74},   {3, 89},   {10, 148},
                                       {20, 181}, {30, 200}, {40, 213}, {50, 223}, {60, 232},
                                       {70, 239}, {80, 246}, {90, 251}, {97, 255}, {99, 255}};

// Indices 0..10 give 0. Index 200 lies between {192, 32} and {224, 48} and gets 32 +
// RoundedQuotient(16 * 8, 32) = 36.
constexpr Anchor kAmDepthAnchors[] = {{0, 0},     {10, 0},    {11, 1},    {32, 3},    {64, 6},
                                      {96, 10},   {128, 16},  {160, 22},  {192, 32},  {224, 48},
                                      {240, 65},  {248, 83},  {252, 102}, {254, 127}, {255, 127}};

// Values fall as velocity rises, from 254 at 0 to 0 at 127; index 8 gets 180 + RoundedQuotient(-58
// * 6, 14) = 180 - 25 = 155.
constexpr Anchor kVelocityAnchors[] = {{0, 254}, {1, 192}, {2, 180}, {16, 122}, {32, 88},
                                       {64, 48}, {96, 18}, {100, 16}, {127, 0}};

// Bend row r reaches these offsets at position 0 (downwards) and 127
// (upwards); positions 63..65 are a dead band around the centre.
constexpr std::array<int, 13> BendEnd(bool up) {
  std::array<int, 13> ends{};
  for (int r = 0; r < 13; ++r) ends[static_cast<std::size_t>(r)] = 64 * r;
  // Only rows 1 and 2 end differently in the two directions; every other row reaches 64 * r both
  // ways.
  ends[1] = up ? 63 : 64;
  ends[2] = up ? 129 : 131;
  return ends;
}

constexpr std::array<std::array<int16_t, 128>, 13> MakeBendTable() {
  constexpr std::array<int, 13> down = BendEnd(false);
  constexpr std::array<int, 13> up = BendEnd(true);
  std::array<std::array<int16_t, 128>, 13> table{};
  for (std::size_t r = 0; r < 13; ++r) {
    for (int p = 0; p < 128; ++p) {
      int v = 0;
      // The down side spreads over the 63 steps from 63 to 0, the up side over the 62 steps from
      // 65 to 127, so positions 0 and 127 hit the row's ends exactly (row 12: -768 and +768); row
      // 1 at position 96 gives RoundedQuotient(63 * 31, 62) = 32.
      if (p < 63) v = -RoundedQuotient(down[r] * (63 - p), 63);
      if (p > 65) v = RoundedQuotient(up[r] * (p - 65), 62);
      table[r][static_cast<std::size_t>(p)] = static_cast<int16_t>(v);
    }
  }
  return table;
}

// Rows between the lowest and highest pitch row narrow linearly.
constexpr std::array<std::array<int8_t, 15>, 24> MakePartDetuneTable() {
  constexpr int low[15] = {-17, -15, -12, -10, -8, -5, -3, 0, 2, 4, 7, 9, 12, 14, 17};
  constexpr int high[15] = {-7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7};
  std::array<std::array<int8_t, 15>, 24> table{};
  for (int row = 0; row < 24; ++row) {
    for (std::size_t c = 0; c < 15; ++c) {
      // Row 0 equals low, row 23 equals high, and column 7 stays 0 in every row. Column 0, row 12
      // gives -17 + RoundedQuotient(10 * 12, 23) = -17 + 5 = -12.
      table[static_cast<std::size_t>(row)][c] =
          static_cast<int8_t>(low[c] + RoundedQuotient((high[c] - low[c]) * row, 23));
    }
  }
  return table;
}

}  // namespace

// An entry's position is the coarse frequency it serves, so reordering entries changes which chip
// setting each ratio selects.
const std::array<CoarseFrequency, 64> CoarseFrequencyTable = {{
    {0, 0},  {0, 1},  {0, 2},  {0, 3},  {1, 0},  {1, 1},  {1, 2},  {1, 3},  {2, 0},  {2, 1},  {3, 0},
    {2, 2},  {2, 3},  {4, 0},  {3, 1},  {3, 2},  {5, 0},  {3, 3},  {4, 1},  {6, 0},  {4, 2},  {4, 3},
    {7, 0},  {5, 1},  {5, 2},  {8, 0},  {6, 1},  {5, 3},  {9, 0},  {6, 2},  {7, 1},  {10, 0}, {6, 3},
    {7, 2},  {11, 0}, {8, 1},  {12, 0}, {7, 3},  {8, 2},  {9, 1},  {13, 0}, {8, 3},  {14, 0}, {9, 2},
    {10, 1}, {15, 0}, {11, 1}, {9, 3},  {10, 2}, {12, 1}, {11, 2}, {10, 3}, {13, 1}, {12, 2}, {11, 3},
    {14, 1}, {13, 2}, {12, 3}, {15, 1}, {14, 2}, {13, 3}, {15, 2}, {14, 3}, {15, 3},
}};

const std::array<uint8_t, 100> LfoSpeedTable = Interpolate<uint8_t, 100>(kLfoSpeedAnchors);

const std::array<uint8_t, 256> LevelCurve = {
    0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   2,   3,   3,   3,   3,
    3,   4,   4,   4,   4,   4,   5,   5,   5,   5,   5,   6,   6,   6,   6,   6,   7,   7,   7,   7,   8,
    8,   8,   8,   8,   9,   9,   9,   9,   10,  10,  10,  10,  11,  11,  11,  11,  12,  12,  12,  12,  13,
    13,  13,  13,  14,  14,  14,  14,  15,  15,  15,  15,  16,  16,  16,  16,  17,  17,  17,  17,  18,  18,
    18,  18,  19,  19,  19,  19,  20,  20,  20,  21,  21,  21,  21,  22,  22,  22,  23,  23,  23,  24,  24,
    24,  24,  25,  25,  25,  26,  26,  26,  27,  27,  27,  28,  28,  28,  29,  29,  29,  30,  30,  30,  31,
    31,  32,  32,  32,  33,  33,  33,  34,  34,  34,  35,  35,  36,  36,  36,  37,  37,  38,  38,  38,  39,
    39,  40,  40,  41,  41,  42,  42,  42,  43,  43,  44,  44,  45,  45,  46,  46,  47,  47,  48,  48,  49,
    49,  50,  50,  51,  51,  52,  53,  53,  54,  54,  55,  56,  56,  57,  57,  58,  59,  59,  60,  61,  61,
    62,  63,  64,  64,  65,  66,  66,  67,  68,  69,  70,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    80,  81,  82,  83,  84,  85,  86,  88,  89,  90,  91,  93,  94,  96,  97,  98,  100, 102, 103, 105, 107,
    109, 111, 113, 115, 117, 120, 122, 125, 128, 130, 134, 137, 141, 145, 149, 154, 160, 166, 173, 181, 192,
    205, 224, 255, 255,
};

const std::array<uint8_t, 256> AmDepthCurve = Interpolate<uint8_t, 256>(kAmDepthAnchors);

const std::array<uint8_t, 128> VelocityCurve = Interpolate<uint8_t, 128>(kVelocityAnchors);

const std::array<uint8_t, 29> KeyLevelCurve = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,
                                               11, 14, 16, 19, 23, 28, 33,  39,  47,  57,
                                               67, 80, 95, 113, 134, 160, 190, 224, 255};

// The nonzero entries of each row fall on the operators that the engine's routing for that
// algorithm sums as carriers. Algorithms 0..3, whose only carrier is OP1, get no offset.
const std::array<std::array<uint8_t, 4>, 8> CarrierOffsetTable = {{
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {8, 0, 8, 0},
    {13, 13, 13, 0},
    {13, 13, 13, 0},
    {16, 16, 16, 16},
}};

const std::array<std::array<int16_t, 128>, 13> BendTable = MakeBendTable();

// Entry 0 is 0, so a bias of exactly 50 adds no pitch.
const std::array<int32_t, 50> BreathBiasTable = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,  15,  17,  20,
    23, 26, 28, 31, 35, 39, 42, 46, 50, 54, 58,  62,  67,  72,  78,  82,  88,
    93, 98, 105, 110, 117, 123, 129, 136, 142, 149, 156, 164, 171, 179, 187, 194,
};

const std::array<std::array<int8_t, 15>, 24> PartDetuneTable = MakePartDetuneTable();

// Entry 0 is 0; from entry 1 the values fall from 254 to 1, so a larger portamento time moves the
// pitch less per tick.
const std::array<int32_t, 100> GlideTable = {
    0,   254, 243, 232, 211, 202, 193, 185, 178, 171, 165, 159, 153, 147, 141, 135, 130, 125, 120, 115,
    110, 106, 102, 98,  94,  91,  88,  85,  82,  79,  76,  74,  72,  70,  68,  66,  64,  62,  60,  58,
    56,  54,  53,  51,  49,  47,  46,  44,  42,  41,  39,  38,  37,  36,  34,  33,  31,  30,  28,  27,
    26,  25,  24,  23,  22,  21,  20,  19,  18,  18,  17,  16,  16,  15,  14,  14,  13,  13,  12,  12,
    11,  11,  10,  10,  9,   9,   8,   8,   7,   7,   6,   6,   5,   5,   4,   4,   3,   3,   2,   1,
};

}  // namespace tarn
