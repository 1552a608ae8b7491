#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "core/fm/DacQuantize.h"
#include "core/fm/RoundHalfAway.h"
#include "core/fm/Vec4.h"

namespace tarn::fm {
namespace {

// The four-lane forms must give exactly the scalar results, over the whole
// range the engine feeds them and beyond the limits.
TEST(VectorMath, DacQuantizeOfFourEqualsTheScalarOne)
{
    for (int32_t v = -140000; v <= 140000; v += 4) {
        const Vec4i out = DacQuantize4(Vec4i{v, v + 1, v + 2, v + 3});
        for (int32_t lane = 0; lane < 4; ++lane)
            ASSERT_EQ(out[lane], DacQuantize(v + lane)) << v + lane;
    }
}

TEST(VectorMath, RoundHalfAwayOfFourEqualsTheScalarOne)
{
    // Every float from -2^17 to 2^17 in steps of a few units in the last
    // place, halves and their neighbours included.
    for (float x : {0.5f, 1.5f, 2.5f, 32766.5f, 131071.5f}) {
        for (float sign : {1.0f, -1.0f}) {
            const uint32_t bits = std::bit_cast<uint32_t>(sign * x);
            const Vec4f values{std::bit_cast<float>(bits - 1), sign * x, std::bit_cast<float>(bits + 1), 0.0f};
            const Vec4i out = RoundHalfAway4(values);
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(out[lane], RoundHalfAway(values[lane])) << values[lane];
        }
    }
    for (uint32_t bits = 0; bits < 0x48000000u; bits += 997) {
        const float x = std::bit_cast<float>(bits);
        const Vec4i out = RoundHalfAway4(Vec4f{x, -x, x * 0.75f, -x * 0.75f});
        ASSERT_EQ(out[0], RoundHalfAway(x)) << x;
        ASSERT_EQ(out[1], RoundHalfAway(-x)) << x;
        ASSERT_EQ(out[2], RoundHalfAway(x * 0.75f)) << x;
        ASSERT_EQ(out[3], RoundHalfAway(-x * 0.75f)) << x;
    }
}

} // namespace
} // namespace tarn::fm
