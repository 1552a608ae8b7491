#include "core/fm/FmEngine.h"

#include <algorithm>
#include <bit>

#include "core/base/AvxForms.h"
#include "core/fm/Vec4.h"

// Passes 2 and 3 of block rendering: the operator outputs from the phases
// and gains of pass 1, four at a time, and the channel outputs.

namespace tarn::fm {
namespace {

// Each loop below is compiled twice: as it stands, and for AVX, where the
// lane extracts and inserts of the table reads and the copies the two-
// operand instructions need take fewer instructions. Both forms do the same
// operations in the same order.

// Where a channel's output goes: the span's sums of both sides (from its
// first sample), each with a mask of all ones when the channel is routed
// there.
struct ChannelMix {
    int32_t* left = nullptr;
    int32_t* right = nullptr;
    Vec4i leftMask{};
    Vec4i rightMask{};
};

// The operators after the first of a channel's span, four samples at a
// time, in the order the algorithm routes them, and the channel output
// brought back to the chip's scale and added to the sides it goes to.
template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases, class Block>
TARN_IN_EACH_FORM inline void OperatorGroups(Block& block, const std::array<const float*, 4>& waves,
                                             const ChannelMix& mix, uint32_t count)
{
    // Phases with fixed steps: four consecutive ones, moved on by four steps
    // after each group.
    std::array<Vec4u, 4> phases{};
    std::array<Vec4u, 4> fourSteps{};
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t step = block.step[k];
        phases[k] = block.phaseBefore[k] + Vec4u{step, 2 * step, 3 * step, 4 * step};
        fourSteps[k] = Vec4u{} + 4 * step;
    }
    const auto output = [&](uint32_t k, uint32_t j, Vec4i input) TARN_IN_EACH_FORM {
        const Vec4u phase = kStoredPhases ? Load4<Vec4u>(&block.phase[k][j]) : phases[k];
        const Vec4u position = ((phase >> 10) << 1) + std::bit_cast<Vec4u>(input);
        const Vec4u index = position & (WaveTables::kWaveLength - 1);
        const Vec4f gain = Load4<Vec4f>(&block.gain[k][j]);
        return RoundHalfAway4(gain * Gather4(waves[k], index) * 32767.0f);
    };
    const auto last = [&](uint32_t j, Vec4i input) TARN_IN_EACH_FORM {
        if constexpr (kNoise)
            return Load4<Vec4i>(&block.noiseOutput[j]);
        else
            return output(3, j, input);
    };
    const Vec4i none{};

    // The arrays hold whole groups of four: lanes past the span's end
    // compute from stale data and are never used. (The side sums have room
    // for them too; the next span clears its samples before adding to them.)
    //
    // One operator over the whole span, then the next: an operator's groups
    // do not wait for one another, so the processor overlaps their table
    // reads, each of which waits for the operator before.
    const auto out1 = [&](uint32_t j) TARN_IN_EACH_FORM { return Load4<Vec4i>(&block.firstOutput[j]); };
    alignas(16) decltype(block.firstOutput) second;
    alignas(16) decltype(block.firstOutput) third;
    const auto out2 = [&](uint32_t j) TARN_IN_EACH_FORM { return Load4<Vec4i>(&second[j]); };
    const auto out3 = [&](uint32_t j) TARN_IN_EACH_FORM { return Load4<Vec4i>(&third[j]); };
    const auto advance = [&](uint32_t k) TARN_IN_EACH_FORM {
        if constexpr (!kStoredPhases)
            phases[k] += fourSteps[k];
    };
    constexpr bool kSecondAfterFirst = kAlgorithm == 0 || (kAlgorithm >= 3 && kAlgorithm <= 6);
    for (uint32_t j = 0; j < count; j += 4) {
        Store4(&second[j], output(1, j, kSecondAfterFirst ? out1(j) : none));
        advance(1);
    }
    for (uint32_t j = 0; j < count; j += 4) {
        Vec4i input = none;
        if constexpr (kAlgorithm == 0 || kAlgorithm == 2)
            input = out2(j);
        else if constexpr (kAlgorithm == 1)
            input = out1(j) + out2(j);
        else if constexpr (kAlgorithm == 5)
            input = out1(j);
        Store4(&third[j], output(2, j, input));
        advance(2);
    }
    int32_t* left = mix.left;
    int32_t* right = mix.right;
    const Vec4i leftMask = mix.leftMask;
    const Vec4i rightMask = mix.rightMask;
    for (uint32_t j = 0; j < count; j += 4) {
        Vec4i sum;
        if constexpr (kAlgorithm == 0) { // OP4 -> OP3 -> OP2 -> OP1
            sum = last(j, out3(j));
        } else if constexpr (kAlgorithm == 1) { // (OP4 + OP3) -> OP2 -> OP1
            sum = last(j, out3(j));
        } else if constexpr (kAlgorithm == 2) { // OP3 -> OP2; (OP4 + OP2) -> OP1
            sum = last(j, out1(j) + out3(j));
        } else if constexpr (kAlgorithm == 3) { // OP4 -> OP3; (OP3 + OP2) -> OP1
            sum = last(j, out2(j) + out3(j));
        } else if constexpr (kAlgorithm == 4) { // OP4 -> OP3; OP2 -> OP1
            sum = last(j, out3(j)) + out2(j);
        } else if constexpr (kAlgorithm == 5) { // OP4 -> OP3, OP2, OP1
            sum = last(j, out1(j)) + out2(j) + out3(j);
        } else if constexpr (kAlgorithm == 6) { // OP4 -> OP3
            sum = last(j, none) + out2(j) + out3(j);
        } else { // four carriers
            sum = last(j, none) + out1(j) + out2(j) + out3(j);
        }
        // Back to the chip's scale, rounding symmetrically about zero:
        // (sum + 2) >> 2, and for a negative sum -((2 - sum) >> 2), which
        // equals (sum + 1) >> 2.
        const Vec4i value = (sum + 2 + (sum >> 31)) >> 2;
        Store4(&block.value[j], value);
        Store4(left + j, Load4<Vec4i>(left + j) + (value & leftMask));
        Store4(right + j, Load4<Vec4i>(right + j) + (value & rightMask));
        advance(3);
    }
}

// The first operator of a channel without feedback, four samples at a time.
template <class Block>
TARN_IN_EACH_FORM inline void FirstOperatorGroups(Block& block, const float* wave, uint32_t count)
{
    const uint32_t step = block.step[0];
    Vec4u phase = block.phaseBefore[0] + Vec4u{step, 2 * step, 3 * step, 4 * step};
    for (uint32_t j = 0; j < count; j += 4) {
        if (block.storedPhases)
            phase = Load4<Vec4u>(&block.phase[0][j]);
        const Vec4u index = ((phase >> 10) << 1) & (WaveTables::kWaveLength - 1);
        const Vec4f gain = Load4<Vec4f>(&block.gain[0][j]);
        Store4(&block.firstOutput[j], RoundHalfAway4(gain * Gather4(wave, index) * 32767.0f));
        phase += 4 * step;
    }
}

template <class Block>
void FirstOperatorGroupsPlain(Block& block, const float* wave, uint32_t count)
{
    FirstOperatorGroups(block, wave, count);
}

template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases, class Block>
void OperatorGroupsPlain(Block& block, const std::array<const float*, 4>& waves, const ChannelMix& mix,
                         uint32_t count)
{
    OperatorGroups<kAlgorithm, kNoise, kStoredPhases>(block, waves, mix, count);
}

#if defined(TARN_AVX_FORMS)
template <class Block>
TARN_AVX_FORM void FirstOperatorGroupsAvx(Block& block, const float* wave, uint32_t count)
{
    FirstOperatorGroups(block, wave, count);
}

template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases, class Block>
TARN_AVX_FORM void OperatorGroupsAvx(Block& block, const std::array<const float*, 4>& waves, const ChannelMix& mix,
                                     uint32_t count)
{
    OperatorGroups<kAlgorithm, kNoise, kStoredPhases>(block, waves, mix, count);
}
#endif

} // namespace

// Pass 2: the first operators of four channels side by side, one lane per
// channel, for the groups of four set in the mask (bit 0: channels 0-3, bit
// 1: channels 4-7). Feedback makes each of their samples wait for the one
// before; four channels at once, and both groups in the same loop, hide that
// wait.
template <class Registers>
void FmEngine<Registers>::RenderFirstOperators(uint32_t groups, uint32_t start, uint32_t end)
{
    struct Lanes {
        uint32_t firstChannel = 0;
        Vec4i history0{};
        Vec4i history1{};
        Vec4i input{};
        Vec4i multiplier{};
        Vec4u waveOffset{};
    };
    const float* waves = &mTables.wave[0][0];
    const auto load = [&](uint32_t firstChannel) {
        Lanes lanes;
        lanes.firstChannel = firstChannel;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const EngineChannel& channel = mChannels[firstChannel + lane];
            lanes.history0[lane] = channel.feedback[0];
            lanes.history1[lane] = channel.feedback[1];
            lanes.input[lane] = channel.feedbackInput;
            // (h0 + h1) >> s for s = 2..8 as ((h0 + h1) x 2^(8 - s)) >> 8,
            // one shift for all lanes (exact: the product stays within 24
            // bits). Without feedback the factor 0 gives the modulation 0.
            const uint32_t shift = channel.feedbackShift;
            lanes.multiplier[lane] = shift != 0 ? 1 << (8 - shift) : 0;
            lanes.waveOffset[lane] = static_cast<uint32_t>(channel.operators[0]->wave - waves);
        }
        return lanes;
    };
    const auto step = [&](Lanes& lanes, uint32_t j) {
        lanes.history0 = lanes.history1;
        lanes.history1 = lanes.input;
        const Vec4i modulation = ((lanes.history0 + lanes.history1) * lanes.multiplier) >> 8;
        const Vec4u phase = Load4<Vec4u>(&mFirstPhase[j][lanes.firstChannel]);
        const Vec4u position = ((phase >> 10) << 1) + std::bit_cast<Vec4u>(modulation);
        const Vec4u index = (position & (WaveTables::kWaveLength - 1)) + lanes.waveOffset;
        const Vec4f gain = Load4<Vec4f>(&mFirstGain[j][lanes.firstChannel]);
        lanes.input = RoundHalfAway4(gain * Gather4(waves, index) * 32767.0f);
        for (uint32_t lane = 0; lane < 4; ++lane)
            mChannelBlock[lanes.firstChannel + lane].firstOutput[j] = lanes.input[lane];
    };
    const auto store = [&](const Lanes& lanes) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            EngineChannel& channel = mChannels[lanes.firstChannel + lane];
            if (((mActiveChannels >> channel.channelOffset) & 1) == 0)
                continue; // a silent channel's history moved on without it
            channel.feedback[0] = static_cast<int16_t>(lanes.history0[lane]);
            channel.feedback[1] = static_cast<int16_t>(lanes.history1[lane]);
            channel.feedbackInput = static_cast<int16_t>(lanes.input[lane]);
        }
    };

    const uint32_t count = end - start;
    if (groups == 3) {
        Lanes low = load(0);
        Lanes high = load(4);
        for (uint32_t j = 0; j < count; ++j) {
            step(low, j);
            step(high, j);
        }
        store(low);
        store(high);
    } else {
        Lanes lanes = load(groups == 1 ? 0 : 4);
        for (uint32_t j = 0; j < count; ++j)
            step(lanes, j);
        store(lanes);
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
#if defined(TARN_AVX_FORMS)
    if (mUseAvx)
        FirstOperatorGroupsAvx(block, wave, count);
    else
#endif
        FirstOperatorGroupsPlain(block, wave, count);
    // The history holds the newest three first-operator outputs.
    const int32_t* out = block.firstOutput.data();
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
// channel output brought back to the chip's scale and added to its sides.
template <class Registers>
template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases>
void FmEngine<Registers>::RenderChannelOperatorsOf(EngineChannel& channel, uint32_t start, uint32_t count)
{
    ChannelBlock& block = mChannelBlock[channel.channelOffset];
    const std::array<const float*, 4> waves = {nullptr, channel.operators[1]->wave, channel.operators[2]->wave,
                                               channel.operators[3]->wave};
    const ChannelMix mix{&mBlockLeft[start], &mBlockRight[start], Vec4i{} - (channel.toLeft ? 1 : 0),
                         Vec4i{} - (channel.toRight ? 1 : 0)};
#if defined(TARN_AVX_FORMS)
    if (mUseAvx) {
        OperatorGroupsAvx<kAlgorithm, kNoise, kStoredPhases>(block, waves, mix, count);
        return;
    }
#endif
    OperatorGroupsPlain<kAlgorithm, kNoise, kStoredPhases>(block, waves, mix, count);
}

template <class Registers>
void FmEngine<Registers>::RenderChannelOperators(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t count = end - start;
#define TARN_FM_ALGORITHM_CASE(a)                                                                                       \
    case a:                                                                                                            \
        if (channel.noise)                                                                                             \
            stored ? RenderChannelOperatorsOf<a, true, true>(channel, start, count)                                    \
                   : RenderChannelOperatorsOf<a, true, false>(channel, start, count);                                  \
        else                                                                                                           \
            stored ? RenderChannelOperatorsOf<a, false, true>(channel, start, count)                                   \
                   : RenderChannelOperatorsOf<a, false, false>(channel, start, count);                                 \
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
    if (capture)
        CaptureChannel(channel, start, end);
}

// Keeps a channel's outputs of the span for the captured-output reads.
template <class Registers>
void FmEngine<Registers>::CaptureChannel(EngineChannel& channel, uint32_t start, uint32_t end)
{
    const uint32_t c = channel.channelOffset;
    const int32_t* value = mChannelBlock[c].value.data();
    std::copy(value, value + (end - start), mCapturedBlock[c].begin() + start);
    mRegisters.StoreCapturedOutput(c, value[end - start - 1]);
}

template void FmEngine<OpzRegisters>::RenderFirstOperators(uint32_t, uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::RenderFirstOperatorAlone(EngineChannel&, uint32_t);
template void FmEngine<OpzRegisters>::RenderChannelOperators(EngineChannel&, uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::CaptureChannel(EngineChannel&, uint32_t, uint32_t);

} // namespace tarn::fm
