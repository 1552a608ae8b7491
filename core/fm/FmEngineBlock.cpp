#include "core/fm/FmEngine.h"

#include <algorithm>

#include "core/fm/DacQuantize.h"
#include "core/fm/RoundHalfAway.h"

// Block rendering: the per-sample state every channel shares is computed
// first for the whole block, then each channel runs through the block on its
// own. The result is sample for sample that of Generate.

namespace tarn::fm {

// Steps 1-4 of each sample (counters, preparing, envelope counter, LFOs
// and noise) for samples start.. of a block, stopping before a sample that
// has to prepare again (unless it is the first). Returns the end.
template <class Registers>
uint32_t FmEngine<Registers>::PrepareBlockSamples(uint32_t start, uint32_t n)
{
    uint32_t i = start;
    for (; i < n; ++i) {
        const bool prepareDue = mModifiedChannels != 0 || mPrepareCountdown >= kPrepareInterval;
        if (prepareDue && i != start)
            break;
        ++mSampleCounter;
        if (prepareDue)
            PrepareAll();
        else
            ++mPrepareCountdown;

        ++mEnvelopeCounter;
        if ((mEnvelopeCounter & 3) == 3)
            ++mEnvelopeCounter;
        BlockSample& sample = mBlock[i];
        sample.envelopeClock = (mEnvelopeCounter & 3) == 0 ? mEnvelopeCounter >> 2 : kNoEnvelopeClock;
        sample.pmPair = mRegisters.ClockNoiseAndLfo();
        for (uint32_t lfo = 0; lfo < 2 && mAnyAmAudible; ++lfo) {
            const uint32_t product = mRegisters.LfoAmProduct(lfo);
            sample.amOffset[4 * lfo + 0] = 0;
            sample.amOffset[4 * lfo + 1] = static_cast<uint16_t>(2 * (product >> 6));
            sample.amOffset[4 * lfo + 2] = static_cast<uint16_t>(2 * ((product << 1) >> 6));
            sample.amOffset[4 * lfo + 3] = static_cast<uint16_t>(2 * ((product << 2) >> 6));
        }
        sample.amValue = {mRegisters.LfoAmValue(0), mRegisters.LfoAmValue(1)};
        sample.noiseState = static_cast<uint8_t>(mRegisters.NoiseState());
        mBlockLeft[i] = 0;
        mBlockRight[i] = 0;
    }
    return i;
}

template <class Registers>
uint32_t FmEngine<Registers>::BlockAmOffset(const EngineChannel& channel, const BlockSample& sample)
{
    return static_cast<uint32_t>(sample.amOffset[channel.amSensitivity[0]]) +
           sample.amOffset[4 + channel.amSensitivity[1]];
}

template <class Registers>
int32_t FmEngine<Registers>::BlockNoiseOutput(const EngineChannel& channel, const BlockSample& sample) const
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

template <class Registers>
template <bool kAm>
inline int32_t FmEngine<Registers>::OperatorOutputAt(const EngineOperator& op, uint32_t phase, uint32_t phaseInput,
                                                     uint32_t amOffset) const
{
    // With AM the sum may pass 4,095; the gain table reads 0 there as at 4,095.
    uint32_t attenuation = op.attenuation;
    if constexpr (kAm)
        attenuation += amOffset & op.amMask;
    const uint32_t index = (((phase >> 10) << 1) + phaseInput) & (WaveTables::kWaveLength - 1);
    return RoundHalfAway(mTables.gain[attenuation] * op.wave[index] * 32767.0f);
}

// One channel over samples start..end of a block, in the order of
// Generate's steps 5 and 6. The phases and the feedback history stay in
// locals; nothing else touches them within a block.
template <class Registers>
template <uint32_t kAlgorithm, bool kAm, bool kNoise>
void FmEngine<Registers>::RenderChannelSamples(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t c = channel.channelOffset;
    EngineOperator& op4 = *channel.operators[0];
    EngineOperator& op3 = *channel.operators[1];
    EngineOperator& op2 = *channel.operators[2];
    EngineOperator& op1 = *channel.operators[3];
    uint32_t phase4 = op4.phase;
    uint32_t phase3 = op3.phase;
    uint32_t phase2 = op2.phase;
    uint32_t phase1 = op1.phase;
    int32_t history0 = channel.feedback[0];
    int32_t history1 = channel.feedback[1];
    int32_t feedbackInput = channel.feedbackInput;
    int32_t captured = mRegisters.CapturedOutput(c);

    const bool routed = channel.toLeft || channel.toRight || capture;
    const bool dynamicSteps = channel.anyPm || channel.anyFixedFrequency;
    const bool anyFixed = channel.anyFixedFrequency;
    // Without feedback the shift is irrelevant and the mask clears the result.
    const uint32_t feedbackShift = channel.feedbackShift;
    const int32_t feedbackMask = feedbackShift != 0 ? -1 : 0;
    const int32_t leftMask = channel.toLeft ? -1 : 0;
    const int32_t rightMask = channel.toRight ? -1 : 0;
    int32_t* capturedOut = mCapturedBlock[c].data();

    for (uint32_t i = start; i < end; ++i) {
        const BlockSample& sample = mBlock[i];
        history0 = history1;
        history1 = feedbackInput;
        if (sample.envelopeClock != kNoEnvelopeClock) {
            ClockEnvelope(op4, sample.envelopeClock);
            ClockEnvelope(op3, sample.envelopeClock);
            ClockEnvelope(op2, sample.envelopeClock);
            ClockEnvelope(op1, sample.envelopeClock);
        }
        if (dynamicSteps && (anyFixed || sample.pmPair != channel.stepsPmPair))
            UpdateDynamicSteps(channel, sample.pmPair);
        phase4 += op4.step;
        phase3 += op3.step;
        phase2 += op2.step;
        phase1 += op1.step;

        const uint32_t am = kAm ? BlockAmOffset(channel, sample) : 0;
        const auto output = [&](const EngineOperator& op, uint32_t phase, int32_t input) {
            return OperatorOutputAt<kAm>(op, phase, static_cast<uint32_t>(input), am);
        };
        const int32_t modulation = ((history0 + history1) >> feedbackShift) & feedbackMask;
        const int32_t out1 = output(op4, phase4, modulation);
        feedbackInput = out1;
        if (!routed)
            continue;

        const auto last = [&](int32_t input) {
            if constexpr (kNoise)
                return BlockNoiseOutput(channel, sample);
            else
                return output(op1, phase1, input);
        };
        int32_t sum = 0;
        if constexpr (kAlgorithm == 0) { // OP4 -> OP3 -> OP2 -> OP1
            const int32_t out2 = output(op3, phase3, out1);
            const int32_t out3 = output(op2, phase2, out2);
            sum = last(out3);
        } else if constexpr (kAlgorithm == 1) { // (OP4 + OP3) -> OP2 -> OP1
            const int32_t out2 = output(op3, phase3, 0);
            const int32_t out3 = output(op2, phase2, out1 + out2);
            sum = last(out3);
        } else if constexpr (kAlgorithm == 2) { // OP3 -> OP2; (OP4 + OP2) -> OP1
            const int32_t out2 = output(op3, phase3, 0);
            const int32_t out3 = output(op2, phase2, out2);
            sum = last(out1 + out3);
        } else if constexpr (kAlgorithm == 3) { // OP4 -> OP3; (OP3 + OP2) -> OP1
            const int32_t out2 = output(op3, phase3, out1);
            const int32_t out3 = output(op2, phase2, 0);
            sum = last(out2 + out3);
        } else if constexpr (kAlgorithm == 4) { // OP4 -> OP3; OP2 -> OP1
            const int32_t out2 = output(op3, phase3, out1);
            const int32_t out3 = output(op2, phase2, 0);
            sum = last(out3) + out2;
        } else if constexpr (kAlgorithm == 5) { // OP4 -> OP3, OP2, OP1
            const int32_t out2 = output(op3, phase3, out1);
            const int32_t out3 = output(op2, phase2, out1);
            sum = last(out1) + out2 + out3;
        } else if constexpr (kAlgorithm == 6) { // OP4 -> OP3
            const int32_t out2 = output(op3, phase3, out1);
            const int32_t out3 = output(op2, phase2, 0);
            sum = last(0) + out2 + out3;
        } else { // four carriers
            const int32_t out2 = output(op3, phase3, 0);
            const int32_t out3 = output(op2, phase2, 0);
            sum = last(0) + out1 + out2 + out3;
        }
        const int32_t value = sum >= 0 ? (sum + 2) >> 2 : -((2 - sum) >> 2);
        if (capture) {
            captured = value;
            capturedOut[i] = value;
        }
        mBlockLeft[i] += value & leftMask;
        mBlockRight[i] += value & rightMask;
    }

    op4.phase = phase4;
    op3.phase = phase3;
    op2.phase = phase2;
    op1.phase = phase1;
    channel.feedback[0] = static_cast<int16_t>(history0);
    channel.feedback[1] = static_cast<int16_t>(history1);
    channel.feedbackInput = static_cast<int16_t>(feedbackInput);
    if (capture)
        mRegisters.StoreCapturedOutput(c, captured);
}

template <class Registers>
template <uint32_t kAlgorithm>
void FmEngine<Registers>::RenderChannelAlgorithm(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    if (channel.noise) {
        if (channel.amAudible)
            RenderChannelSamples<kAlgorithm, true, true>(channel, start, end, capture);
        else
            RenderChannelSamples<kAlgorithm, false, true>(channel, start, end, capture);
    } else {
        if (channel.amAudible)
            RenderChannelSamples<kAlgorithm, true, false>(channel, start, end, capture);
        else
            RenderChannelSamples<kAlgorithm, false, false>(channel, start, end, capture);
    }
}

// A channel outside the active set is still clocked but not output; its
// captured output keeps its last value.
template <class Registers>
void FmEngine<Registers>::AdvanceSilentChannel(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const int32_t captured = mRegisters.CapturedOutput(channel.channelOffset);
    int32_t* capturedOut = mCapturedBlock[channel.channelOffset].data();
    for (uint32_t i = start; i < end; ++i) {
        const BlockSample& sample = mBlock[i];
        channel.feedback[0] = channel.feedback[1];
        channel.feedback[1] = channel.feedbackInput;
        for (EngineOperator* op : channel.operators) {
            if (sample.envelopeClock != kNoEnvelopeClock)
                ClockEnvelope(*op, sample.envelopeClock);
        }
        if (channel.anyPm || channel.anyFixedFrequency)
            UpdateDynamicSteps(channel, sample.pmPair);
        for (EngineOperator* op : channel.operators)
            op->phase += op->step;
        if (capture)
            capturedOut[i] = captured;
    }
}

template <class Registers>
void FmEngine<Registers>::RenderChannelBlock(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    if (((mActiveChannels >> channel.channelOffset) & 1) == 0) {
        AdvanceSilentChannel(channel, start, end, capture);
        return;
    }
    switch (channel.algorithm) {
    case 0: RenderChannelAlgorithm<0>(channel, start, end, capture); break;
    case 1: RenderChannelAlgorithm<1>(channel, start, end, capture); break;
    case 2: RenderChannelAlgorithm<2>(channel, start, end, capture); break;
    case 3: RenderChannelAlgorithm<3>(channel, start, end, capture); break;
    case 4: RenderChannelAlgorithm<4>(channel, start, end, capture); break;
    case 5: RenderChannelAlgorithm<5>(channel, start, end, capture); break;
    case 6: RenderChannelAlgorithm<6>(channel, start, end, capture); break;
    default: RenderChannelAlgorithm<7>(channel, start, end, capture); break;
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
        for (EngineChannel& channel : mChannels)
            RenderChannelBlock(channel, start, end, capture);
        start = end;
    }
    for (uint32_t i = 0; i < n; ++i) {
        left[i] = DacQuantize(mBlockLeft[i]);
        right[i] = DacQuantize(mBlockRight[i]);
    }
}

// GenerateBlock and the members only it uses; the rest of the engine is
// instantiated with the class in FmEngine.cpp.
template void FmEngine<OpzRegisters>::GenerateBlock(uint32_t, int32_t*, int32_t*);
template uint32_t FmEngine<OpzRegisters>::PrepareBlockSamples(uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::RenderChannelBlock(EngineChannel&, uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::AdvanceSilentChannel(EngineChannel&, uint32_t, uint32_t, bool);
template int32_t FmEngine<OpzRegisters>::BlockNoiseOutput(const EngineChannel&, const BlockSample&) const;
template uint32_t FmEngine<OpzRegisters>::BlockAmOffset(const EngineChannel&, const BlockSample&);

} // namespace tarn::fm
