#include <gtest/gtest.h>

#include "core/fm/OpzRegisters.h"
#include "tests/fm/EngineRig.h"

namespace tarn::fm {
namespace {

constexpr uint32_t kChannel = 0;
constexpr uint32_t kOp1 = 0x18; // OP1 of channel 0

struct Voice {
    uint8_t keyCode;
    uint8_t fraction;
    uint8_t detuneMultiple; // 0x40+o
    uint8_t fine;           // waveform/fine register, low bits
    uint8_t detune2;        // 0..3
};

void Program(OpzRegisters& registers, const Voice& v)
{
    registers.Write(0x28 + kChannel, v.keyCode);
    registers.Write(0x30 + kChannel, static_cast<uint8_t>((v.fraction << 2) | 1));
    registers.Write(0x40 + kOp1, v.detuneMultiple);
    registers.Write(0x100 + kOp1, v.fine);
    registers.Write(0xC0 + kOp1, static_cast<uint8_t>(v.detune2 << 6));
}

OperatorCache Cache(const OpzRegisters& registers)
{
    OperatorCache cache;
    registers.CacheOperatorData(kChannel, kOp1, cache);
    return cache;
}

TEST(PhaseStep, MultipleDetuneAndOctaveWrap)
{
    struct Case {
        const char* what;
        Voice voice;
        uint32_t step;
    };
    const Case cases[] = {
        // A4: key step 8 of octave 4, PHASE_TABLE[512] = 65,984.
        {"A4", {0x4A, 0, 0x01, 0, 0}, (65984 >> 3) * 4},
        {"multiple 1/2", {0x4A, 0, 0x00, 0, 0}, ((65984 >> 3) * 8 >> 4) * 4},
        {"multiple 2 + fine 3/16", {0x4A, 0, 0x02, 3, 0}, ((65984 >> 3) * 35 >> 4) * 4},
        {"octave 0", {0x0A, 0, 0x01, 0, 0}, (65984 >> 7) * 4},
        // Key code 18 with detune 1 magnitude 3: 9.
        {"detune +3", {0x4A, 0, 0x31, 0, 0}, ((65984 >> 3) + 9) * 4},
        {"detune -3", {0x4A, 0, 0x71, 0, 0}, ((65984 >> 3) - 9) * 4},
        // Detune 2: 384 steps from key step 8 wraps to key step 2 of octave 5.
        {"detune 2 = 384", {0x4A, 0, 0x01, 0, 1}, (46656 >> 2) * 4},
        {"detune 2 = 500", {0x40, 12, 0x01, 0, 2}, (65984 >> 3) * 4},
        {"detune 2 = 608", {0x40, 32, 0x01, 0, 3}, (74080 >> 3) * 4},
        // The unused fourth note code plays the key step below the next one.
        {"note code 3", {0x43, 0, 0x01, 0, 0}, (49440 >> 3) * 4},
        {"note code 4", {0x44, 0, 0x01, 0, 0}, (49440 >> 3) * 4},
        // Note code 15 is key step 12: the start of the next octave.
        {"note code 15", {0x3F, 0, 0x01, 0, 0}, (41568 >> 3) * 4},
        {"note code 14 + 384", {0x3E, 0, 0x01, 0, 1}, (55488 >> 3) * 4},
        // Above octave 7 the step stays at the top of the table.
        {"octave 7, note code 15", {0x7F, 0, 0x01, 0, 0}, 82976 * 4},
        {"octave 7 + 608", {0x7E, 0, 0x01, 0, 3}, 82976 * 4},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        Program(registers, c.voice);
        EXPECT_EQ(Cache(registers).phaseStep, c.step) << c.what;
    }
}

TEST(PhaseStep, LfoPmBySensitivity)
{
    struct Case {
        const char* what;
        Voice voice;
        uint8_t lfo1Sensitivity; // PM sensitivity 0..7
        uint8_t lfo2Sensitivity;
        int32_t pmPair;          // low byte LFO 1, high byte LFO 2
        uint32_t step;
    };
    const Case cases[] = {
        // Sensitivity 1 divides by 32, truncating toward zero: +100 -> +3, -100 -> -3.
        {"+100 / 32", {0x4A, 61, 0x01, 0, 0}, 1, 0, 100, (69920 >> 3) * 4},
        {"-100 / 32", {0x4A, 3, 0x01, 0, 0}, 1, 0, 0x9C, (65984 >> 3) * 4},
        // Sensitivities 6 and 7 multiply by 2 and 4.
        {"16 x 4", {0x4A, 0, 0x01, 0, 0}, 7, 0, 16, (69920 >> 3) * 4},
        {"-32 x 2", {0x4A, 0, 0x01, 0, 0}, 6, 0, 0xE0, (62272 >> 3) * 4},
        // LFO 2 in the high byte, sensitivity 2 divides by 16.
        {"LFO 2: 64 / 16", {0x4A, 60, 0x01, 0, 0}, 0, 2, 64 << 8, (69920 >> 3) * 4},
        {"both cancel", {0x4A, 0, 0x01, 0, 0}, 6, 7, 0x10E0, (65984 >> 3) * 4},
        {"no sensitivity", {0x4A, 0, 0x01, 0, 0}, 0, 0, 0x7F7F, (65984 >> 3) * 4},
        // Below octave 0 the base step is 324.
        {"below octave 0", {0x00, 0, 0x01, 0, 0}, 6, 0, 0xFF, 324 * 4},
        // Full PM on both LFOs moves more than an octave: still the limits.
        {"far below octave 0", {0x00, 0, 0x01, 0, 0}, 7, 7, 0x8181, 324 * 4},
        {"far above octave 7", {0x7F, 63, 0x01, 0, 3}, 7, 7, 0x7F7F, 82976 * 4},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        Program(registers, c.voice);
        registers.Write(0x38 + kChannel, static_cast<uint8_t>(c.lfo1Sensitivity << 4));
        registers.Write(0x38 + kChannel, static_cast<uint8_t>(0x80 | (c.lfo2Sensitivity << 4)));
        const OperatorCache cache = Cache(registers);
        EXPECT_EQ(registers.ComputePhaseStep(kChannel, kOp1, cache, c.pmPair), c.step) << c.what;
    }
}

TEST(PhaseStep, FixedFrequencyIgnoresDetuneMultipleAndPm)
{
    struct Case {
        const char* what;
        uint8_t rangeAndFrequency; // 0x40+o in fixed-frequency mode
        uint8_t fine;
        uint32_t steps[4];
    };
    // 76,800 phase units per unit of frequency, the 12-bit remainder carried.
    const Case cases[] = {
        {"frequency 8", 0x00, 0, {600, 600, 600, 600}},
        {"frequency 9", 0x00, 1, {672, 676, 676, 676}},
        {"frequency 255 << 7", 0x7F, 15, {2448000, 2448000, 2448000, 2448000}},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        Program(registers, {0x4A, 0, c.rangeAndFrequency, c.fine, 3});
        registers.Write(0x80 + kOp1, 0x20);
        registers.Write(0x38 + kChannel, 0x70);
        const OperatorCache cache = Cache(registers);
        EXPECT_EQ(cache.phaseStep, OperatorCache::kDynamicPhaseStep) << c.what;
        for (uint32_t step : c.steps)
            EXPECT_EQ(registers.ComputePhaseStep(kChannel, kOp1, cache, 0x7F7F), step) << c.what;
    }
}

TEST(PhaseStep, OnlyAudiblePmMakesTheStepDynamic)
{
    struct Case {
        uint8_t lfo1Depth, lfo1Sensitivity, lfo2Depth, lfo2Sensitivity;
        bool dynamic;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false}, {10, 0, 0, 0, false}, {0, 3, 0, 3, false},
        {10, 3, 0, 0, true}, {0, 0, 10, 3, true},  {10, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        OpzRegisters registers;
        Program(registers, {0x4A, 0, 0x01, 0, 0});
        registers.Write(0x19, static_cast<uint8_t>(0x80 | c.lfo1Depth));
        registers.Write(0x17, static_cast<uint8_t>(0x80 | c.lfo2Depth));
        registers.Write(0x38 + kChannel, static_cast<uint8_t>(c.lfo1Sensitivity << 4));
        registers.Write(0x38 + kChannel, static_cast<uint8_t>(0x80 | (c.lfo2Sensitivity << 4)));
        EXPECT_EQ(Cache(registers).phaseStep == OperatorCache::kDynamicPhaseStep, c.dynamic)
            << +c.lfo1Depth << " " << +c.lfo1Sensitivity << " " << +c.lfo2Depth << " " << +c.lfo2Sensitivity;
    }
}

} // namespace
} // namespace tarn::fm

namespace tarn::fm {
namespace {

// Both LFOs at PM depth 127 and sensitivity 7, held by overrides on their
// square waves (+127 below position 128, -127 from it): each gives
// (127 x 127) / 128 = 126, times 4 = 504, so the pair moves the key
// position by 1,008 (1/64 semitones) either way: more than an octave, and
// with detune 2 and a high key more than two. The position folds by whole
// octaves until it lies in the table, so the step follows the pitch. The
// cases land on the start of a key step, where PHASE_TABLE[64k] is known:
// 41,568, 44,032, 46,656, 49,440, 52,384, 55,488, 58,784, 62,272, 65,984,
// 69,920, 74,080, 78,464.
TEST(PhaseStep, BothLfosAtFullPitchDepthFoldByOctaves)
{
    struct Case {
        const char* what;
        uint8_t keyCode;
        uint8_t fraction;
        uint8_t detune2;
        uint8_t pmPosition; // of both overrides
        uint32_t step;
    };
    const Case cases[] = {
        // Octave 0, note code 14 (key step 11), fraction 48, detune 2 of 608:
        // 704 + 48 + 608 + 1,008 = 2,368 = 3 octaves + 64: octave 3.
        {"up three octaves", 0x0E, 48, 3, 0, (44032 >> 4) * 4},
        // Octave 3, key step 0, fraction 16: 16 + 1,008 = 1,024 = 768 + 256.
        {"up one octave", 0x30, 16, 0, 0, (52384 >> 3) * 4},
        // Octave 3, fraction 48: 48 - 1,008 = -960 = -2 octaves + 576.
        {"down two octaves", 0x30, 48, 0, 128, (69920 >> 6) * 4},
        // From octave 1 two octaves down is below octave 0: step 324.
        {"below octave 0", 0x10, 48, 0, 128, 324 * 4},
        // From octave 6 three octaves up is above octave 7: step 82,976.
        {"above octave 7", 0x6E, 48, 3, 0, 82976 * 4},
    };
    for (const Case& c : cases) {
        test::EngineRig rig;
        rig.engine.Write(0x28, c.keyCode);
        rig.engine.Write(0x30, static_cast<uint8_t>((c.fraction << 2) | 1));
        rig.WriteOp(0, 1, 0x40, 0x01);                                 // multiple 1, no detune
        rig.WriteOp(0, 1, 0xC0, static_cast<uint8_t>(c.detune2 << 6)); // detune 2
        rig.engine.Write(0x19, 0x80 | 127); // LFO 1 PM depth
        rig.engine.Write(0x17, 0x80 | 127); // LFO 2 PM depth
        rig.engine.Write(0x38, 0x70);       // LFO 1 PM sensitivity 7
        rig.engine.Write(0x38, 0x80 | 0x70); // LFO 2 PM sensitivity 7
        rig.engine.Write(0x1B, 0x05);       // both square
        for (uint32_t lfo = 0; lfo < 2; ++lfo)
            rig.engine.SetLfoOverride(lfo, LfoOverride{1, 0, c.pmPosition});
        rig.Run(1);
        const uint32_t before = rig.Op(0, 1).phase;
        rig.Run(1);
        EXPECT_EQ(rig.Op(0, 1).phase - before, c.step) << c.what;
        rig.RunBlocks(1);
        EXPECT_EQ(rig.Op(0, 1).phase - before, 2 * c.step) << c.what << ", by block";
    }
}

} // namespace
} // namespace tarn::fm
