#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/fm/OpzRegisters.h"

namespace tarn::fm {
namespace {

// The noise generator by its rule, one step at a time: shift in 1 XOR bit 13
// XOR bit 16; every (frequency + 1) steps the state takes bit 17.
struct NoiseModel {
    uint32_t lfsr = 1;
    uint32_t counter = 0;
    uint32_t state = 0;

    void Sample(uint32_t frequency)
    {
        for (int step = 0; step < 2; ++step) {
            lfsr = (lfsr << 1) | (1 ^ (((lfsr >> 13) ^ (lfsr >> 16)) & 1));
            if (counter >= frequency) {
                counter = 0;
                state = (lfsr >> 17) & 1;
            } else {
                ++counter;
            }
        }
    }
};

TEST(LfoBlock, NoiseFollowsItsRuleOverLongRuns)
{
    for (uint8_t frequency : {0, 1, 5, 31}) {
        OpzRegisters registers;
        registers.Write(0x0F, frequency);
        NoiseModel model;
        for (int i = 0; i < 20000; ++i) {
            registers.ClockNoiseAndLfo();
            model.Sample(frequency);
            ASSERT_EQ(registers.NoiseRegister(), model.lfsr) << +frequency << " sample " << i;
            ASSERT_EQ(registers.NoiseState(), model.state) << +frequency << " sample " << i;
        }
    }
}

// Clocking a block at once, with or without keeping the outputs, leaves the
// same state as clocking sample by sample, and the kept outputs are each
// sample's own, through random LFO settings, overrides and key-on restarts.
TEST(LfoBlock, BlocksMatchSingleSamples)
{
    std::mt19937 random(7);
    const auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    OpzRegisters bySample;
    OpzRegisters withOutputs;
    OpzRegisters withoutOutputs;
    std::vector<LfoNoiseOutputs> outputs(64);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t kind = pick(10);
        if (kind < 6) {
            const uint32_t registersOfLfos[] = {0x0F, 0x16, 0x17, 0x18, 0x19, 0x1B};
            const uint32_t index = registersOfLfos[pick(6)];
            const uint8_t data = static_cast<uint8_t>(pick(256));
            for (OpzRegisters* r : {&bySample, &withOutputs, &withoutOutputs})
                r->Write(index, data);
        } else if (kind < 8) {
            const LfoOverride value{static_cast<uint8_t>(pick(2)), static_cast<uint8_t>(pick(256)),
                                    static_cast<uint8_t>(pick(256))};
            const uint32_t lfo = pick(2);
            for (OpzRegisters* r : {&bySample, &withOutputs, &withoutOutputs})
                r->SetLfoOverride(lfo, value);
        } else if (kind == 8) {
            for (OpzRegisters* r : {&bySample, &withOutputs, &withoutOutputs})
                r->RestartLfosOnKeyOn();
        }
        const uint32_t n = 1 + pick(64);
        withOutputs.ClockNoiseAndLfo(n, outputs.data());
        withoutOutputs.ClockNoiseAndLfo(n, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t pmPair = bySample.ClockNoiseAndLfo();
            ASSERT_EQ(outputs[i].pmPair, pmPair) << round << " " << i;
            ASSERT_EQ(outputs[i].amProduct[0], bySample.LfoAmProduct(0)) << round << " " << i;
            ASSERT_EQ(outputs[i].amProduct[1], bySample.LfoAmProduct(1)) << round << " " << i;
            ASSERT_EQ(outputs[i].amValue[0], bySample.LfoAmValue(0)) << round << " " << i;
            ASSERT_EQ(outputs[i].amValue[1], bySample.LfoAmValue(1)) << round << " " << i;
            ASSERT_EQ(outputs[i].noiseState, bySample.NoiseState()) << round << " " << i;
        }
        for (const OpzRegisters* r : {&withOutputs, &withoutOutputs}) {
            ASSERT_EQ(r->NoiseRegister(), bySample.NoiseRegister()) << round;
            ASSERT_EQ(r->NoiseState(), bySample.NoiseState()) << round;
            ASSERT_EQ(r->LfoCounter(0), bySample.LfoCounter(0)) << round;
            ASSERT_EQ(r->LfoCounter(1), bySample.LfoCounter(1)) << round;
            ASSERT_EQ(r->LfoAmProduct(0), bySample.LfoAmProduct(0)) << round;
            ASSERT_EQ(r->LfoAmProduct(1), bySample.LfoAmProduct(1)) << round;
            for (uint32_t index = 0; index < 256; ++index)
                ASSERT_EQ(r->LfoTableEntry(OpzRegisters::kLfoNoise, index),
                          bySample.LfoTableEntry(OpzRegisters::kLfoNoise, index))
                    << round << " " << index;
        }
    }
}

} // namespace
} // namespace tarn::fm
