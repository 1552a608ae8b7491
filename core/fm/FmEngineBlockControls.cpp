#include "core/fm/FmEngine.h"

#include <algorithm>

#include "core/fm/Vec4.h"

// Pass 1 of block rendering: each active channel's phases, envelopes and
// gains over a span, kept for the operator passes.

namespace tarn::fm {

template <class Registers>
uint32_t FmEngine<Registers>::BlockAmOffset(const EngineChannel& channel, const BlockSample& sample)
{
    return static_cast<uint32_t>(sample.amOffset[channel.amSensitivity[0]]) +
           sample.amOffset[4 + channel.amSensitivity[1]];
}

template <class Registers>
int32_t FmEngine<Registers>::BlockNoiseOutput(const EngineChannel& channel, const LfoNoiseOutputs& sample) const
{
    const EngineOperator& op = *channel.operators[3];
    uint32_t level = (op.Attenuation10() >> op.cache.envelopeShift) + op.cache.totalLevel;
    if (op.cache.amEnabled) {
        const uint32_t sensitivity1 = mRegisters.Byte(0x38 + channel.channelOffset) & 3;
        const uint32_t sensitivity2 = mRegisters.Byte(0x180 + channel.channelOffset) & 3;
        if (sensitivity1 != 0)
            level += static_cast<uint32_t>(sample.amValue[0]) << (sensitivity1 - 1);
        if (sensitivity2 != 0)
            level += static_cast<uint32_t>(sample.amValue[1]) << (sensitivity2 - 1);
    }
    const int32_t amplitude = static_cast<int32_t>((std::min(level, 1023u) ^ 1023u) * 8);
    return sample.noiseState != 0 ? -amplitude : amplitude;
}

// Pass 1 of an active channel: clocks its phases and envelopes as Generate
// does and keeps what the later passes need: the phases where they cannot
// be computed from a fixed step, and each operator's gain at each sample
// (with that sample's AM). The noise output depends on the envelope alone,
// so it is made here too. Phases and envelopes do not depend on each other,
// and an envelope depends on no other operator, so each runs on its own.
template <class Registers>
template <bool kAm, bool kNoise>
void FmEngine<Registers>::RunChannelControlsOf(EngineChannel& channel, uint32_t start, uint32_t end)
{
    AdvanceChannelPhases(channel, start, end);

    if constexpr (kNoise)
        FillMovingGains<kAm, kNoise>(channel, start, end);
    else
        FillSteadyGains<kAm>(channel);
}

// Gains change only where an envelope steps, and with AM. Held notes step
// rarely, so the gains are stored in runs between the clocks that step any
// envelope: a steady gain four at a time (the arrays have room for the last
// group to run over), an operator with AM sample by sample.
template <class Registers>
template <bool kAm>
void FmEngine<Registers>::FillSteadyGains(EngineChannel& channel)
{
    const uint32_t c = channel.channelOffset;
    ChannelBlock& block = mChannelBlock[c];
    const std::array<EngineOperator*, 4> ops = channel.operators;
    const float* gain = mTables.gain;
    std::array<uint32_t, kMaxBlock> am{};
    if constexpr (kAm) {
        for (uint32_t j = 0; j < mSpanCount; ++j)
            am[j] = BlockAmOffset(channel, mBlock[mSpanStart + j]);
    }
    std::array<uint32_t, 4> attenuation{};
    std::array<float, 4> level{};
    const auto takeLevels = [&] {
        for (uint32_t k = 0; k < 4; ++k) {
            attenuation[k] = ops[k]->attenuation;
            level[k] = gain[attenuation[k]];
        }
    };
    uint32_t runStart = 0;
    const bool beside = FirstOperatorBeside(c);
    const auto storeRun = [&](uint32_t runEnd) {
        if (beside) {
            if (kAm && ops[0]->amMask != 0) {
                for (uint32_t j = runStart; j < runEnd; ++j)
                    mFirstGain[j][c] = gain[attenuation[0] + am[j]];
            } else {
                for (uint32_t j = runStart; j < runEnd; ++j)
                    mFirstGain[j][c] = level[0];
            }
        }
        for (uint32_t k = beside ? 1 : 0; k < 4; ++k) {
            if (kAm && ops[k]->amMask != 0) {
                for (uint32_t j = runStart; j < runEnd; ++j)
                    block.gain[k][j] = gain[attenuation[k] + am[j]];
            } else {
                const Vec4f value = Vec4f{} + level[k];
#pragma GCC unroll 4
                for (uint32_t j = runStart; j < runEnd; j += 4)
                    Store4(&block.gain[k][j], value);
            }
        }
        runStart = runEnd;
    };

    takeLevels();
    uint32_t quiet = QuietClockMask(channel);
    for (uint32_t n = 0; n < mSpanClockCount; ++n) {
        const uint32_t clock = mSpanClock[n];
        if ((clock & quiet) != 0)
            continue; // no envelope of the channel steps at this clock
        storeRun(mSpanClockAt[n]);
        for (EngineOperator* op : ops)
            ClockEnvelope(*op, clock);
        takeLevels();
        quiet = QuietClockMask(channel);
    }
    storeRun(mSpanCount);
}

// Gains sample by sample, beside the noise output.
template <class Registers>
template <bool kAm, bool kNoise>
void FmEngine<Registers>::FillMovingGains(EngineChannel& channel, uint32_t start, uint32_t end)
{
    const uint32_t c = channel.channelOffset;
    ChannelBlock& block = mChannelBlock[c];
    const std::array<EngineOperator*, 4> ops = channel.operators;
    const float* gain = mTables.gain;
    const bool beside = FirstOperatorBeside(c);
    for (uint32_t i = start; i < end; ++i) {
        const BlockSample& sample = mBlock[i];
        const uint32_t j = i - start;
        if (sample.envelopeClock != kNoEnvelopeClock) {
            for (EngineOperator* op : ops)
                ClockEnvelope(*op, sample.envelopeClock);
        }
        const uint32_t am = kAm ? BlockAmOffset(channel, sample) : 0;
        const float first = gain[ops[0]->attenuation + (am & ops[0]->amMask)];
        if (beside)
            mFirstGain[j][c] = first;
        else
            block.gain[0][j] = first;
        block.gain[1][j] = gain[ops[1]->attenuation + (am & ops[1]->amMask)];
        block.gain[2][j] = gain[ops[2]->attenuation + (am & ops[2]->amMask)];
        block.gain[3][j] = gain[ops[3]->attenuation + (am & ops[3]->amMask)];
        if constexpr (kNoise)
            block.noiseOutput[j] = BlockNoiseOutput(channel, mBlockLfo[i]);
    }
}

// The phases of a channel over a span. When pass 2 renders the first
// operator, its phases go beside the other channels'. With fixed steps the
// other phases are left to the four-sample passes, which compute them from
// the phase before the span.
template <class Registers>
void FmEngine<Registers>::AdvanceChannelPhases(EngineChannel& channel, uint32_t start, uint32_t end)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t count = end - start;
    ChannelBlock& block = mChannelBlock[c];
    const std::array<EngineOperator*, 4> ops = channel.operators;
    block.storedPhases = channel.anyPm || channel.anyFixedFrequency;
    const bool beside = FirstOperatorBeside(c);
    if (!block.storedPhases) {
        if (beside) {
            uint32_t phase = ops[0]->phase;
            const uint32_t step = ops[0]->step;
            for (uint32_t j = 0; j < count; ++j) {
                phase += step;
                mFirstPhase[j][c] = phase;
            }
            ops[0]->phase = phase;
        }
        for (uint32_t k = beside ? 1 : 0; k < 4; ++k) {
            block.phaseBefore[k] = ops[k]->phase;
            block.step[k] = ops[k]->step;
            ops[k]->phase += ops[k]->step * count;
        }
        return;
    }

    // The steps change from sample to sample; they stay in locals between
    // the samples that compute them again. (Named locals rather than an
    // array: the compiler packs an array into a vector and back each time.)
    EngineOperator& op4 = *ops[0];
    EngineOperator& op3 = *ops[1];
    EngineOperator& op2 = *ops[2];
    EngineOperator& op1 = *ops[3];
    uint32_t phase4 = op4.phase;
    uint32_t phase3 = op3.phase;
    uint32_t phase2 = op2.phase;
    uint32_t phase1 = op1.phase;
    uint32_t step4 = op4.step;
    uint32_t step3 = op3.step;
    uint32_t step2 = op2.step;
    uint32_t step1 = op1.step;
    const bool anyFixed = channel.anyFixedFrequency;
    for (uint32_t j = 0; j < count; ++j) {
        const int32_t pmPair = mBlockLfo[start + j].pmPair;
        if (anyFixed || pmPair != channel.stepsPmPair) {
            UpdateDynamicSteps(channel, pmPair);
            step4 = op4.step;
            step3 = op3.step;
            step2 = op2.step;
            step1 = op1.step;
        }
        phase4 += step4;
        phase3 += step3;
        phase2 += step2;
        phase1 += step1;
        if (beside)
            mFirstPhase[j][c] = phase4;
        else
            block.phase[0][j] = phase4;
        block.phase[1][j] = phase3;
        block.phase[2][j] = phase2;
        block.phase[3][j] = phase1;
    }
    op4.phase = phase4;
    op3.phase = phase3;
    op2.phase = phase2;
    op1.phase = phase1;
}

template <class Registers>
void FmEngine<Registers>::RunChannelControls(EngineChannel& channel, uint32_t start, uint32_t end)
{
    if (channel.noise) {
        if (channel.amAudible)
            RunChannelControlsOf<true, true>(channel, start, end);
        else
            RunChannelControlsOf<false, true>(channel, start, end);
    } else {
        if (channel.amAudible)
            RunChannelControlsOf<true, false>(channel, start, end);
        else
            RunChannelControlsOf<false, false>(channel, start, end);
    }
}

template void FmEngine<OpzRegisters>::RunChannelControls(EngineChannel&, uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::AdvanceChannelPhases(EngineChannel&, uint32_t, uint32_t);
template int32_t FmEngine<OpzRegisters>::BlockNoiseOutput(const EngineChannel&, const LfoNoiseOutputs&) const;
template uint32_t FmEngine<OpzRegisters>::BlockAmOffset(const EngineChannel&, const BlockSample&);

} // namespace tarn::fm
