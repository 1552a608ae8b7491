#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

// The eight algorithms in TX81Z operator numbers: which operator modulates
// which, and which are heard.
struct Algorithm {
    std::vector<std::pair<int, int>> edges; // {modulator, modulated}
    std::vector<int> carriers;
};

const Algorithm kAlgorithms[8] = {
    {{{4, 3}, {3, 2}, {2, 1}}, {1}},
    {{{4, 2}, {3, 2}, {2, 1}}, {1}},
    {{{3, 2}, {4, 1}, {2, 1}}, {1}},
    {{{4, 3}, {3, 1}, {2, 1}}, {1}},
    {{{4, 3}, {2, 1}}, {3, 1}},
    {{{4, 3}, {4, 2}, {4, 1}}, {3, 2, 1}},
    {{{4, 3}}, {3, 2, 1}},
    {{}, {4, 3, 2, 1}},
};

bool Contains(const std::vector<int>& list, int op)
{
    for (int x : list) {
        if (x == op)
            return true;
    }
    return false;
}

// Whether x reaches a carrier through operators that are keyed on (an
// operator that is not keyed outputs 0 and passes nothing on).
bool ReachesCarrierThroughKeyed(const Algorithm& a, int x, unsigned keyedMask)
{
    for (const auto& [from, to] : a.edges) {
        if (from != x || ((keyedMask >> to) & 1) == 0)
            continue;
        if (Contains(a.carriers, to) || ReachesCarrierThroughKeyed(a, to, keyedMask))
            return true;
    }
    return false;
}

// Whether keying x changes the sound by more than adding its own output:
// x modulates a carrier through keyed operators, or x is heard and a keyed
// operator modulates it.
bool Interacts(const Algorithm& a, int x, unsigned keyedOthers)
{
    if (ReachesCarrierThroughKeyed(a, x, keyedOthers))
        return true;
    if (!Contains(a.carriers, x))
        return false;
    for (const auto& [from, to] : a.edges) {
        if (to == x && ((keyedOthers >> from) & 1) != 0)
            return true;
    }
    return false;
}

// Captured channel output with the given TX81Z operators (bit n = OPn) keyed.
std::vector<int32_t> Play(uint8_t algorithm, unsigned opMask, uint8_t feedback = 0)
{
    test::EngineRig rig;
    rig.engine.SetChannelCapture(true);
    rig.ProgramFullLevel(0, algorithm, feedback);
    for (int op = 1; op <= 4; ++op)
        rig.WriteOp(0, op, 0x40, static_cast<uint8_t>(op + 1)); // distinct multiples
    const uint32_t keyMask = (((opMask >> 1) & 1) << 3) | (((opMask >> 2) & 1) << 2) |
                             (((opMask >> 3) & 1) << 1) | ((opMask >> 4) & 1);
    rig.engine.KeyOnOff(0, keyMask);
    return rig.Capture(0, 96);
}

TEST(Algorithm, CarriersAreHeardAlone)
{
    for (uint8_t a = 0; a < 8; ++a) {
        for (int op = 1; op <= 4; ++op) {
            const std::vector<int32_t> out = Play(a, 1u << op);
            int32_t peak = 0;
            for (int32_t v : out)
                peak = std::max(peak, std::abs(v));
            if (Contains(kAlgorithms[a].carriers, op)) {
                EXPECT_GT(peak, 8000) << "algorithm " << +a << " OP" << op;
            } else {
                EXPECT_EQ(peak, 0) << "algorithm " << +a << " OP" << op;
            }
        }
    }
}

TEST(Algorithm, ModulationFollowsTheAlgorithm)
{
    for (uint8_t a = 0; a < 8; ++a) {
        const Algorithm& algorithm = kAlgorithms[a];
        for (int x = 1; x <= 4; ++x) {
            const std::vector<int32_t> alone = Play(a, 1u << x);
            for (unsigned others = 0; others < 32; others += 2) {
                if ((others >> x) & 1)
                    continue;
                const std::vector<int32_t> without = Play(a, others);
                const std::vector<int32_t> with = Play(a, others | (1u << x));
                bool interacts = false;
                for (size_t i = 0; i < with.size(); ++i)
                    interacts = interacts || std::abs(with[i] - without[i] - alone[i]) > 1;
                EXPECT_EQ(interacts, Interacts(algorithm, x, others))
                    << "algorithm " << +a << " OP" << x << " with mask " << others;
            }
        }
    }
}

TEST(Algorithm, FeedbackActsOnOp4Only)
{
    const std::vector<int32_t> op4Plain = Play(7, 1u << 4, 0);
    const std::vector<int32_t> op4Feedback = Play(7, 1u << 4, 6);
    const std::vector<int32_t> op2Plain = Play(7, 1u << 2, 0);
    const std::vector<int32_t> op2Feedback = Play(7, 1u << 2, 6);
    EXPECT_NE(op4Plain, op4Feedback);
    EXPECT_EQ(op2Plain, op2Feedback);
    // The history starts empty: the first sample has no feedback yet, the
    // second already has.
    EXPECT_EQ(op4Plain[0], op4Feedback[0]);
    EXPECT_NE(op4Plain[1], op4Feedback[1]);
}

TEST(Algorithm, SilentRoutingStillClocksTheFeedback)
{
    test::EngineRig rig;
    rig.ProgramFullLevel(0, 7, 5);
    rig.engine.Write(0x20, 7 | (5 << 3)); // right off
    rig.engine.Write(0x30, 0x00);          // left off
    rig.engine.KeyOnOff(0, 0x0F);
    bool feedbackMoved = false;
    for (int i = 0; i < 64; ++i) {
        const FmSample s = rig.engine.Generate();
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.right, 0);
        feedbackMoved = feedbackMoved || rig.engine.Channel(0).feedbackInput != 0;
    }
    EXPECT_TRUE(feedbackMoved);
}

TEST(Algorithm, NoiseReplacesOp1OfChannel7)
{
    struct Case {
        uint8_t totalLevel;
        // +-8 x (1023 - 8 TL), / 4 rounding symmetrically, then the DAC
        // clears two low bits (flooring the negative side).
        int32_t positive;
        int32_t negative;
    };
    const Case cases[] = {{0, 2044, -2048}, {8, 1916, -1920}};
    for (const Case& c : cases) {
        test::EngineRig rig;
        rig.ProgramFullLevel(7, 0);
        rig.engine.Write(0x30 + 7, 0x01);
        rig.WriteOp(7, 1, 0x60, c.totalLevel);
        rig.engine.Write(0x0F, 0x80); // noise on, frequency 0
        rig.engine.KeyOnOff(7, 8);
        bool positive = false;
        bool negative = false;
        for (int i = 0; i < 200; ++i) {
            const int32_t left = rig.engine.Generate().left;
            EXPECT_TRUE(left == c.positive || left == c.negative) << i << ": " << left;
            positive = positive || left > 0;
            negative = negative || left < 0;
        }
        EXPECT_TRUE(positive && negative);
    }
}

} // namespace
} // namespace tarn::fm
