#include <gtest/gtest.h>

#include "core/fm/FmEngine.h"
#include "core/fm/OpzRegisters.h"

namespace tarn::fm {
namespace {

TEST(OpzRegisters, MarkedWritesAreRedirected)
{
    struct Case {
        uint32_t index;
        uint8_t data;
        uint32_t storedAt;
    };
    const Case cases[] = {
        {0x17, 0x85, 0x188}, // LFO 2 PM depth
        {0x17, 0x05, 0x017}, // LFO 2 AM depth
        {0x19, 0xFF, 0x189}, // LFO 1 PM depth
        {0x19, 0x7F, 0x019}, // LFO 1 AM depth
        {0x3B, 0xA2, 0x183}, // LFO 2 sensitivities of channel 3
        {0x3F, 0x72, 0x03F}, // LFO 1 sensitivities of channel 7
        {0x40, 0xF3, 0x100}, // waveform and fine of operator 0
        {0x5F, 0x9A, 0x11F}, // ... of operator 31
        {0x5F, 0x1A, 0x05F}, // detune 1 and multiple
        {0xC5, 0xE3, 0x125}, // envelope shift and reverb rate of operator 5
        {0xDF, 0x20, 0x13F},
        {0xC5, 0xC3, 0x0C5}, // detune 2 and decay 2 rate (bit 5 clear)
        {0x60, 0x80, 0x060}, // no marker for the total level
        {0xE0, 0xA0, 0x0E0},
        {0x121, 0x47, 0x121}, // extended registers written directly
        {0x0F, 0x9F, 0x00F},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        registers.Write(c.index, c.data);
        EXPECT_EQ(registers.Byte(c.storedAt), c.data) << std::hex << c.index << " " << +c.data;
        if (c.storedAt != c.index) {
            EXPECT_EQ(registers.Byte(c.index), 0) << std::hex << c.index << " keeps its value";
        }
    }
}

TEST(OpzRegisters, PmDepthWriteLeavesAmDepth)
{
    OpzRegisters registers;
    registers.Write(0x19, 0x33);
    registers.Write(0x19, 0x80 | 0x44);
    EXPECT_EQ(registers.Byte(0x19), 0x33);
    EXPECT_EQ(registers.Byte(0x189), 0xC4);
}

TEST(OpzRegisters, ResetLeavesTheLeftOutputsOn)
{
    OpzRegisters registers;
    registers.Write(0x31, 0x00);
    registers.Write(0x120, 0xFF);
    registers.Reset();
    for (uint32_t i = 0; i < OpzRegisters::kRegisterCount; ++i)
        EXPECT_EQ(registers.Byte(i), (i >= 0x30 && i <= 0x37) ? 0x01 : 0x00) << std::hex << i;
    EXPECT_EQ(registers.NoiseRegister(), 1u);
}

TEST(FmEngine, ModeRegisterWriteIsStoredAndInert)
{
    FmInterface host;
    FmEngine<OpzRegisters> engine(host);
    engine.Write(0x14, 0x35);
    EXPECT_EQ(engine.GetRegisters().Byte(0x14), 0x35);
    EXPECT_EQ(engine.Status(), 0);
}

} // namespace
} // namespace tarn::fm
