#include "core/fm/FmEngine.h"

#include <algorithm>
#include <bit>

#include "core/fm/DacQuantize.h"
#include "core/fm/Vec4.h"

// Block rendering: the per-sample state every channel shares is computed
// first for the whole block; then the channels in three passes, so that the
// operators that need no feedback can work on four samples at once. The
// result is sample for sample that of Generate.

namespace tarn::fm {

// Steps 1-4 of each sample (counters, preparing, envelope counter, LFOs
// and noise) for samples start.. of a block, stopping before a sample that
// has to prepare again (unless it is the first). Returns the end.
template <class Registers>
uint32_t FmEngine<Registers>::PrepareBlockSamples(uint32_t start, uint32_t n)
{
    // The first sample prepares when a write or the countdown asks for it;
    // no write comes within a block, so the span then runs until the
    // countdown asks again.
    if (mModifiedChannels != 0 || mPrepareCountdown >= kPrepareInterval)
        PrepareAll();
    else
        ++mPrepareCountdown;
    const uint32_t more = std::min(n - start - 1, kPrepareInterval - mPrepareCountdown);
    mPrepareCountdown += more;
    const uint32_t end = start + 1 + more;
    mSampleCounter = static_cast<uint8_t>(mSampleCounter + 1 + more);

    mSpanStart = start;
    mSpanCount = end - start;
    mSpanClockCount = 0;
    for (uint32_t i = start; i < end; ++i) {
        ++mEnvelopeCounter;
        if ((mEnvelopeCounter & 3) == 3)
            ++mEnvelopeCounter;
        const bool clocked = (mEnvelopeCounter & 3) == 0;
        mBlock[i].envelopeClock = clocked ? mEnvelopeCounter >> 2 : kNoEnvelopeClock;
        if (clocked)
            mSpanClockAt[mSpanClockCount++] = static_cast<uint8_t>(i - start);
    }
    if (mLfoOutputsUsed) {
        mRegisters.ClockNoiseAndLfo(end - start, &mBlockLfo[start]);
        if (mAnyAmAudible)
            ComputeBlockAmOffsets(start, end);
    } else {
        mRegisters.ClockNoiseAndLfo(end - start, nullptr);
    }
    std::fill(mBlockLeft.begin() + start, mBlockLeft.begin() + end, 0);
    std::fill(mBlockRight.begin() + start, mBlockRight.begin() + end, 0);
    return end;
}

// The fine AM offsets of each LFO at sensitivities 0..3; they move only
// when an AM product does.
template <class Registers>
void FmEngine<Registers>::ComputeBlockAmOffsets(uint32_t start, uint32_t end)
{
    std::array<uint16_t, 8> offsets{};
    uint32_t products = ~0u; // no pair of products packs to this
    for (uint32_t i = start; i < end; ++i) {
        const std::array<uint16_t, 2>& product = mBlockLfo[i].amProduct;
        const uint32_t packed = product[0] | (static_cast<uint32_t>(product[1]) << 16);
        if (packed != products) {
            products = packed;
            for (uint32_t lfo = 0; lfo < 2; ++lfo) {
                const uint32_t p = product[lfo];
                offsets[4 * lfo + 1] = static_cast<uint16_t>(2 * (p >> 6));
                offsets[4 * lfo + 2] = static_cast<uint16_t>(2 * ((p << 1) >> 6));
                offsets[4 * lfo + 3] = static_cast<uint16_t>(2 * ((p << 2) >> 6));
            }
        }
        mBlock[i].amOffset = offsets;
    }
}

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
// so it is made here too. Phases and envelopes do not depend on each other.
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
                for (uint32_t j = runStart; j < runEnd; j += 4)
                    Store4(&block.gain[k][j], value);
            }
        }
        runStart = runEnd;
    };

    takeLevels();
    uint32_t quiet = QuietClockMask(channel);
    for (uint32_t n = 0; n < mSpanClockCount; ++n) {
        const uint32_t at = mSpanClockAt[n];
        const uint32_t clock = mBlock[mSpanStart + at].envelopeClock;
        if ((clock & quiet) != 0)
            continue; // no envelope of the channel steps at this clock
        storeRun(at);
        for (EngineOperator* op : ops)
            ClockEnvelope(*op, clock);
        takeLevels();
        quiet = QuietClockMask(channel);
    }
    storeRun(mSpanCount);
}

// The clocks t with (t & mask) != 0 step none of the channel's envelopes.
// Every reject mask is 2^k - 1, so their intersection is the smallest one;
// a settled envelope never steps (all of them settled: kAllSettled).
template <class Registers>
uint32_t FmEngine<Registers>::QuietClockMask(const EngineChannel& channel)
{
    uint32_t mask = kAllSettled;
    for (const EngineOperator* op : channel.operators) {
        if (!op->EnvelopeSettled())
            mask &= op->timing.rejectMask[op->envelopeState];
    }
    return mask;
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
            block.output[3][j] = BlockNoiseOutput(channel, mBlockLfo[i]);
    }
}

// The phases of a channel over a span. The first operator's go beside the
// other channels' (pass 2). With fixed steps the others are left to pass 3,
// which computes them four at a time from the phase before the span.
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

// Pass 2: the first operators of four channels side by side, one lane per
// channel. Feedback makes each of their samples wait for the one before;
// four channels at once (and the next four right after) hide that wait.
template <class Registers>
void FmEngine<Registers>::RenderFirstOperators(uint32_t firstChannel, uint32_t start, uint32_t end)
{
    const float* waves = &mTables.wave[0][0];
    Vec4i history0{};
    Vec4i history1{};
    Vec4i input{};
    Vec4i multiplier{};
    Vec4u waveOffset{};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const EngineChannel& channel = mChannels[firstChannel + lane];
        history0[lane] = channel.feedback[0];
        history1[lane] = channel.feedback[1];
        input[lane] = channel.feedbackInput;
        // (h0 + h1) >> s for s = 2..8 as ((h0 + h1) x 2^(8 - s)) >> 8, one
        // shift for all lanes (exact: the product stays within 24 bits).
        // Without feedback the factor 0 gives the modulation 0.
        const uint32_t shift = channel.feedbackShift;
        multiplier[lane] = shift != 0 ? 1 << (8 - shift) : 0;
        waveOffset[lane] = static_cast<uint32_t>(channel.operators[0]->wave - waves);
    }

    const uint32_t count = end - start;
    for (uint32_t j = 0; j < count; ++j) {
        history0 = history1;
        history1 = input;
        const Vec4i modulation = ((history0 + history1) * multiplier) >> 8;
        const Vec4u phase = Load4<Vec4u>(&mFirstPhase[j][firstChannel]);
        const Vec4u position = ((phase >> 10) << 1) + std::bit_cast<Vec4u>(modulation);
        const Vec4u index = (position & (WaveTables::kWaveLength - 1)) + waveOffset;
        const Vec4f gain = Load4<Vec4f>(&mFirstGain[j][firstChannel]);
        input = RoundHalfAway4(gain * Gather4(waves, index) * 32767.0f);
        for (uint32_t lane = 0; lane < 4; ++lane)
            mChannelBlock[firstChannel + lane].output[0][j] = input[lane];
    }

    for (uint32_t lane = 0; lane < 4; ++lane) {
        EngineChannel& channel = mChannels[firstChannel + lane];
        if (((mActiveChannels >> channel.channelOffset) & 1) == 0)
            continue; // a silent channel's history moved on without it
        channel.feedback[0] = static_cast<int16_t>(history0[lane]);
        channel.feedback[1] = static_cast<int16_t>(history1[lane]);
        channel.feedbackInput = static_cast<int16_t>(input[lane]);
    }
}

// The first operator of a channel without feedback in a group without
// feedback: four samples at a time like the later operators, then the
// feedback history as the samples would have left it.
template <class Registers>
void FmEngine<Registers>::RenderFirstOperatorAlone(EngineChannel& channel, uint32_t count)
{
    ChannelBlock& block = mChannelBlock[channel.channelOffset];
    const float* wave = channel.operators[0]->wave;
    const uint32_t step = block.step[0];
    Vec4u phase = block.phaseBefore[0] + Vec4u{step, 2 * step, 3 * step, 4 * step};
    for (uint32_t j = 0; j < count; j += 4) {
        if (block.storedPhases)
            phase = Load4<Vec4u>(&block.phase[0][j]);
        const Vec4u index = ((phase >> 10) << 1) & (WaveTables::kWaveLength - 1);
        const Vec4f gain = Load4<Vec4f>(&block.gain[0][j]);
        Store4(&block.output[0][j], RoundHalfAway4(gain * Gather4(wave, index) * 32767.0f));
        phase += 4 * step;
    }
    // The history holds the newest three first-operator outputs.
    const int32_t* out = block.output[0].data();
    const auto newest = [&](uint32_t back) -> int16_t {
        if (back < count)
            return static_cast<int16_t>(out[count - 1 - back]);
        const uint32_t before = back - count; // 0: the input, 1: history 1
        return before == 0 ? channel.feedbackInput : channel.feedback[1];
    };
    const int16_t input = newest(0);
    const int16_t history1 = newest(1);
    const int16_t history0 = newest(2);
    channel.feedbackInput = input;
    channel.feedback[1] = history1;
    channel.feedback[0] = history0;
}

// Pass 3 of a channel that is heard or captured: the other three operators
// four samples at a time, in the order the algorithm routes them, and the
// channel output brought back to the chip's scale.
template <class Registers>
template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases>
void FmEngine<Registers>::RenderChannelOperatorsOf(EngineChannel& channel, uint32_t count)
{
    ChannelBlock& block = mChannelBlock[channel.channelOffset];
    const std::array<const float*, 4> waves = {nullptr, channel.operators[1]->wave, channel.operators[2]->wave,
                                               channel.operators[3]->wave};
    // Phases with fixed steps: four consecutive ones, moved on by four steps
    // after each group.
    std::array<Vec4u, 4> phases{};
    std::array<Vec4u, 4> fourSteps{};
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t step = block.step[k];
        phases[k] = block.phaseBefore[k] + Vec4u{step, 2 * step, 3 * step, 4 * step};
        fourSteps[k] = Vec4u{} + 4 * step;
    }
    const auto output = [&](uint32_t k, uint32_t j, Vec4i input) {
        const Vec4u phase = kStoredPhases ? Load4<Vec4u>(&block.phase[k][j]) : phases[k];
        const Vec4u position = ((phase >> 10) << 1) + std::bit_cast<Vec4u>(input);
        const Vec4u index = position & (WaveTables::kWaveLength - 1);
        const Vec4f gain = Load4<Vec4f>(&block.gain[k][j]);
        return RoundHalfAway4(gain * Gather4(waves[k], index) * 32767.0f);
    };
    const auto last = [&](uint32_t j, Vec4i input) {
        if constexpr (kNoise)
            return Load4<Vec4i>(&block.output[3][j]);
        else
            return output(3, j, input);
    };
    const Vec4i none{};

    // The arrays hold whole groups of four: lanes past the span's end
    // compute from stale data and are never used.
    for (uint32_t j = 0; j < count; j += 4) {
        const Vec4i out1 = Load4<Vec4i>(&block.output[0][j]);
        Vec4i sum;
        if constexpr (kAlgorithm == 0) { // OP4 -> OP3 -> OP2 -> OP1
            const Vec4i out2 = output(1, j, out1);
            const Vec4i out3 = output(2, j, out2);
            sum = last(j, out3);
        } else if constexpr (kAlgorithm == 1) { // (OP4 + OP3) -> OP2 -> OP1
            const Vec4i out2 = output(1, j, none);
            const Vec4i out3 = output(2, j, out1 + out2);
            sum = last(j, out3);
        } else if constexpr (kAlgorithm == 2) { // OP3 -> OP2; (OP4 + OP2) -> OP1
            const Vec4i out2 = output(1, j, none);
            const Vec4i out3 = output(2, j, out2);
            sum = last(j, out1 + out3);
        } else if constexpr (kAlgorithm == 3) { // OP4 -> OP3; (OP3 + OP2) -> OP1
            const Vec4i out2 = output(1, j, out1);
            const Vec4i out3 = output(2, j, none);
            sum = last(j, out2 + out3);
        } else if constexpr (kAlgorithm == 4) { // OP4 -> OP3; OP2 -> OP1
            const Vec4i out2 = output(1, j, out1);
            const Vec4i out3 = output(2, j, none);
            sum = last(j, out3) + out2;
        } else if constexpr (kAlgorithm == 5) { // OP4 -> OP3, OP2, OP1
            const Vec4i out2 = output(1, j, out1);
            const Vec4i out3 = output(2, j, out1);
            sum = last(j, out1) + out2 + out3;
        } else if constexpr (kAlgorithm == 6) { // OP4 -> OP3
            const Vec4i out2 = output(1, j, out1);
            const Vec4i out3 = output(2, j, none);
            sum = last(j, none) + out2 + out3;
        } else { // four carriers
            const Vec4i out2 = output(1, j, none);
            const Vec4i out3 = output(2, j, none);
            sum = last(j, none) + out1 + out2 + out3;
        }
        // Back to the chip's scale, rounding symmetrically about zero:
        // (sum + 2) >> 2, and for a negative sum -((2 - sum) >> 2), which
        // equals (sum + 1) >> 2.
        Store4(&block.value[j], (sum + 2 + (sum >> 31)) >> 2);
        if constexpr (!kStoredPhases) {
            for (uint32_t k = 1; k < 4; ++k)
                phases[k] += fourSteps[k];
        }
    }
}

template <class Registers>
void FmEngine<Registers>::RenderChannelOperators(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t count = end - start;
#define TARN_FM_ALGORITHM_CASE(a)                                                                                       \
    case a:                                                                                                            \
        if (channel.noise)                                                                                             \
            stored ? RenderChannelOperatorsOf<a, true, true>(channel, count)                                           \
                   : RenderChannelOperatorsOf<a, true, false>(channel, count);                                         \
        else                                                                                                           \
            stored ? RenderChannelOperatorsOf<a, false, true>(channel, count)                                          \
                   : RenderChannelOperatorsOf<a, false, false>(channel, count);                                        \
        break;
    const bool stored = mChannelBlock[channel.channelOffset].storedPhases;
    switch (channel.algorithm) {
        TARN_FM_ALGORITHM_CASE(0)
        TARN_FM_ALGORITHM_CASE(1)
        TARN_FM_ALGORITHM_CASE(2)
        TARN_FM_ALGORITHM_CASE(3)
        TARN_FM_ALGORITHM_CASE(4)
        TARN_FM_ALGORITHM_CASE(5)
        TARN_FM_ALGORITHM_CASE(6)
        default:
        TARN_FM_ALGORITHM_CASE(7)
    }
#undef TARN_FM_ALGORITHM_CASE
    MixChannel(channel, start, end, capture);
}

// Adds a channel's outputs to the sides it is routed to and captures them.
template <class Registers>
void FmEngine<Registers>::MixChannel(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t c = channel.channelOffset;
    const int32_t* value = mChannelBlock[c].value.data();
    const int32_t leftMask = channel.toLeft ? -1 : 0;
    const int32_t rightMask = channel.toRight ? -1 : 0;
    for (uint32_t i = start; i < end; ++i) {
        mBlockLeft[i] += value[i - start] & leftMask;
        mBlockRight[i] += value[i - start] & rightMask;
    }
    if (capture) {
        std::copy(value, value + (end - start), mCapturedBlock[c].begin() + start);
        mRegisters.StoreCapturedOutput(c, value[end - start - 1]);
    }
}
// A channel outside the active set is still clocked but not output; its
// captured output keeps its last value. Only the clocks that can step one of
// its envelopes are run, and fixed phase steps advance the phase in one
// multiplication (it wraps as the sum of the single steps would).
template <class Registers>
void FmEngine<Registers>::AdvanceSilentChannel(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t count = end - start;
    if (count >= 2)
        channel.feedback[0] = channel.feedbackInput;
    else
        channel.feedback[0] = channel.feedback[1];
    channel.feedback[1] = channel.feedbackInput;

    uint32_t quiet = QuietClockMask(channel);
    for (uint32_t n = 0; n < mSpanClockCount && quiet != kAllSettled; ++n) {
        const uint32_t clock = mBlock[mSpanStart + mSpanClockAt[n]].envelopeClock;
        if ((clock & quiet) != 0)
            continue;
        for (EngineOperator* op : channel.operators)
            ClockEnvelope(*op, clock);
        quiet = QuietClockMask(channel);
    }

    if (channel.anyPm || channel.anyFixedFrequency) {
        for (uint32_t i = start; i < end; ++i) {
            UpdateDynamicSteps(channel, mBlockLfo[i].pmPair);
            for (EngineOperator* op : channel.operators)
                op->phase += op->step;
        }
    } else {
        for (EngineOperator* op : channel.operators)
            op->phase += op->step * count;
    }

    if (capture) {
        const int32_t captured = mRegisters.CapturedOutput(channel.channelOffset);
        std::fill(mCapturedBlock[channel.channelOffset].begin() + start,
                  mCapturedBlock[channel.channelOffset].begin() + end, captured);
    }
}

// One span of samples that need no preparing in between: pass 1 for every
// active channel (silent ones only advance), pass 2 for the first operators
// of all channels, pass 3 for each channel that is heard or captured.
template <class Registers>
void FmEngine<Registers>::RenderSpan(uint32_t start, uint32_t end, bool capture)
{
    const uint32_t active = mActiveChannels;
    // Pass 2 serves the groups of four channels where one has feedback; the
    // first operators of the others are rendered like the later ones.
    mFeedbackGroups = 0;
    for (const EngineChannel& channel : mChannels) {
        if (((active >> channel.channelOffset) & 1) != 0 && channel.feedbackShift != 0)
            mFeedbackGroups |= 1u << (channel.channelOffset / 4);
    }
    for (EngineChannel& channel : mChannels) {
        if ((active >> channel.channelOffset) & 1)
            RunChannelControls(channel, start, end);
        else
            AdvanceSilentChannel(channel, start, end, capture);
    }
    for (uint32_t group = 0; group < 2; ++group) {
        if (((mFeedbackGroups >> group) & 1) != 0)
            RenderFirstOperators(4 * group, start, end);
    }
    for (EngineChannel& channel : mChannels) {
        const uint32_t c = channel.channelOffset;
        if (((active >> c) & 1) != 0 && !FirstOperatorBeside(c))
            RenderFirstOperatorAlone(channel, end - start);
    }
    for (EngineChannel& channel : mChannels) {
        const bool routed = channel.toLeft || channel.toRight || capture;
        if (((active >> channel.channelOffset) & 1) != 0 && routed)
            RenderChannelOperators(channel, start, end, capture);
    }
}

template <class Registers>
void FmEngine<Registers>::GenerateBlock(uint32_t n, int32_t* left, int32_t* right)
{
    n = std::min(n, kMaxBlock);
    const bool capture = mRegisters.ChannelCapture();
    uint32_t start = 0;
    while (start < n) {
        const uint32_t end = PrepareBlockSamples(start, n);
        RenderSpan(start, end, capture);
        start = end;
    }
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Store4(left + i, DacQuantize4(Load4<Vec4i>(&mBlockLeft[i])));
        Store4(right + i, DacQuantize4(Load4<Vec4i>(&mBlockRight[i])));
    }
    for (; i < n; ++i) {
        left[i] = DacQuantize(mBlockLeft[i]);
        right[i] = DacQuantize(mBlockRight[i]);
    }
}

// GenerateBlock and the members only it uses; the rest of the engine is
// instantiated with the class in FmEngine.cpp.
template void FmEngine<OpzRegisters>::GenerateBlock(uint32_t, int32_t*, int32_t*);
template uint32_t FmEngine<OpzRegisters>::PrepareBlockSamples(uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::RenderSpan(uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::RunChannelControls(EngineChannel&, uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::AdvanceChannelPhases(EngineChannel&, uint32_t, uint32_t);
template uint32_t FmEngine<OpzRegisters>::QuietClockMask(const EngineChannel&);
template void FmEngine<OpzRegisters>::RenderFirstOperators(uint32_t, uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::RenderFirstOperatorAlone(EngineChannel&, uint32_t);
template void FmEngine<OpzRegisters>::RenderChannelOperators(EngineChannel&, uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::MixChannel(EngineChannel&, uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::AdvanceSilentChannel(EngineChannel&, uint32_t, uint32_t, bool);
template int32_t FmEngine<OpzRegisters>::BlockNoiseOutput(const EngineChannel&, const LfoNoiseOutputs&) const;
template void FmEngine<OpzRegisters>::ComputeBlockAmOffsets(uint32_t, uint32_t);
template uint32_t FmEngine<OpzRegisters>::BlockAmOffset(const EngineChannel&, const BlockSample&);

} // namespace tarn::fm
