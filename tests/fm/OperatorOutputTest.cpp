#include <gtest/gtest.h>

#include <vector>

#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

// First captured samples of one channel, worked out by hand from the
// operator formula: phase step 32,992 per sample (A4, multiple 1), index
// (phase >> 10) x 2 + input, output round(gain[att] x sin((i + 0.5) x 2 pi /
// 8192) x 32,767) in single precision, channel value (sum + 2) >> 2.
TEST(OperatorOutput, ExactFirstSamples)
{
    struct Case {
        const char* what;
        uint8_t algorithm;
        uint8_t feedback;
        uint32_t keyMask; // bit 0 OP4 .. bit 3 OP1
        uint8_t op1TotalLevel;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // OP1 alone: outputs 1,616, 3,216, 4,807, 6,388.
        {"sine", 0, 0, 0x8, 0, {404, 804, 1202, 1597}},
        // Total level 10: attenuation 320.
        {"total level 10", 0, 0, 0x8, 10, {170, 338, 505}},
        // OP2 modulates OP1 with its own output as the index offset.
        {"OP2 -> OP1", 0, 0, 0xC, 0, {7847, 4453, -5219, -7575}},
        // OP4 with feedback 7: (history 0 + history 1) >> 2 from the second sample on.
        {"feedback 7", 7, 7, 0x1, 0, {404, 3245, 1591, -5649, -2224, 4203}},
        {"feedback 1", 7, 1, 0x1, 0, {404, 841, 1320, 1799, 2291, 2761}},
    };
    for (const Case& c : cases) {
        test::EngineRig rig;
        rig.engine.SetChannelCapture(true);
        rig.ProgramFullLevel(0, c.algorithm, c.feedback);
        rig.WriteOp(0, 1, 0x60, c.op1TotalLevel);
        rig.engine.KeyOnOff(0, c.keyMask);
        EXPECT_EQ(rig.Capture(0, static_cast<int>(c.expected.size())), c.expected) << c.what;
    }
}

} // namespace
} // namespace tarn::fm
