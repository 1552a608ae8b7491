#include "core/fm/FmEngine.h"

#if defined(TARN_AVX_FORMS)

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>

// Generate's work with the eight channels in the lanes of AVX2 registers:
// an algorithm position of every channel at once, its inputs picked by the
// channels' routing masks, and the envelope clock's tests eight operators at
// once. A block cut at every note of a chord renders this way, one sample at
// a time, on every chip. Each lane does what the plain loop does for its
// channel: the same wrapping integer sums, the same single-precision
// products in the same order.

namespace tarn::fm {
namespace {

// Register offset of the operator at each algorithm position (OP4, OP3, OP2, OP1).
constexpr uint32_t kPositionSlotOffset[4] = {0x00, 0x10, 0x08, 0x18};

TARN_AVX2_FORM inline __m256i Load8(const std::array<int32_t, 8>& lanes)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.data()));
}

// The same field of eight structures, `byteOffsets` from the first one's.
TARN_AVX2_FORM inline __m256i GatherField(const void* first, __m256i byteOffsets)
{
    return _mm256_i32gather_epi32(static_cast<const int*>(first), byteOffsets, 1);
}

TARN_AVX2_FORM inline __m256i ByteOffsets(uint32_t stride)
{
    const auto s = static_cast<int>(stride);
    return _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
}

// RoundHalfAway of each lane: add the float just below one half with the
// sign of x, then truncate.
TARN_AVX2_FORM inline __m256i RoundHalfAway8(__m256 x)
{
    const __m256i sign = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(static_cast<int>(0x80000000u)));
    const __m256 addend = _mm256_castsi256_ps(_mm256_or_si256(sign, _mm256_set1_epi32(0x3EFFFFFF)));
    return _mm256_cvttps_epi32(_mm256_add_ps(x, addend));
}

} // namespace

template <class Registers>
TARN_AVX2_FORM void FmEngine<Registers>::StepAndOutputChannelsAvx2(bool capture, int32_t& left, int32_t& right)
{
    const __m256i operatorOffsets = ByteOffsets(sizeof(EngineOperator));
    const uint32_t active = mActiveChannels;

    // The feedback histories move on by one output: the pair from the
    // newer entry on is the new history (stored at the end, with the
    // active channels' new first outputs).
    static_assert(offsetof(EngineChannel, feedbackInput) ==
                  offsetof(EngineChannel, feedback) + sizeof(EngineChannel::feedback));
    const __m256i history = GatherField(&mChannels[0].feedback[1], ByteOffsets(sizeof(EngineChannel)));
    __m256i feedbackInputs = _mm256_srli_epi32(history, 16);

    // Every operator steps its phase, sounding or not.
    __m256i phases[4];
    for (uint32_t k = 0; k < 4; ++k) {
        EngineOperator* ops = &mOperators[kPositionSlotOffset[k]];
        const __m256i phase = _mm256_add_epi32(GatherField(&ops->phase, operatorOffsets),
                                               GatherField(&ops->step, operatorOffsets));
        alignas(32) std::array<uint32_t, kChannels> stepped;
        _mm256_store_si256(reinterpret_cast<__m256i*>(stepped.data()), phase);
        for (uint32_t c = 0; c < kChannels; ++c)
            ops[c].phase = stepped[c];
        phases[k] = phase;
    }
    if (active != 0) {
        for (uint32_t stale = mSampleRoutingStale; stale != 0; stale &= stale - 1)
            StoreSampleRouting(mChannels[static_cast<uint32_t>(std::countr_zero(stale))]);
        mSampleRoutingStale = 0;
        const SampleRouting& routing = mSampleRouting;
        // Feedback: the two last first-operator outputs, summed and shifted.
        const __m256i olderPlusNewer = _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(history, 16), 16),
                                                        _mm256_srai_epi32(history, 16));
        const __m256i modulation = _mm256_and_si256(_mm256_srav_epi32(olderPlusNewer, Load8(routing.feedbackShift)),
                                                    Load8(routing.feedbackMask));
        // Without an active channel that hears AM the offsets are 0.
        const bool am = mAnyAmAudible;
        __m256i amOffset = _mm256_setzero_si256();
        if (am) {
            const auto* offsets = reinterpret_cast<const int*>(mAmOffsets.data());
            amOffset = _mm256_add_epi32(_mm256_i32gather_epi32(offsets, Load8(routing.amIndex[0]), 4),
                                        _mm256_i32gather_epi32(offsets, Load8(routing.amIndex[1]), 4));
        }

        // The gain table runs on in zeros past 4,095 by more than any AM offset:
        // no limit is needed before the look-up.
        const float* gainTable = mTables.gain;
        const float* waveTable = mTables.wave[0];
        const __m256i waveMask = _mm256_set1_epi32(static_cast<int>(WaveTables::kWaveLength - 1));
        const auto output = [&](uint32_t k, __m256i input) TARN_AVX2_FORM {
            const EngineOperator* ops = &mOperators[kPositionSlotOffset[k]];
            __m256i attenuation = GatherField(&ops->attenuation, operatorOffsets);
            if (am) {
                const __m256i amMask = GatherField(&ops->amMask, operatorOffsets);
                attenuation = _mm256_add_epi32(attenuation, _mm256_and_si256(amOffset, amMask));
            }
            const __m256i position =
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(phases[k], 10), 1), input);
            const __m256i index =
                _mm256_add_epi32(_mm256_and_si256(position, waveMask), GatherField(&ops->waveOffset, operatorOffsets));
            const __m256 gain = _mm256_i32gather_ps(gainTable, attenuation, 4);
            const __m256 wave = _mm256_i32gather_ps(waveTable, index, 4);
            return RoundHalfAway8(_mm256_mul_ps(_mm256_mul_ps(gain, wave), _mm256_set1_ps(32767.0f)));
        };
        const auto from = [&](uint32_t mask, __m256i out) TARN_AVX2_FORM {
            return _mm256_and_si256(out, Load8(routing.route[mask]));
        };

        const __m256i out0 = output(0, modulation);
        const __m256i out1 = output(1, from(0, out0));
        const __m256i out2 = output(2, _mm256_add_epi32(from(1, out0), from(2, out1)));
        __m256i out3 = output(3, _mm256_add_epi32(_mm256_add_epi32(from(3, out0), from(4, out1)), from(5, out2)));
        const EngineChannel& last = mChannels[kChannels - 1];
        if (last.noise && (active >> (kChannels - 1)) != 0)
            out3 = _mm256_insert_epi32(out3, NoiseOutput(last), kChannels - 1);
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(from(6, out0), from(7, out1)),
                                             _mm256_add_epi32(from(8, out2), from(9, out3)));
        // Back to the chip's scale, rounding symmetrically about zero:
        // (sum + 2) >> 2, and for a negative sum -((2 - sum) >> 2), which
        // equals (sum + 1) >> 2.
        const __m256i value = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(2)), _mm256_srai_epi32(sum, 31)), 2);

        const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i activeMask =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(active)), lane), lane);
        const __m256i heard = _mm256_and_si256(value, activeMask);
        const __m256i leftValues = _mm256_and_si256(heard, Load8(routing.toLeft));
        const __m256i rightValues = _mm256_and_si256(heard, Load8(routing.toRight));
        // Both sides' sums at once: left in the low lanes, right in the high ones.
        const __m256i halves = _mm256_hadd_epi32(_mm256_permute2x128_si256(leftValues, rightValues, 0x20),
                                                 _mm256_permute2x128_si256(leftValues, rightValues, 0x31));
        const __m256i quarters = _mm256_hadd_epi32(halves, halves);
        const __m256i sides = _mm256_hadd_epi32(quarters, quarters);
        left += _mm256_cvtsi256_si32(sides);
        right += _mm256_extract_epi32(sides, 4);

        if (capture) {
            alignas(32) std::array<int32_t, kChannels> values;
            _mm256_store_si256(reinterpret_cast<__m256i*>(values.data()), value);
            for (uint32_t bits = active; bits != 0; bits &= bits - 1) {
                const auto c = static_cast<uint32_t>(std::countr_zero(bits));
                mRegisters.StoreCapturedOutput(c, values[c]);
            }
        }
        feedbackInputs = _mm256_blendv_epi8(feedbackInputs, out0, activeMask);
    }

    alignas(32) std::array<uint32_t, kChannels> histories;
    alignas(32) std::array<uint32_t, kChannels> inputs;
    _mm256_store_si256(reinterpret_cast<__m256i*>(histories.data()), history);
    _mm256_store_si256(reinterpret_cast<__m256i*>(inputs.data()), feedbackInputs);
    for (uint32_t c = 0; c < kChannels; ++c) {
        std::memcpy(mChannels[c].feedback.data(), &histories[c], sizeof histories[c]);
        mChannels[c].feedbackInput = static_cast<int16_t>(inputs[c]);
    }
}

// An envelope clock changes an operator only where a state transition is
// due or the rate test of its state passes: eight operators are tested at
// once, and only those are clocked.
template <class Registers>
TARN_AVX2_FORM void FmEngine<Registers>::ClockEnvelopesAvx2(uint32_t clock)
{
    const __m256i operatorOffsets = ByteOffsets(sizeof(EngineOperator));
    const __m256i clockLanes = _mm256_set1_epi32(static_cast<int>(clock));
    const __m256i attenuationMask = _mm256_set1_epi32(EngineOperator::kAttenuationMask);
    const __m256i zero = _mm256_setzero_si256();
    static_assert(offsetof(EngineOperator, timing) + sizeof(EnvelopeTiming) + 2 <= sizeof(EngineOperator));
    static_assert(offsetof(EngineOperator, envelope) + 4 <= sizeof(EngineOperator));
    for (uint32_t group = 0; group < kOperators; group += kChannels) {
        EngineOperator* ops = &mOperators[group];
        const __m256i state = GatherField(&ops->envelopeState, operatorOffsets);
        const __m256i attenuation = _mm256_and_si256(GatherField(&ops->envelope, operatorOffsets), attenuationMask);
        const __m256i sustainLevel = GatherField(&ops->cache.sustainLevel, operatorOffsets);
        // The reject mask of each operator's state (16 bits of a 32-bit read;
        // the envelope word's read likewise takes two bytes past it).
        const __m256i rejectMask = _mm256_and_si256(
            GatherField(&ops->timing.rejectMask[0], _mm256_add_epi32(operatorOffsets, _mm256_add_epi32(state, state))),
            _mm256_set1_epi32(0xFFFF));
        const __m256i attackDone = _mm256_and_si256(_mm256_cmpeq_epi32(state, _mm256_set1_epi32(kEnvelopeAttack)),
                                                    _mm256_cmpeq_epi32(attenuation, zero));
        // Both at most 1,023: attenuation >= sustain level as a signed test.
        const __m256i decayDone =
            _mm256_and_si256(_mm256_cmpeq_epi32(state, _mm256_set1_epi32(kEnvelopeDecay)),
                             _mm256_cmpgt_epi32(_mm256_add_epi32(attenuation, _mm256_set1_epi32(1)), sustainLevel));
        const __m256i rateTest = _mm256_cmpeq_epi32(_mm256_and_si256(clockLanes, rejectMask), zero);
        const __m256i due = _mm256_or_si256(_mm256_or_si256(attackDone, decayDone), rateTest);
        for (auto bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(due))); bits != 0;
             bits &= bits - 1)
            ClockEnvelope(ops[std::countr_zero(bits)], clock);
    }
}

template void FmEngine<OpzRegisters>::StepAndOutputChannelsAvx2(bool, int32_t&, int32_t&);
template void FmEngine<OpzRegisters>::ClockEnvelopesAvx2(uint32_t);

} // namespace tarn::fm

#endif
