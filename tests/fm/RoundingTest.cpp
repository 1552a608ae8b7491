/*
 * Checks that RoundHalfAway sends exact halves away from zero and every other value to the nearest
 * integer.
 */
#include <gtest/gtest.h>

#include "core/fm/RoundHalfAway.h"

namespace tarn::fm {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZero)
{
    struct Case {
        float in;
        int32_t out;
    };
    // 0.49999997f is the float just below 0.5; adding 0.5 to it in single precision would round to
    // 1.0f.
    const Case cases[] = {
        {0.0f, 0},           {0.49999997f, 0},   {0.5f, 1},          {-0.49999997f, 0},  {-0.5f, -1},
        {1.4999999f, 1},     {1.5f, 2},          {2.5f, 3},          {-2.5f, -3},        {-2.4999998f, -2},
        {32766.5f, 32767},   {-32766.5f, -32767}, {32766.498f, 32766}, {8191.5f, 8192},   {4095.9998f, 4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
}

} // namespace
} // namespace tarn::fm
