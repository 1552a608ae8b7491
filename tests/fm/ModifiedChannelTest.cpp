#include <gtest/gtest.h>

#include <vector>

#include "core/fm/OpzChip.h"
#include "tests/fm/ChipTestHelpers.h"

namespace tarn {
namespace {

constexpr uint8_t kLfoWaves = 0x06;
// Noise frequency 1 with the noise off: heard nowhere, but a change of the
// noise register rebuilds every channel.
constexpr uint8_t kNoiseRegister = 0x0F;
constexpr uint8_t kInaudibleNoise = 0x01;

// Channels 2, 3, 4 and 7 sounding (channel 3 decaying), LFO 1 moving
// channel 2's pitch and channel 4's level, LFO 2 running.
void Play(OpzChip& chip)
{
    for (int channel : {2, 3, 4, 7}) {
        test::ProgramSineChannel(chip, channel, static_cast<uint8_t>(0x3A + 4 * channel));
        chip.KeyOn(channel, true, true, true, true);
    }
    chip.WriteRegister(0x3A, 0x30);      // channel 2: PM sensitivity 3
    chip.WriteRegister(0x3C, 0x03);      // channel 4: AM sensitivity 3
    chip.WriteRegister(0xBC, 0x80);      // channel 4: OP1 AM on
    chip.WriteRegister(0xBB, 0x12);      // channel 3: OP1 decay 1 rate 18
    chip.WriteRegister(0xFB, 0xFF);      //   down to sustain level 15
    chip.WriteRegister(0x16, 0xB7);      // LFO 2 rate
    chip.WriteRegister(0x17, 0x80 | 50); // LFO 2 PM depth
    chip.WriteRegister(0x18, 0xC3);      // LFO 1 rate
    chip.WriteRegister(0x19, 0x80 | 40); // LFO 1 PM depth
    chip.WriteRegister(0x19, 30);        // LFO 1 AM depth
    chip.WriteRegister(0x1B, kLfoWaves);
}

std::vector<float> Render(OpzChip& chip, int n)
{
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int done = 0; done < n; done += 37)
        chip.Render(left.data() + done, right.data() + done, std::min(37, n - done));
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// A write rebuilds only the channels that its change feeds; what they play
// is what rebuilding every channel gives. Channel 3's OP1 is register
// offset 27 (0x1B), its OP2 offset 11 (0x0B). Some cases write a register
// before the chips start, as the state the write changes.
TEST(ModifiedChannels, AWriteSoundsAsIfEveryChannelWereRebuilt)
{
    struct Register {
        uint8_t reg;
        uint8_t value;
    };
    struct Case {
        const char* what;
        Register write;
        bool heard = true;
        Register before = {kNoiseRegister, 0};
    };
    const Case cases[] = {
        {"outputs off", {0x23, 0x00}},
        {"key code", {0x2B, 0x4C}},
        {"key fraction", {0x33, 0x80}},
        {"LFO 1 sensitivities", {0x3B, 0x53}},
        {"LFO 2 sensitivities (extended)", {0x3B, 0x80 | 0x63}},
        {"OP1 detune and multiple", {0x5B, 0x23}},
        {"OP1 waveform and fine frequency (extended)", {0x5B, 0x80 | 0x45}},
        {"OP2 total level", {0x6B, 0x00}},
        {"OP1 total level", {0x7B, 0x20}},
        {"OP1 key scaling, fixed frequency and attack", {0x9B, 0xBF}},
        {"OP1 AM on and decay 1", {0xBB, 0x9F}},
        {"OP1 detune 2 and decay 2", {0xDB, 0xDF}},
        {"OP1 sustain level and release", {0xFB, 0x1F}},
        {"LFO 1 PM depth", {0x19, 0x80 | 127}},
        {"LFO 1 PM depth off", {0x19, 0x80}},
        {"LFO 1 PM depth on", {0x19, 0x80 | 40}, true, {0x19, 0x80}},
        {"LFO 1 AM depth", {0x19, 120}},
        {"LFO 1 rate", {0x18, 0xE3}},
        {"LFO waveforms", {0x1B, 0x05}},
        {"noise on channel 8", {kNoiseRegister, 0x8C}},
        {"LFO 1 PM depth written again", {0x19, 0x80 | 40}, false},
        {"LFO 1 AM depth written again", {0x19, 30}, false},
        {"OP1 sustain level and release written again", {0xFB, 0xFF}, false},
    };
    for (const Case& c : cases) {
        OpzChip unchanged;
        OpzChip written;
        OpzChip rebuiltAll;
        for (OpzChip* chip : {&unchanged, &written, &rebuiltAll}) {
            Play(*chip);
            chip->WriteRegister(c.before.reg, c.before.value);
            Render(*chip, 301);
        }
        written.WriteRegister(c.write.reg, c.write.value);
        rebuiltAll.WriteRegister(c.write.reg, c.write.value);
        if (c.write.reg != kNoiseRegister)
            rebuiltAll.WriteRegister(kNoiseRegister, kInaudibleNoise);
        const std::vector<float> expected = Render(rebuiltAll, 3000);
        EXPECT_EQ(Render(written, 3000), expected) << c.what;
        if (c.heard)
            EXPECT_NE(Render(unchanged, 3000), expected) << c.what << ": the write must be heard";
        else
            EXPECT_EQ(Render(unchanged, 3000), expected) << c.what;
    }
}

// Channel 3 with four carriers alike (key scaling, slow attack, decays,
// release and reverb rates), then one register of its OP2 as the case
// writes it.
void ProgramAlikeOperators(OpzChip& chip, uint8_t reg, uint8_t value)
{
    const uint8_t mask = 1u << 3;
    chip.WriteRegister(0x23, 0x80 | 0x07); // right on, algorithm 7
    for (int op = 1; op <= 4; ++op) {
        chip.WriteOperatorRegister(mask, op, 0x40, 0x01);        // multiple 1
        chip.WriteOperatorRegister(mask, op, 0x60, 12);          // total level
        chip.WriteOperatorRegister(mask, op, 0x80, 0x40 | 0x16); // key scaling 1, attack 22
        chip.WriteOperatorRegister(mask, op, 0xA0, 0x0C);        // decay 1
        chip.WriteOperatorRegister(mask, op, 0xC0, 0x06);        // decay 2
        chip.WriteOperatorRegister(mask, op, 0xC0, 0x20 | 0x03); // reverb rate 3 (extended)
        chip.WriteOperatorRegister(mask, op, 0xE0, 0x3A);        // sustain level 3, release 10
    }
    if (reg != 0)
        chip.WriteOperatorRegister(mask, 2, reg, value);
}

// A new key code rebuilds only the parts of the operator caches that follow
// the pitch, once for operators whose pitch inputs are alike; what the
// channel plays over key codes in every octave is what rebuilding every
// operator from its registers at each key code gives.
TEST(ModifiedChannels, NewKeyCodesSoundAsIfEveryOperatorWereRebuilt)
{
    struct Case {
        const char* what;
        uint8_t reg = 0;
        uint8_t value = 0;
    };
    const Case cases[] = {
        {"operators alike"},
        {"OP2 detune 1", 0x40, 0x31},
        {"OP2 multiple", 0x40, 0x02},
        {"OP2 fine multiple (extended)", 0x40, 0x80 | 0x03},
        {"OP2 waveform (extended)", 0x40, 0x80 | 0x10},
        {"OP2 key scaling", 0x80, 0xC0 | 0x16},
        {"OP2 fixed frequency", 0x80, 0x60 | 0x16},
        {"OP2 attack", 0x80, 0x40 | 0x13},
        {"OP2 AM on", 0xA0, 0x80 | 0x0C},
        {"OP2 decay 1", 0xA0, 0x0E},
        {"OP2 decay 2", 0xC0, 0x09},
        {"OP2 detune 2", 0xC0, 0x40 | 0x06},
        {"OP2 reverb rate (extended)", 0xC0, 0x20 | 0x06},
        {"OP2 sustain level", 0xE0, 0x5A},
        {"OP2 release", 0xE0, 0x37},
    };
    const uint8_t keyCodes[] = {0x0A, 0x0E, 0x1A, 0x2E, 0x4A, 0x7E, 0x7A, 0x3D, 0x3E, 0x5A, 0x01};
    for (const Case& c : cases) {
        OpzChip written;
        OpzChip rebuiltAll;
        for (OpzChip* chip : {&written, &rebuiltAll})
            ProgramAlikeOperators(*chip, c.reg, c.value);
        uint8_t noise = kInaudibleNoise;
        std::vector<float> heard, expected;
        for (const uint8_t keyCode : keyCodes) {
            for (OpzChip* chip : {&written, &rebuiltAll}) {
                chip->SetKeyCode(3, keyCode);
                chip->SetKeyFraction(3, static_cast<uint8_t>(keyCode & 0x3F));
                chip->KeyOn(3, true, true, true, true);
            }
            noise ^= 0x03; // a change of the noise register rebuilds every operator
            rebuiltAll.WriteRegister(kNoiseRegister, noise);
            for (OpzChip* chip : {&written, &rebuiltAll}) {
                std::vector<float>& out = chip == &written ? heard : expected;
                const std::vector<float> held = Render(*chip, 700);
                chip->KeyOff(3);
                const std::vector<float> released = Render(*chip, 1500);
                out.insert(out.end(), held.begin(), held.end());
                out.insert(out.end(), released.begin(), released.end());
            }
        }
        EXPECT_EQ(heard, expected) << c.what;
    }
}

} // namespace
} // namespace tarn
