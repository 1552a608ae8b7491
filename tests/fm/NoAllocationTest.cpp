// Rendering allocates nothing: this program's allocation functions count
// the allocations made while rendering.
#include <gtest/gtest.h>

#include <vector>

#include "core/fm/OpzChip.h"
#include "tests/fm/ChipTestHelpers.h"
#include "tests/support/CountingAllocator.h"

namespace tarn {
namespace {

TEST(OpzChip, RenderingAllocatesNothing)
{
    // Gain mode changes how the channels are mixed, so both settings are checked.
    for (bool gainMode : {false, true}) {
        OpzChip chip;
        chip.SetGainMode(gainMode);
        for (int c = 0; c < 8; ++c) {
            test::ProgramSineChannel(chip, c, static_cast<uint8_t>(0x30 + c));
            chip.KeyOn(c, true, true, true, true);
        }
        chip.WriteRegister(0x19, 0x80 | 0x40); // PM depth: per-sample steps
        // With PM depth 0x40 and LFO 1 PM sensitivity 7 on channel 0, the phase step is recomputed
        // for every sample, so that path is counted too.
        chip.WriteRegister(0x38, 0x70);
        std::vector<float> left(5000);
        std::vector<float> right(5000);

        long allocations = 0;
        {
            // Only allocations made while the counter lives are counted; the buffers above are
            // allocated before it.
            test::CountAllocations counter;
            chip.RenderMixed(left.data(), right.data(), 2500);
            chip.Render(left.data(), right.data(), 2500);
            chip.KeyOff(3);
            chip.SetLfo1Override(1, 20, 30);
            chip.Render(left.data(), right.data(), 5000);
            allocations = counter.Count();
        }
        EXPECT_EQ(allocations, 0) << "gain mode " << gainMode;
    }
}

} // namespace
} // namespace tarn
