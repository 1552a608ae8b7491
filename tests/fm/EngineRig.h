#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/fm/FmEngine.h"

namespace tarn::fm::test {

// An engine with its host interface, and short-hands for programming it in
// TX81Z operator numbers.
struct EngineRig {
    FmInterface host;
    FmEngine<OpzRegisters> engine{host};

    // Register offset of TX81Z operator 1..4 on a channel.
    static uint32_t Offset(uint32_t channel, int op)
    {
        constexpr uint32_t kSlot[4] = {3, 1, 2, 0};
        return 8 * kSlot[op - 1] + channel;
    }

    void WriteOp(uint32_t channel, int op, uint32_t base, uint8_t value) { engine.Write(base + Offset(channel, op), value); }

    const EngineOperator& Op(uint32_t channel, int op) const { return engine.Operator(Offset(channel, op)); }

    // 4*A + F: the envelope in its finest units.
    uint32_t FineEnvelope(uint32_t channel, int op) const
    {
        const EngineOperator& o = Op(channel, op);
        return (static_cast<uint32_t>(o.Attenuation10()) << 2) | (o.envelope >> 10);
    }

    void Run(int samples)
    {
        for (int i = 0; i < samples; ++i)
            engine.Generate();
    }

    // The same through the block renderer, in blocks of at most `block`.
    void RunBlocks(int samples, uint32_t block = FmEngine<OpzRegisters>::kMaxBlock)
    {
        int32_t left[FmEngine<OpzRegisters>::kMaxBlock];
        int32_t right[FmEngine<OpzRegisters>::kMaxBlock];
        while (samples > 0) {
            const uint32_t n = std::min(static_cast<uint32_t>(samples), block);
            engine.GenerateBlock(n, left, right);
            samples -= static_cast<int>(n);
        }
    }

    // Channel outputs before the DAC, one per sample (capture must be on).
    std::vector<int32_t> Capture(uint32_t channel, int samples)
    {
        std::vector<int32_t> out;
        for (int i = 0; i < samples; ++i) {
            engine.Generate();
            out.push_back(engine.CapturedOutput(channel));
        }
        return out;
    }

    // Every operator of the channel: full level, instant attack, held at
    // full level while keyed, multiple 1, sine.
    void ProgramFullLevel(uint32_t channel, uint8_t algorithm, uint8_t feedback = 0)
    {
        engine.Write(0x20 + channel, static_cast<uint8_t>(0x80 | (feedback << 3) | algorithm));
        engine.Write(0x28 + channel, 0x4A);
        for (int op = 1; op <= 4; ++op) {
            WriteOp(channel, op, 0x40, 0x01);
            WriteOp(channel, op, 0x60, 0);
            WriteOp(channel, op, 0x80, 0x1F);
            WriteOp(channel, op, 0xA0, 0);
            WriteOp(channel, op, 0xC0, 0);
            WriteOp(channel, op, 0xE0, 0x0F);
        }
    }
};

} // namespace tarn::fm::test
