#include <gtest/gtest.h>

#include "core/fm/OpzRegisters.h"
#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

int32_t Clock(OpzRegisters& registers, int samples)
{
    int32_t pm = 0;
    for (int i = 0; i < samples; ++i)
        pm = registers.ClockNoiseAndLfo();
    return pm;
}

TEST(Lfo, WaveformTables)
{
    struct Case {
        uint32_t wave;
        uint32_t index;
        int32_t am;
        int32_t pm;
    };
    const Case cases[] = {
        {0, 0, 255, 0},    {0, 127, 128, 127}, {0, 128, 127, -127}, {0, 255, 0, 0},
        {1, 0, 255, 127},  {1, 127, 255, 127}, {1, 128, 0, -127},   {1, 255, 0, -127},
        {2, 0, 254, 1},    {2, 63, 128, 127},  {2, 64, 126, 126},   {2, 127, 0, 0},
        {2, 128, 0, -1},   {2, 191, 126, -127}, {2, 192, 128, -126}, {2, 254, 252, -2},
        {2, 255, 254, 0},
    };
    OpzRegisters registers;
    for (const Case& c : cases) {
        const int16_t entry = registers.LfoTableEntry(c.wave, c.index);
        EXPECT_EQ(entry & 0xFF, c.am) << "wave " << c.wave << " at " << c.index;
        EXPECT_EQ(entry >> 8, c.pm) << "wave " << c.wave << " at " << c.index;
    }
}

TEST(Lfo, RateStepsTheCounter)
{
    OpzRegisters registers;
    registers.Write(0x18, 0x4A); // (0x10 | 0xA) << 4 = 416 per sample
    registers.Write(0x16, 0xF0); // 16 << 15 = 2^19: one position every 8 samples
    Clock(registers, 1000);
    EXPECT_EQ(registers.LfoCounter(0), 416000u);
    EXPECT_EQ(registers.LfoCounter(1), 1000u << 19);
}

TEST(Lfo, AmDepthAndSensitivity)
{
    OpzRegisters registers;
    registers.Write(0x18, 0xF0);
    registers.Write(0x19, 0x7F); // AM depth 127, saw
    Clock(registers, 8);         // position 1: amplitude 254
    EXPECT_EQ(registers.LfoAmProduct(0), 127 * 254);
    EXPECT_EQ(registers.LfoAmValue(0), (127 * 254) >> 7);

    struct Case {
        uint8_t sensitivity;
        uint32_t fine;   // 2 x ((product << (a - 1)) >> 6)
        uint32_t coarse; // AM value << (a - 1)
    };
    const Case cases[] = {{0, 0, 0}, {1, 1008, 252}, {2, 2016, 504}, {3, 4032, 1008}};
    for (const Case& c : cases) {
        registers.Write(0x38 + 2, c.sensitivity);
        EXPECT_EQ(registers.LfoAmOffset(2), c.fine) << +c.sensitivity;
        EXPECT_EQ(registers.NoiseAmOffset(2), c.coarse) << +c.sensitivity;
    }
    // LFO 2's sensitivity lives in the extended register; its depth is 0.
    registers.Write(0x38 + 2, 0x83);
    EXPECT_EQ(registers.LfoAmOffset(2), 4032u);
}

TEST(Lfo, PmDepthScalesTowardZero)
{
    OpzRegisters registers;
    registers.Write(0x18, 0xF0);
    registers.Write(0x16, 0xF0);
    registers.Write(0x1B, 0x01);        // LFO 1 square, LFO 2 saw
    registers.Write(0x19, 0x80 | 127);  // LFO 1 PM depth
    registers.Write(0x17, 0x80 | 64);   // LFO 2 PM depth
    // Position 100: square +127 -> 126, saw +100 -> 50.
    EXPECT_EQ(Clock(registers, 800), 126 | (50 << 8));
    // Position 128: square -127 -> -126, saw -127 -> -63 (not -64).
    EXPECT_EQ(Clock(registers, 224), 0x82 | (0xC1 << 8));
}

TEST(Lfo, OverrideSetsThePositions)
{
    struct Case {
        uint8_t wave;
        uint8_t amPosition;
        uint8_t pmPosition;
        uint16_t amProduct; // depth 127 x amplitude
        int32_t pm;         // low byte of the pair, depth 127
    };
    const Case cases[] = {
        {0, 10, 200, 127 * 245, 0xCA}, // saw: PM -55 -> -54
        {2, 0, 63, 127 * 254, 126},    // triangle: PM 127 -> 126
        // Noise: the AM position is the amplitude; PM -p below 128, else 255 - p.
        {3, 10, 200, 127 * 10, 54},
        {3, 10, 10, 127 * 10, 0xF7},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        registers.Write(0x18, 0xF0);
        registers.Write(0x1B, c.wave);
        registers.Write(0x19, 127);
        registers.Write(0x19, 0x80 | 127);
        registers.SetLfoOverride(0, {1, c.amPosition, c.pmPosition});
        EXPECT_EQ(Clock(registers, 37) & 0xFF, c.pm) << +c.wave;
        EXPECT_EQ(registers.LfoAmProduct(0), c.amProduct) << +c.wave;
    }
}

TEST(Lfo, NoiseRegisterAndState)
{
    OpzRegisters registers;
    // Two steps per sample, each shifting in 1 XOR bit 13 XOR bit 16: the
    // register fills with ones until bit 13 comes back.
    Clock(registers, 6);
    EXPECT_EQ(registers.NoiseRegister(), (1u << 13) - 1);
    Clock(registers, 1);
    EXPECT_EQ(registers.NoiseRegister(), 32766u);

    struct Case {
        uint8_t frequency;
        int lastZero; // the state is bit 17, taken every frequency + 1 steps
    };
    const Case cases[] = {{0, 8}, {31, 31}};
    for (const Case& c : cases) {
        OpzRegisters noise;
        noise.Write(0x0F, c.frequency);
        Clock(noise, c.lastZero);
        EXPECT_EQ(noise.NoiseState(), 0u) << +c.frequency;
        Clock(noise, 1);
        EXPECT_EQ(noise.NoiseState(), 1u) << +c.frequency;
    }
}

TEST(Lfo, NoiseWaveHoldsForAWholeStep)
{
    OpzRegisters registers;
    registers.Write(0x18, 0xF0); // 8 samples per position
    registers.Write(0x1B, 0x03); // noise
    registers.Write(0x19, 127);
    Clock(registers, 199);
    for (int step = 0; step < 20; ++step) {
        Clock(registers, 1); // first sample of a position
        const uint16_t held = registers.LfoAmProduct(0);
        for (int i = 1; i < 8; ++i) {
            Clock(registers, 1);
            EXPECT_EQ(registers.LfoAmProduct(0), held) << step << " " << i;
        }
    }
}

TEST(Lfo, KeyOnRestartsTheSelectedLfos)
{
    struct Case {
        uint8_t control; // register 0x1B
        bool lfo1Restarts;
        bool lfo2Restarts;
    };
    const Case cases[] = {{0x00, false, false}, {0x10, true, false}, {0x20, false, true}, {0x30, true, true}};
    for (const Case& c : cases) {
        test::EngineRig rig;
        rig.engine.Write(0x18, 0xF0);
        rig.engine.Write(0x16, 0xF0);
        rig.engine.Write(0x1B, c.control);
        rig.Run(100);
        rig.engine.KeyOnOff(3, 0x01);
        EXPECT_EQ(rig.engine.GetRegisters().LfoCounter(0) == 0, c.lfo1Restarts) << +c.control;
        EXPECT_EQ(rig.engine.GetRegisters().LfoCounter(1) == 0, c.lfo2Restarts) << +c.control;
        rig.Run(100);
        rig.engine.KeyOnOff(3, 0); // a key off never restarts
        EXPECT_NE(rig.engine.GetRegisters().LfoCounter(0), 0u);
        EXPECT_NE(rig.engine.GetRegisters().LfoCounter(1), 0u);
    }
}

TEST(Lfo, AmEnableAttenuatesTheOperator)
{
    // Saw at position 0 with depth 127 and sensitivity 3: 2 x ((127 x 255
    // << 2) >> 6) = 4,046 units, about 95 dB down: silent.
    test::EngineRig rig;
    rig.engine.SetChannelCapture(true);
    rig.ProgramFullLevel(0, 0);
    rig.engine.Write(0x19, 127);
    rig.engine.Write(0x38, 0x03);
    rig.engine.KeyOnOff(0, 8);
    const std::vector<int32_t> plain = rig.Capture(0, 16);
    rig.WriteOp(0, 1, 0xA0, 0x80);
    const std::vector<int32_t> attenuated = rig.Capture(0, 16);
    EXPECT_NE(plain, std::vector<int32_t>(16, 0));
    EXPECT_EQ(attenuated, std::vector<int32_t>(16, 0));
}

} // namespace
} // namespace tarn::fm
