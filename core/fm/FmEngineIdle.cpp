#include <algorithm>
#include <bit>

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

// An operator in release or reverb at full attenuation (where a reset leaves
// every one) keeps that attenuation at each step and only moves its
// fraction, and its state to reverb, until it settles; those steps read
// nothing but the clock, so an idle chip can skip over it and make them
// afterwards (StepFloorEnvelopes).
template <class Registers>
bool FmEngine<Registers>::EnvelopeAtFloor(const EngineOperator& op)
{
    return !op.EnvelopeSettled() && op.Attenuation10() == EngineOperator::kAttenuationMask &&
           (op.envelopeState == kEnvelopeRelease || op.envelopeState == kEnvelopeReverb);
}

// The steps ClockEnvelope makes on the operators of the set at the clocks
// the envelope counter passed from before to after; those it settles leave
// the set. The clock is the counter's upper 30 bits, wrapping with it.
template <class Registers>
void FmEngine<Registers>::StepFloorEnvelopes(uint32_t before, uint32_t after)
{
    constexpr uint32_t kClockMask = 0x3FFFFFFF;
    const uint32_t first = (before >> 2) + 1;
    const uint32_t count = ((after >> 2) - (before >> 2)) & kClockMask;
    // Most spans hold no clock that passes the lowest rate test among them
    // (a stuck slow reverb stays in the set for ever).
    if (((0u - first) & mFloorQuietMask) >= count)
        return;
    uint32_t quiet = kAllSettled;
    for (uint32_t pending = mFloorEnvelopes; pending != 0; pending &= pending - 1) {
        const auto index = static_cast<uint32_t>(std::countr_zero(pending));
        EngineOperator& op = mOperators[index];
        // No transition is due in release or reverb: only the rate test counts.
        for (uint32_t at = 0; EnvelopeAtFloor(op); ++at) {
            at += (0u - (first + at)) & op.timing.rejectMask[op.envelopeState];
            if (at >= count)
                break;
            StepEnvelope(op, (first + at) & kClockMask);
        }
        if (op.EnvelopeSettled())
            mFloorEnvelopes &= ~(1u << index);
        else
            quiet &= op.timing.rejectMask[op.envelopeState];
    }
    mFloorQuietMask = quiet;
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
        AdvanceSilentOrOwe(channel, start, end, capture);
}

// A silent channel whose envelopes have settled and whose steps hold (no
// PM, no fixed frequency) only moves its phases by whole steps and keeps
// its feedback history: those moves can wait (its captured output holds).
template <class Registers>
bool FmEngine<Registers>::ChannelSettled(const EngineChannel& channel)
{
    if (channel.anyPm || channel.anyFixedFrequency)
        return false;
    for (const EngineOperator* op : channel.operators) {
        if (!op->EnvelopeSettled())
            return false;
    }
    return true;
}

template <class Registers>
void FmEngine<Registers>::AdvanceSilentOrOwe(EngineChannel& channel, uint32_t start, uint32_t end, bool capture)
{
    const uint32_t c = channel.channelOffset;
    if (!ChannelSettled(channel)) {
        SettleChannel(channel);
        AdvanceSilentChannel(channel, start, end, capture);
        return;
    }
    OweChannelSamples(channel, end - start);
    if (capture) {
        std::fill(mCapturedBlock[c].begin() + start, mCapturedBlock[c].begin() + end,
                  mRegisters.CapturedOutput(c));
    }
}

// What AdvanceSilentChannel does to a settled channel over the owed samples.
template <class Registers>
void FmEngine<Registers>::SettleChannel(EngineChannel& channel)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t count = mChannelSamplesOwed[c];
    if (count == 0)
        return;
    mChannelSamplesOwed[c] = 0;
    mChannelsOwing &= ~(1u << c);
    channel.feedback[0] = count >= 2 ? channel.feedbackInput : channel.feedback[1];
    channel.feedback[1] = channel.feedbackInput;
    for (EngineOperator* op : channel.operators)
        op->phase += op->step * count;
}

template <class Registers>
void FmEngine<Registers>::PayCountedIdleSamples()
{
    const uint32_t owed = mIdleSamplesOwed;
    mIdleSamplesOwed = 0;
    mIdleRoom = 0;
    if (owed != 0)
        MakeIdleSamples(owed);
}

template <class Registers>
uint32_t FmEngine<Registers>::AdvanceIdleSpanFromHere(uint32_t n)
{
    PayIdleSamples();
    // Only where the next sample would not prepare: a write may wake the chip.
    if (n == 0 || mModifiedChannels != 0 || mPrepareCountdown >= kPrepareInterval || !SpanIdle())
        return 0;
    if (!mIdleConfirmed) {
        // Fixed-frequency sub-steps are carried sample by sample.
        const bool fixedFrequency = std::any_of(mChannels.begin(), mChannels.end(),
                                                [](const EngineChannel& channel) { return channel.anyFixedFrequency; });
        if (fixedFrequency)
            return 0;
        uint32_t floor = 0;
        for (uint32_t o = 0; o < kOperators; ++o) {
            if (EnvelopeAtFloor(mOperators[o]))
                floor |= 1u << o;
            else if (!mOperators[o].EnvelopeSettled())
                return 0;
        }
        mFloorEnvelopes = floor;
        mFloorQuietMask = 0; // the first span with a clock finds it
        mIdleConfirmed = true;
    }
    const uint32_t count = std::min(n, kPrepareInterval - mPrepareCountdown);
    MakeIdleSamples(count);
    mIdleRoom = kPrepareInterval - mPrepareCountdown;
    return count;
}

// What rendering count idle samples would move, counted as owed where the
// moves can wait.
template <class Registers>
void FmEngine<Registers>::MakeIdleSamples(uint32_t count)
{
    mPrepareCountdown += count;
    mSampleCounter = static_cast<uint8_t>(mSampleCounter + count);
    const uint32_t before = mEnvelopeCounter;
    AdvanceEnvelopeCounter(count);
    if (mFloorEnvelopes != 0)
        StepFloorEnvelopes(before, mEnvelopeCounter);
    OweLfoSamples(count);
    // Every channel moves only its phases here (no PM without LFO outputs in
    // use; the floor envelopes were stepped above).
    for (uint32_t c = 0; c < kChannels; ++c)
        mChannelSamplesOwed[c] += count;
    mChannelsOwing = 0xFF;
}

// Nothing the owed moves read changes while they are owed (a write, a key
// on or off, an LFO override settles first), so moving over all of them at
// once leaves what moving over each stretch did: the LFO counters and
// phases add their steps, the noise jumps, and a feedback history holds
// the last output.
template <class Registers>
void FmEngine<Registers>::SettleOwedSamples()
{
    PayIdleSamples();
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
        // An idle chip owes its channels at most this much between two of
        // these: a count never wraps.
        for (uint32_t owing = mChannelsOwing; owing != 0; owing &= owing - 1) {
            const auto c = static_cast<uint32_t>(std::countr_zero(owing));
            if (mChannelSamplesOwed[c] >= kLongOwed)
                SettleChannel(mChannels[c]);
        }
    }
}

template <class Registers>
void FmEngine<Registers>::SettleSilentChannels()
{
    mIdleConfirmed = false;
    for (uint32_t owing = mChannelsOwing; owing != 0; owing &= owing - 1)
        SettleChannel(mChannels[static_cast<uint32_t>(std::countr_zero(owing))]);
}

template bool FmEngine<OpzRegisters>::AllEnvelopesSettled() const;
template void FmEngine<OpzRegisters>::AdvanceEnvelopeCounter(uint32_t);
template void FmEngine<OpzRegisters>::AdvanceIdleSpan(uint32_t, uint32_t, bool);
template uint32_t FmEngine<OpzRegisters>::AdvanceIdleSpanFromHere(uint32_t);
template void FmEngine<OpzRegisters>::PayCountedIdleSamples();
template void FmEngine<OpzRegisters>::MakeIdleSamples(uint32_t);
template void FmEngine<OpzRegisters>::SettleOwedSamples();
template void FmEngine<OpzRegisters>::SettleSilentChannels();
template void FmEngine<OpzRegisters>::OweLfoSamples(uint32_t);
template bool FmEngine<OpzRegisters>::ChannelSettled(const EngineChannel&);
template void FmEngine<OpzRegisters>::AdvanceSilentOrOwe(EngineChannel&, uint32_t, uint32_t, bool);
template void FmEngine<OpzRegisters>::SettleChannel(EngineChannel&);
template bool FmEngine<OpzRegisters>::EnvelopeAtFloor(const EngineOperator&);
template void FmEngine<OpzRegisters>::StepFloorEnvelopes(uint32_t, uint32_t);

} // namespace tarn::fm
