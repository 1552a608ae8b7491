#include "core/fm/FmEngine.h"

#include <algorithm>

#include "core/fm/DacQuantize.h"
#include "core/fm/Vec4.h"

// Block rendering: the per-sample state every channel shares is computed
// first for the whole span of samples between preparations (for an idle
// chip only advanced, see FmEngineIdle.cpp); then the
// channels in three passes (FmEngineBlockControls.cpp,
// FmEngineBlockOperators.cpp), so that operators can work on four samples or
// four channels at once. The result is sample for sample that of Generate.

namespace tarn::fm {
namespace {

// The chip's sums of one side through the DAC, four at a time.
TARN_IN_EACH_FORM inline void QuantizeSide(const int32_t* sums, int32_t* out, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        Store4(out + i, DacQuantize4(Load4<Vec4i>(&sums[i])));
    for (; i < n; ++i)
        out[i] = DacQuantize(sums[i]);
}

void QuantizeSidePlain(const int32_t* sums, int32_t* out, uint32_t n)
{
    QuantizeSide(sums, out, n);
}

#if defined(TARN_AVX_FORMS)
TARN_AVX_FORM void QuantizeSideAvx(const int32_t* sums, int32_t* out, uint32_t n)
{
    QuantizeSide(sums, out, n);
}
#endif

void QuantizeSideForm(bool avx, const int32_t* sums, int32_t* out, uint32_t n)
{
#if defined(TARN_AVX_FORMS)
    if (avx) {
        QuantizeSideAvx(sums, out, n);
        return;
    }
#endif
    (void)avx;
    QuantizeSidePlain(sums, out, n);
}

} // namespace

// Steps 1-4 of each sample (counters, preparing, envelope counter, LFOs
// and noise) for samples start.. of a block, stopping before a sample that
// has to prepare again (unless it is the first). Returns the end.
// Steps 3 and 4 of each sample (envelope counter, LFOs and noise) for a
// span that renders.
template <class Registers>
void FmEngine<Registers>::ClockSpan(uint32_t start, uint32_t end)
{
    ClockEnvelopeCounter(start, end);
    if (mLfoOutputsUsed) {
        if (mLfoSamplesOwed != 0) {
            mRegisters.ClockNoiseAndLfo(mLfoSamplesOwed, nullptr);
            mLfoSamplesOwed = 0;
        }
        mRegisters.ClockNoiseAndLfo(end - start, &mBlockLfo[start]);
        if (mAnyAmAudible)
            ComputeBlockAmOffsets(start, end);
    } else {
        // No channel reads them: they move when something does.
        OweLfoSamples(end - start);
    }
    std::fill(mBlockLeft.begin() + start, mBlockLeft.begin() + end, 0);
    std::fill(mBlockRight.begin() + start, mBlockRight.begin() + end, 0);
}

// Steps 1 and 2 of each sample (sample counter, preparing) for samples
// start.. of a block, stopping before a sample that has to prepare again
// (unless it is the first). Returns the end.
template <class Registers>
uint32_t FmEngine<Registers>::BeginSpan(uint32_t start, uint32_t n)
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
    return end;
}

// Step 3 of each sample: the envelope counter, and the samples of the span
// at which it clocks the envelopes.
template <class Registers>
void FmEngine<Registers>::ClockEnvelopeCounter(uint32_t start, uint32_t end)
{
    // Each sample adds 1 and a value whose low bits are 3 is skipped, so
    // the counter reaches its next multiple of four (a clock) at the sample
    // that passes it, then every third sample; between clocks it only counts.
    const uint32_t n = end - start;
    const uint32_t low = mEnvelopeCounter & 3;
    uint32_t counter = (mEnvelopeCounter | 3) + 1; // the next multiple of four, wrapping as the steps would
    for (uint32_t i = start; i < end; ++i)
        mBlock[i].envelopeClock = kNoEnvelopeClock;
    mSpanClockCount = 0;
    uint32_t at = low >= 2 ? 0 : 2 - low;
    if (at >= n) {
        mEnvelopeCounter += n; // no clock, so no value skipped
        return;
    }
    for (; at < n; at += 3) {
        mBlock[start + at].envelopeClock = counter >> 2;
        mSpanClock[mSpanClockCount] = counter >> 2;
        mSpanClockAt[mSpanClockCount++] = static_cast<uint8_t>(at);
        counter += 4;
    }
    // The samples after the last clock (at most two) only count.
    mEnvelopeCounter = counter - 4 + (n - 1 - (at - 3));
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

// The clocks t with (t & mask) != 0 step none of the channel's envelopes.
// Every reject mask is 2^k - 1, so their intersection is the smallest one;
// a settled envelope never steps (all of them settled: kAllSettled). A
// state change due at the next clock makes that clock count, whatever the
// rates.
template <class Registers>
uint32_t FmEngine<Registers>::QuietClockMask(const EngineChannel& channel)
{
    uint32_t mask = kAllSettled;
    for (const EngineOperator* op : channel.operators) {
        if (op->TransitionDue())
            return 0;
        if (!op->EnvelopeSettled())
            mask &= op->timing.rejectMask[op->envelopeState];
    }
    return mask;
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

    // Without a clock in the span (an idle chip's advance) no envelope can
    // step, and the mask is not needed.
    uint32_t quiet = mSpanClockCount != 0 ? QuietClockMask(channel) : kAllSettled;
    for (uint32_t n = 0; n < mSpanClockCount && quiet != kAllSettled; ++n) {
        const uint32_t clock = mBlock[mSpanStart + mSpanClockAt[n]].envelopeClock;
        if ((clock & quiet) != 0)
            continue;
        for (EngineOperator* op : channel.operators)
            ClockEnvelope(*op, clock);
        quiet = QuietClockMask(channel);
    }

    if (channel.anyFixedFrequency) {
        // Fixed frequencies carry a sub-step from sample to sample.
        for (uint32_t i = start; i < end; ++i) {
            UpdateDynamicSteps(channel, mBlockLfo[i].pmPair);
            for (EngineOperator* op : channel.operators)
                op->phase += op->step;
        }
    } else {
        // PM steps hold until the PM pair moves: whole runs at once.
        uint32_t run = 0;
        for (uint32_t i = start; i < end && channel.anyPm; ++i) {
            if (mBlockLfo[i].pmPair != channel.stepsPmPair) {
                for (EngineOperator* op : channel.operators)
                    op->phase += op->step * run;
                run = 0;
                UpdateDynamicSteps(channel, mBlockLfo[i].pmPair);
            }
            ++run;
        }
        if (!channel.anyPm)
            run = count;
        for (EngineOperator* op : channel.operators)
            op->phase += op->step * run;
    }

    if (capture) {
        const int32_t captured = mRegisters.CapturedOutput(channel.channelOffset);
        std::fill(mCapturedBlock[channel.channelOffset].begin() + start,
                  mCapturedBlock[channel.channelOffset].begin() + end, captured);
    }
}

// One span of samples that need no preparing in between: pass 1 for every
// active channel (silent ones only advance), the first operators (pass 2 for
// groups of four channels with feedback), pass 3 for each channel that is
// heard or captured.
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
            AdvanceSilentOrOwe(channel, start, end, capture);
    }
    if (mFeedbackGroups != 0)
        RenderFirstOperators(mFeedbackGroups, start, end);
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
bool FmEngine<Registers>::GenerateBlock(uint32_t n, int32_t* left, int32_t* right)
{
    n = std::min(n, kMaxBlock);
    PayIdleSamples();
    const bool capture = mRegisters.ChannelCapture();
    if (n <= kSampleBySampleSpan) {
        // The passes' setup is made for many samples; a few (a block cut
        // at every note of a chord) cost less sample by sample.
        bool idle = true;
        for (uint32_t i = 0; i < n; ++i) {
            const FmSample sample = Generate();
            left[i] = sample.left;
            right[i] = sample.right;
            idle = idle && SpanIdle();
            if (capture) {
                for (uint32_t c = 0; c < kChannels; ++c)
                    mCapturedBlock[c][i] = mRegisters.CapturedOutput(c);
            }
        }
        return idle;
    }
    // Envelopes may step from here on.
    mIdleConfirmed = false;
    bool idle = true;
    uint32_t start = 0;
    while (start < n) {
        const uint32_t end = BeginSpan(start, n);
        if (SpanIdle()) {
            AdvanceIdleSpan(start, end, capture);
        } else {
            idle = false;
            ClockSpan(start, end);
            RenderSpan(start, end, capture);
        }
        start = end;
    }
    if (idle) {
        std::fill(left, left + n, 0);
        std::fill(right, right + n, 0);
        return true;
    }
    QuantizeSideForm(mUseAvx, mBlockLeft.data(), left, n);
    // Channels that all go to both sides (a centred voice) leave the same
    // sums on both: the right side is the left one.
    if (std::equal(mBlockLeft.begin(), mBlockLeft.begin() + n, mBlockRight.begin()))
        std::copy(left, left + n, right);
    else
        QuantizeSideForm(mUseAvx, mBlockRight.data(), right, n);
    return false;
}

// GenerateBlock and the members only it uses; the rest of the engine is
// instantiated with the class in FmEngine.cpp and the other block files.
template bool FmEngine<OpzRegisters>::GenerateBlock(uint32_t, int32_t*, int32_t*);
template uint32_t FmEngine<OpzRegisters>::BeginSpan(uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::ClockSpan(uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::ClockEnvelopeCounter(uint32_t, uint32_t);
template void FmEngine<OpzRegisters>::ComputeBlockAmOffsets(uint32_t, uint32_t);
template uint32_t FmEngine<OpzRegisters>::QuietClockMask(const EngineChannel&);
template void FmEngine<OpzRegisters>::RenderSpan(uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::AdvanceSilentChannel(EngineChannel&, uint32_t, uint32_t, bool);

} // namespace tarn::fm
