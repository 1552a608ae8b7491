/*
 * Tests OpzChip's layer over the FM engine. Register writes reach both a shadow copy and the
 * engine, and operators map to fixed slots. Reset and the key helpers keep the left enable,
 * channel gains are limited, and rendering plays at the right pitch. In gain mode, channels are
 * mixed by their left and right gains instead of the chip's own routing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fm/DacQuantize.h"
#include "core/fm/OpzChip.h"
#include "tests/fm/ChipTestHelpers.h"

namespace tarn {
namespace {

// Output samples per second: it turns sample distances into hertz and sets the size of the
// one-second buffer below.
constexpr double kChipRate = 55930.390625;
constexpr uint8_t kKeyCodeA4 = 0x4A; // octave 4, note code 10 (the eighth key step above C#)

// Frequency from the rising zero crossings, each placed by linear interpolation.
double MeasureFrequency(const std::vector<float>& samples)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            // Places the crossing between samples i-1 and i by linear interpolation: -0.2 then 0.6
            // at i = 10 gives 9 + 0.2 / 0.8 = 9.25.
            const double t = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings minus one periods lie between the first and last crossing: 441 crossings 55,928
    // samples apart give 440 / 55,928 x 55,930.39, about 440.02 Hz.
    return (crossings - 1) / (last - first) * kChipRate;
}

TEST(OpzChip, SineAtKeyCodeOfA4PlaysWithinTwoCentsOf440Hz)
{
    OpzChip chip;
    test::ProgramSineChannel(chip, 3, kKeyCodeA4);
    chip.KeyOn(3, true, false, false, false);

    std::vector<float> left(static_cast<size_t>(kChipRate));
    std::vector<float> right(left.size());
    chip.Render(left.data(), right.data(), static_cast<int>(left.size()));

    const double frequency = MeasureFrequency(left);
    const double cents = 1200.0 * std::log2(frequency / 440.0);
    EXPECT_LT(std::abs(cents), 2.0) << frequency << " Hz";
    // The right output enable routes the same channel to the right.
    EXPECT_EQ(left, right);
}

TEST(OpzChip, OperatorRegistersLandInTheirSlots)
{
    struct Case {
        int op;
        uint8_t slotOffset;
    };
    const Case cases[] = {{1, 0x18}, {2, 0x08}, {3, 0x10}, {4, 0x00}};
    for (const Case& c : cases) {
        OpzChip chip;
        // Channel mask 0b101 selects channels 0 and 2, and each write goes to 0x60 + slot offset +
        // channel.
        chip.WriteOperatorRegister(0b00000101, c.op, 0x60, 0x55);
        for (int channel = 0; channel < 8; ++channel) {
            const bool selected = channel == 0 || channel == 2;
            EXPECT_EQ(chip.Shadow(static_cast<uint8_t>(0x60 + c.slotOffset + channel)), selected ? 0x55 : 0x00)
                << "OP" << c.op << " channel " << channel;
        }
        EXPECT_EQ(chip.Engine().GetRegisters().Byte(0x60u + c.slotOffset + 2), 0x55);
    }
}

TEST(OpzChip, ExtendedOperatorRegistersBypassTheShadow)
{
    OpzChip chip;
    // Channel 5, OP1: 6 goes to the high nibble and 9 to the low one, stored at 0x100 + 0x18 + 5.
    chip.SetWaveform(5, 1, 6, 9);         // OP1: slot 3
    // Channel 5, OP3: 2 fills the top two bits and 5 the low bits, giving 0x85 at 0x120 + 0x10 +
    // 5.
    chip.SetEnvelopeShift(5, 3, 2, 5);    // OP3: slot 2
    const auto& registers = chip.Engine().GetRegisters();
    EXPECT_EQ(registers.Byte(0x100 + 0x18 + 5), 0x69);
    EXPECT_EQ(registers.Byte(0x120 + 0x10 + 5), 0x85);
    EXPECT_EQ(chip.Shadow(0x40 + 0x18 + 5), 0x00);
    EXPECT_EQ(chip.Shadow(0xC0 + 0x10 + 5), 0x00);
}

TEST(OpzChip, ResetLeavesOnlyTheLeftOutputsOn)
{
    OpzChip chip;
    // Sets bits 2 to 7 of channel 0's register, which the reset must clear.
    chip.WriteRegister(0x30, 0xFC);
    chip.Reset();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(chip.Shadow(static_cast<uint8_t>(0x30 + c)), 0x01);
        EXPECT_EQ(chip.LeftGain(c), 1.0f);
        EXPECT_EQ(chip.RightGain(c), 0.0f);
    }
}

TEST(OpzChip, KeyFractionKeepsTheLeftEnable)
{
    OpzChip chip;
    chip.SetKeyFraction(2, 5);
    // Fraction 5 is shifted left by two, and bit 0, the left enable, stays at 1: 0x15.
    EXPECT_EQ(chip.Shadow(0x32), (5 << 2) | 1);
    chip.WriteRegister(0x32, 0x00); // left off
    chip.SetKeyFraction(2, 63);
    EXPECT_EQ(chip.Shadow(0x32), 63 << 2);
    // Bit 7 of the key code is dropped, so 0xCA is stored as 0x4A.
    chip.SetKeyCode(2, 0xCA);
    EXPECT_EQ(chip.Shadow(0x2A), 0x4A);
}

TEST(OpzChip, ChannelGainsAreLimitedToZeroToOne)
{
    OpzChip chip;
    chip.SetChannelGains(4, 1.5f, -0.2f);
    EXPECT_EQ(chip.LeftGain(4), 1.0f);
    EXPECT_EQ(chip.RightGain(4), 0.0f);
    chip.SetChannelGains(4, 0.25f, 0.75f);
    EXPECT_EQ(chip.LeftGain(4), 0.25f);
    EXPECT_EQ(chip.RightGain(4), 0.75f);
    // Channels outside 0 to 7 are ignored, so channel 0 keeps its default left gain of 1.
    chip.SetChannelGains(8, 0.5f, 0.5f); // ignored
    chip.SetChannelGains(-1, 0.5f, 0.5f);
    EXPECT_EQ(chip.LeftGain(0), 1.0f);
}

TEST(OpzChip, KeyOnWithNoOperatorIsAKeyOff)
{
    OpzChip chip;
    test::ProgramSineChannel(chip, 1, kKeyCodeA4);
    chip.KeyOn(1, true, true, true, true);
    float left[8];
    float right[8];
    chip.Render(left, right, 8);
    EXPECT_EQ(chip.Engine().Operator(0x19).envelopeState, fm::kEnvelopeSustain);

    // Offsets 0x01, 0x09, 0x11 and 0x19 are slots 0 to 3 of channel 1, so all four operators go to
    // release.
    chip.KeyOn(1, false, false, false, false);
    for (uint32_t offset : {0x01u, 0x09u, 0x11u, 0x19u})
        EXPECT_EQ(chip.Engine().Operator(offset).envelopeState, fm::kEnvelopeRelease) << offset;
}

TEST(OpzChip, GainModeAfterResetPlaysEveryChannelOnTheLeftOnly)
{
    OpzChip chip;
    // Set before the reset: gain mode survives it and turns on channel capture in the engine.
    chip.SetGainMode(true);
    chip.Reset();
    EXPECT_TRUE(chip.Engine().GetRegisters().ChannelCapture());
    test::ProgramSineChannel(chip, 6, kKeyCodeA4);
    chip.WriteRegister(0x36, 0x00); // the chip's own routing is not used in gain mode
    chip.WriteRegister(0x26, 0x00);
    chip.KeyOn(6, true, false, false, false);

    std::vector<float> left(256);
    std::vector<float> right(256);
    chip.RenderMixed(left.data(), right.data(), 256);
    float peak = 0.0f;
    for (float v : left)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.2f);
    for (float v : right)
        EXPECT_EQ(v, 0.0f);
}

TEST(OpzChip, GainModeWeightsTheCapturedChannelOutputs)
{
    OpzChip chip;
    chip.SetGainMode(true);
    test::ProgramSineChannel(chip, 0, kKeyCodeA4);
    test::ProgramSineChannel(chip, 1, 0x3A); // A3: a different signal
    chip.SetChannelGains(0, 0.5f, 1.0f);
    chip.SetChannelGains(1, 1.0f, 0.0f);
    chip.KeyOn(0, true, false, false, false);
    chip.KeyOn(1, true, false, false, false);
    for (int i = 0; i < 300; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        // Renders one sample at a time, so the captured outputs read next belong to that sample.
        chip.RenderMixed(&left, &right, 1);
        const int32_t out0 = chip.Engine().CapturedOutput(0);
        const int32_t out1 = chip.Engine().CapturedOutput(1);
        // Left weights channel 0 by 0.5 and channel 1 by 1. Right takes channel 0 alone, since
        // channel 1's right gain is 0. For example, outputs 1,000 and -300 give 200 before
        // quantizing.
        const double mixed = 0.5 * out0 + out1;
        EXPECT_EQ(left, fm::DacQuantize(static_cast<int32_t>(std::round(mixed))) / 32768.0f) << i;
        EXPECT_EQ(right, fm::DacQuantize(out0) / 32768.0f) << i;
    }
}

} // namespace
} // namespace tarn
