/*
 * Checks the fixed FM tables and DacQuantize against literal expected values. The phase table is
 * checked at anchor entries and then over its whole length for a step of 32 and strict growth; the
 * detune, envelope-increment and algorithm tables are compared entry by entry for the listed rows;
 * and DacQuantize is checked on small, large, negative and out-of-range inputs.
 */
#include <gtest/gtest.h>

#include "core/fm/DacQuantize.h"
#include "core/fm/FmTables.h"

namespace tarn::fm {
namespace {

TEST(FmTables, PhaseTableHoldsEveryFixedValue)
{
    struct Anchor {
        uint32_t index;
        uint32_t value;
    };
    const Anchor anchors[] = {
        // Start of each key step.
        {0, 41568}, {64, 44032}, {128, 46656}, {192, 49440}, {256, 52384}, {320, 55488},
        {384, 58784}, {448, 62272}, {512, 65984}, {576, 69920}, {640, 74080}, {704, 78464},
        // The first eight entries.
        {1, 41600}, {2, 41632}, {3, 41664}, {4, 41696}, {5, 41728}, {6, 41760}, {7, 41792},
        // The last eight entries.
        {760, 82464}, {761, 82528}, {762, 82592}, {763, 82656},
        {764, 82752}, {765, 82848}, {766, 82880}, {767, 82976},
    };
    // Only the listed indices are checked here; the next test covers every entry.
    for (const Anchor& a : anchors)
        EXPECT_EQ(PHASE_TABLE[a.index], a.value) << "entry " << a.index;
}

TEST(FmTables, PhaseTableRisesInMultiplesOf32)
{
    // Each entry must be a multiple of 32 and greater than the one before it, so no two entries
    // are equal.
    for (uint32_t e = 0; e < kPhaseTableLength; ++e) {
        EXPECT_EQ(PHASE_TABLE[e] % 32, 0u) << e;
        if (e > 0) {
            EXPECT_GT(PHASE_TABLE[e], PHASE_TABLE[e - 1]) << e;
        }
    }
}

TEST(FmTables, DetuneTables)
{
    EXPECT_EQ(DT2_TABLE[0], 0);
    EXPECT_EQ(DT2_TABLE[1], 384);
    EXPECT_EQ(DT2_TABLE[2], 500);
    EXPECT_EQ(DT2_TABLE[3], 608);

    struct Row {
        uint32_t keyCode;
        uint8_t values[4];
    };
    const Row rows[] = {
        {0, {0, 0, 1, 2}},   {3, {0, 0, 1, 2}},   {4, {0, 1, 2, 2}},    {7, {0, 1, 2, 3}},
        {8, {0, 1, 2, 4}},   {11, {0, 1, 3, 5}},  {12, {0, 2, 4, 5}},   {15, {0, 2, 5, 7}},
        {16, {0, 2, 5, 8}},  {19, {0, 3, 7, 10}}, {22, {0, 4, 9, 13}},  {24, {0, 5, 11, 16}},
        {26, {0, 6, 13, 19}}, {27, {0, 7, 14, 20}}, {28, {0, 8, 16, 22}}, {31, {0, 8, 16, 22}},
    };
    // DT1_TABLE holds four values per key code, at keyCode * 4 + m; key code 11 with m = 3 reads
    // entry 47 and expects 5.
    for (const Row& row : rows) {
        for (uint32_t m = 0; m < 4; ++m)
            EXPECT_EQ(DT1_TABLE[row.keyCode * 4 + m], row.values[m]) << "key code " << row.keyCode << " dt " << m;
    }
}

TEST(FmTables, EnvelopeIncrements)
{
    struct Row {
        uint32_t rate;
        uint8_t increments[8];
    };
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0, 0, 0, 0}}, {2, {0, 1, 0, 1, 0, 1, 0, 1}},
        {5, {0, 1, 0, 1, 0, 1, 0, 1}}, {6, {0, 1, 1, 1, 0, 1, 1, 1}}, {7, {0, 1, 1, 1, 0, 1, 1, 1}},
        {8, {0, 1, 0, 1, 0, 1, 0, 1}}, {9, {0, 1, 0, 1, 1, 1, 0, 1}}, {10, {0, 1, 1, 1, 0, 1, 1, 1}},
        {11, {0, 1, 1, 1, 1, 1, 1, 1}}, {45, {0, 1, 0, 1, 1, 1, 0, 1}}, {47, {0, 1, 1, 1, 1, 1, 1, 1}},
        {48, {1, 1, 1, 1, 1, 1, 1, 1}}, {49, {1, 1, 1, 2, 1, 1, 1, 2}}, {50, {1, 2, 1, 2, 1, 2, 1, 2}},
        {51, {1, 2, 2, 2, 1, 2, 2, 2}}, {52, {2, 2, 2, 2, 2, 2, 2, 2}}, {53, {2, 2, 2, 4, 2, 2, 2, 4}},
        {54, {2, 4, 2, 4, 2, 4, 2, 4}}, {55, {2, 4, 4, 4, 2, 4, 4, 4}}, {56, {4, 4, 4, 4, 4, 4, 4, 4}},
        {57, {4, 4, 4, 8, 4, 4, 4, 8}}, {58, {4, 8, 4, 8, 4, 8, 4, 8}}, {59, {4, 8, 8, 8, 4, 8, 8, 8}},
        {60, {8, 8, 8, 8, 8, 8, 8, 8}}, {63, {8, 8, 8, 8, 8, 8, 8, 8}},
    };
    // EG_TABLE has one row of eight increments per rate, and the row is picked by rate first.
    for (const Row& row : rows) {
        for (uint32_t j = 0; j < 8; ++j)
            EXPECT_EQ(EG_TABLE[row.rate][j], row.increments[j]) << "rate " << row.rate << " step " << j;
    }
}

TEST(FmTables, AlgorithmWords)
{
    const uint16_t words[8] = {0x035, 0x03A, 0x064, 0x071, 0x131, 0x313, 0x301, 0x380};
    // Each of the eight words must match its listed value exactly.
    for (uint32_t a = 0; a < 8; ++a)
        EXPECT_EQ(ALG_TABLE[a], words[a]) << a;
}

TEST(DacQuantize, DropsLowBitsAboveNineBitsAndLimits)
{
    struct Case {
        int32_t in;
        int32_t out;
    };
    // Inputs from -512 to 511 pass unchanged; larger magnitudes lose low bits, as 2046 loses two
    // to become 2044 and 20000 loses six to become 19968, negatives round downward (-513 gives
    // -514), and values beyond the 16-bit range clamp to 32767 or -32768.
    const Case cases[] = {
        {0, 0},         {300, 300},       {511, 511},       {-512, -512},     {1001, 1000},
        {-513, -514},   {20000, 19968},   {32767, 32704},   {-32768, -32768}, {40000, 32767},
        {-40000, -32768}, {2046, 2044},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DacQuantize(c.in), c.out) << c.in;
}

} // namespace
} // namespace tarn::fm
