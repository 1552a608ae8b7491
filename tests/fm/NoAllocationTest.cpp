#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/fm/OpzChip.h"
#include "tests/fm/ChipTestHelpers.h"

// Counts every allocation of this test program, so that a test can show that
// rendering allocates nothing.
namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace tarn {
namespace {

TEST(OpzChip, RenderingAllocatesNothing)
{
    for (bool gainMode : {false, true}) {
        OpzChip chip;
        chip.SetGainMode(gainMode);
        for (int c = 0; c < 8; ++c) {
            test::ProgramSineChannel(chip, c, static_cast<uint8_t>(0x30 + c));
            chip.KeyOn(c, true, true, true, true);
        }
        chip.WriteRegister(0x19, 0x80 | 0x40); // PM depth: per-sample steps
        chip.WriteRegister(0x38, 0x70);
        std::vector<float> left(5000);
        std::vector<float> right(5000);

        const long before = gAllocations.load();
        chip.RenderMixed(left.data(), right.data(), 2500);
        chip.Render(left.data(), right.data(), 2500);
        chip.KeyOff(3);
        chip.SetLfo1Override(1, 20, 30);
        chip.Render(left.data(), right.data(), 5000);
        EXPECT_EQ(gAllocations.load(), before) << "gain mode " << gainMode;
    }
}

} // namespace
} // namespace tarn
