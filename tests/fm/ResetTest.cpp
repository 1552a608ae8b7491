#include <gtest/gtest.h>

#include <vector>

#include "core/fm/OpzChip.h"
#include "tests/fm/ChipTestHelpers.h"

namespace tarn {
namespace {

// A note whose envelope steps only at some envelope clocks (attack rate 18,
// decay rate 5), so that its sound shows where the envelope counter stands,
// with both LFOs running on pitch and level; keyed off halfway.
void PlayNote(OpzChip& chip)
{
    test::ProgramSineChannel(chip, 2, 0x4A);
    chip.WriteOperatorRegister(1u << 2, 1, 0x80, 18);
    chip.WriteOperatorRegister(1u << 2, 1, 0xA0, 0x80 | 5); // AM on
    chip.WriteOperatorRegister(1u << 2, 1, 0xE0, 0x35);
    chip.WriteRegister(0x18, 0xC3); // LFO 1 rate
    chip.WriteRegister(0x19, 0x80 | 40); // LFO 1 PM depth
    chip.WriteRegister(0x16, 0xB7); // LFO 2 rate
    chip.WriteRegister(0x17, 20);   // LFO 2 AM depth
    chip.WriteRegister(0x1B, 0x06); // LFO 1 square, LFO 2 triangle
    chip.WriteRegister(0x3A, 0x22); // LFO 1 PM and AM sensitivity 2
    chip.WriteRegister(0x3A, 0x80 | 0x01); // LFO 2 AM sensitivity 1
    chip.KeyOn(2, true, false, false, false);
}

std::vector<float> Render(OpzChip& chip, int n)
{
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int done = 0; done < n; done += 50)
        chip.Render(left.data() + done, right.data() + done, std::min(50, n - done));
    std::vector<float> both = left;
    both.insert(both.end(), right.begin(), right.end());
    return both;
}

// Reset is the power-on state: whatever ran before, a reset chip given the
// same writes renders what a new one does, sample for sample.
TEST(ChipReset, ResetChipRendersLikeANewOne)
{
    // Before the reset: a note for that many samples (5,003 passes the
    // periodic preparation at 4,097).
    for (int before : {1, 1000, 5003}) {
        OpzChip used;
        PlayNote(used);
        Render(used, before);
        used.Reset();
        OpzChip fresh;

        PlayNote(used);
        PlayNote(fresh);
        std::vector<float> fromUsed = Render(used, 2000);
        std::vector<float> fromFresh = Render(fresh, 2000);
        used.KeyOff(2);
        fresh.KeyOff(2);
        const std::vector<float> tailUsed = Render(used, 2000);
        const std::vector<float> tailFresh = Render(fresh, 2000);
        fromUsed.insert(fromUsed.end(), tailUsed.begin(), tailUsed.end());
        fromFresh.insert(fromFresh.end(), tailFresh.begin(), tailFresh.end());

        size_t differing = 0;
        float peak = 0.0f;
        for (size_t i = 0; i < fromFresh.size(); ++i) {
            differing += fromUsed[i] != fromFresh[i] ? 1 : 0;
            peak = std::max(peak, std::abs(fromFresh[i]));
        }
        EXPECT_EQ(differing, 0u) << before << " samples before the reset";
        EXPECT_GT(peak, 0.1f);
        EXPECT_EQ(used.Engine().EnvelopeCounter(), fresh.Engine().EnvelopeCounter()) << before;
    }
}

} // namespace
} // namespace tarn
