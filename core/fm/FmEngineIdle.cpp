#include <algorithm>

#include "core/fm/FmEngine.h"

// An idle chip: no channel is active, so every sample sums to 0, and no
// silent channel reads the LFOs. Rendering it sample by sample would only
// move state that no output shows yet: the clocks, the LFOs and the noise,
// the phases and feedback histories of the silent channels. Here that state
// is moved on by whole spans, to exactly where rendering would leave it, so
// that the chip sounds the same when a key or a write wakes it.

namespace tarn::fm {

template <class Registers>
bool FmEngine<Registers>::AllEnvelopesSettled() const
{
    return std::all_of(mOperators.begin(), mOperators.end(),
                       [](const EngineOperator& op) { return op.EnvelopeSettled(); });
}

// The counter skips every value whose low two bits are 3: three samples
// move it by four.
template <class Registers>
void FmEngine<Registers>::AdvanceEnvelopeCounter(uint32_t samples)
{
    mEnvelopeCounter += 4 * (samples / 3);
    for (uint32_t i = samples % 3; i > 0; --i) {
        ++mEnvelopeCounter;
        if ((mEnvelopeCounter & 3) == 3)
            ++mEnvelopeCounter;
    }
}

// A span of a block that BeginSpan found idle: as ClockSpan and RenderSpan
// would leave it, with every output 0.
template <class Registers>
void FmEngine<Registers>::AdvanceIdleSpan(uint32_t start, uint32_t end, bool capture)
{
    if (AllEnvelopesSettled()) {
        // No clock can step a settled envelope.
        AdvanceEnvelopeCounter(end - start);
        mSpanClockCount = 0;
    } else {
        ClockEnvelopeCounter(start, end);
    }
    OweLfoSamples(end - start);
    std::fill(mBlockLeft.begin() + start, mBlockLeft.begin() + end, 0);
    std::fill(mBlockRight.begin() + start, mBlockRight.begin() + end, 0);
    for (EngineChannel& channel : mChannels)
        AdvanceSilentChannel(channel, start, end, capture);
}

template <class Registers>
uint32_t FmEngine<Registers>::AdvanceWhileIdle(uint32_t n)
{
    // Only where the next sample would not prepare: a write may wake the chip.
    if (n == 0 || mModifiedChannels != 0 || mPrepareCountdown >= kPrepareInterval || !SpanIdle())
        return 0;
    if (!mIdleConfirmed) {
        // Fixed-frequency sub-steps are carried sample by sample.
        const bool fixedFrequency = std::any_of(mChannels.begin(), mChannels.end(),
                                                [](const EngineChannel& channel) { return channel.anyFixedFrequency; });
        if (fixedFrequency || !AllEnvelopesSettled())
            return 0;
        mIdleConfirmed = true;
    }
    const uint32_t count = std::min(n, kPrepareInterval - mPrepareCountdown);
    mPrepareCountdown += count;
    mSampleCounter = static_cast<uint8_t>(mSampleCounter + count);
    AdvanceEnvelopeCounter(count);
    OweLfoSamples(count);
    mIdleSamplesOwed += count;
    return count;
}

// Nothing the owed moves read changes while they are owed (a write, a key
// on or off, an LFO override settles first), so moving over all of them at
// once leaves what moving over each stretch did: the LFO counters and
// phases add their steps, the noise jumps, and a feedback history holds
// the last output.
template <class Registers>
void FmEngine<Registers>::SettleOwedSamples()
{
    if (mLfoSamplesOwed != 0) {
        mRegisters.ClockNoiseAndLfo(mLfoSamplesOwed, nullptr);
        mLfoSamplesOwed = 0;
    }
    SettleSilentChannels();
}

// Owed LFO and noise moves are made at the latest every prepare interval,
// so that none has to cover much time at once.
template <class Registers>
void FmEngine<Registers>::OweLfoSamples(uint32_t n)
{
    mLfoSamplesOwed += n;
    if (mLfoSamplesOwed >= kPrepareInterval) {
        mRegisters.ClockNoiseAndLfo(mLfoSamplesOwed, nullptr);
        mLfoSamplesOwed = 0;
    }
}

template <class Registers>
void FmEngine<Registers>::SettleSilentChannels()
{
    mIdleConfirmed = false;
    if (mIdleSamplesOwed != 0) {
        const uint32_t count = mIdleSamplesOwed;
        mIdleSamplesOwed = 0;
        mSpanClockCount = 0;
        // Without clocks, PM or fixed frequencies a silent channel's advance
        // reads no per-sample state, so it takes any count.
        for (EngineChannel& channel : mChannels)
            AdvanceSilentChannel(channel, 0, count, false);
    }
}

template bool FmEngine<OpzRegisters>::AllEnvelopesSettled() const;
template void FmEngine<OpzRegisters>::AdvanceEnvelopeCounter(uint32_t);
template void FmEngine<OpzRegisters>::AdvanceIdleSpan(uint32_t, uint32_t, bool);
template uint32_t FmEngine<OpzRegisters>::AdvanceWhileIdle(uint32_t);
template void FmEngine<OpzRegisters>::SettleOwedSamples();
template void FmEngine<OpzRegisters>::SettleSilentChannels();
template void FmEngine<OpzRegisters>::OweLfoSamples(uint32_t);

} // namespace tarn::fm
