#include "core/fm/FmEngine.h"

#include <algorithm>

#include "core/fm/DacQuantize.h"
#include "core/fm/FmTables.h"

namespace tarn::fm {
namespace {

constexpr uint32_t kMaxAttenuation = 4095;
// Register offset of the operator at each algorithm position (OP4, OP3, OP2, OP1).
constexpr uint32_t kPositionSlotOffset[4] = {0x00, 0x10, 0x08, 0x18};
// An operator in reverb this far down is finished.
constexpr uint32_t kSilentAttenuation10 = 896;
// A release that reaches this attenuation continues at the reverb rate.
constexpr uint32_t kReverbThreshold = 192;

// Round half away from zero, exactly: x - trunc(x) is exact in float, and
// twice it truncates to -1, 0 or 1.
inline int32_t RoundHalfAway(float x)
{
    const int32_t whole = static_cast<int32_t>(x);
    return whole + static_cast<int32_t>((x - static_cast<float>(whole)) * 2.0f);
}

} // namespace

template <class Registers>
FmEngine<Registers>::FmEngine(FmInterface& host) : mHost(host), mTables(GetWaveTables())
{
    mHost.AttachEngine(this);
    for (uint32_t c = 0; c < kChannels; ++c) {
        EngineChannel& channel = mChannels[c];
        channel.channelOffset = c;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t offset = c + kPositionSlotOffset[k];
            EngineOperator& op = mOperators[offset];
            op.channelOffset = c;
            op.operatorOffset = offset;
            channel.operators[k] = &op;
        }
    }
    Reset();
}

template <class Registers>
void FmEngine<Registers>::Reset()
{
    mStatus = 0;
    mRegisters.Reset();
    Write(OpzRegisters::kModeRegister, 0);
    for (EngineChannel& channel : mChannels) {
        channel.feedback = {0, 0};
        channel.feedbackInput = 0;
    }
    for (EngineOperator& op : mOperators) {
        op.phase = 0;
        op.envelope = EngineOperator::kAttenuationMask;
        op.envelopeState = kEnvelopeRelease;
        op.keyState = 0;
        op.keyOnRequest = 0;
        op.wave = mTables.wave[0];
        UpdateAttenuation(op);
    }
    // Every cache is rebuilt from the cleared registers before the next sample.
    mModifiedChannels = 0xFF;
}

template <class Registers>
void FmEngine<Registers>::Write(uint32_t index, uint8_t data)
{
    if (index == OpzRegisters::kModeRegister)
        mHost.ModeWrite(data);
    else
        mRegisters.Write(index, data);
    mModifiedChannels = 0xFF;
}

template <class Registers>
void FmEngine<Registers>::KeyOnOff(uint32_t channel, uint32_t mask)
{
    if (channel >= kChannels)
        return;
    if (mask != 0)
        mRegisters.RestartLfosOnKeyOn();
    EngineChannel& target = mChannels[channel];
    for (uint32_t k = 0; k < 4; ++k) {
        EngineOperator& op = *target.operators[k];
        op.keyOnRequest = static_cast<uint8_t>((op.keyOnRequest & ~1u) | ((mask >> k) & 1));
    }
    // A key off takes effect before the next sample, not at the next prepare.
    if (mask == 0)
        PrepareChannel(target);
    mModifiedChannels = 0xFF;
}

template <class Registers>
void FmEngine<Registers>::EngineTimerExpired(uint32_t timer)
{
    // Timers are never started (the host's SetTimer does nothing); a stray
    // expiry only stops the timer.
    mTimerRunning[timer & 1] = false;
}

template <class Registers>
void FmEngine<Registers>::EngineCheckInterrupts()
{
    mInterruptState = static_cast<uint8_t>(mStatus & mInterruptMask);
    mHost.UpdateInterruptLine(mInterruptState != 0);
}

template <class Registers>
void FmEngine<Registers>::EngineModeWrite(uint8_t data)
{
    mRegisters.Write(OpzRegisters::kModeRegister, data);
    mStatus = static_cast<uint8_t>(mStatus & ~(((data >> 4) & 3) | 0x80));
    EngineCheckInterrupts();
}

template <class Registers>
bool FmEngine<Registers>::PrepareChannel(EngineChannel& channel)
{
    bool active = false;
    for (EngineOperator* op : channel.operators)
        active = PrepareOperator(*op) || active;
    return active;
}

template <class Registers>
bool FmEngine<Registers>::PrepareOperator(EngineOperator& op)
{
    mRegisters.CacheOperatorData(op.channelOffset, op.operatorOffset, op.cache);
    op.wave = mTables.wave[op.cache.waveform];

    const uint8_t key = op.keyOnRequest != 0 ? 1 : 0;
    if (key != op.keyState) {
        op.keyState = key;
        if (key != 0) {
            op.envelopeState = kEnvelopeAttack;
            op.phase = 0;
            if (op.cache.rates[kEnvelopeAttack] >= 62)
                op.envelope = 0;
        } else if (op.envelopeState != kEnvelopeRelease && op.envelopeState != kEnvelopeReverb) {
            op.envelopeState = kEnvelopeRelease;
        }
    }
    op.keyOnRequest = static_cast<uint8_t>(op.keyOnRequest & ~4u);
    UpdateAttenuation(op);
    return !(op.envelopeState == kEnvelopeReverb &&
             (op.Attenuation10() >> op.cache.envelopeShift) >= kSilentAttenuation10);
}

template <class Registers>
void FmEngine<Registers>::UpdateAttenuation(EngineOperator& op) const
{
    const uint32_t fine = (static_cast<uint32_t>(op.Attenuation10()) << 2) | (op.envelope >> 10);
    op.attenuation = std::min((fine >> op.cache.envelopeShift) + op.cache.totalLevel * 4, kMaxAttenuation);
}

template <class Registers>
void FmEngine<Registers>::ClockEnvelope(EngineOperator& op, uint32_t clock)
{
    const uint32_t attenuation = op.Attenuation10();
    if (op.envelopeState == kEnvelopeAttack && attenuation == 0)
        op.envelopeState = kEnvelopeDecay;
    if (op.envelopeState == kEnvelopeDecay && attenuation >= op.cache.sustainLevel)
        op.envelopeState = kEnvelopeSustain;

    const uint32_t rate = op.cache.rates[op.envelopeState];
    const bool attack = op.envelopeState == kEnvelopeAttack;
    // Outside attack the middle rates step more often by smaller amounts,
    // which smooths the decay staircase.
    uint32_t tableRate = rate;
    uint32_t stepScale = 2;
    if (!attack && rate >= 8 && rate <= 47) {
        tableRate = (rate & 3) != 0 ? rate + 8 : rate + 4;
        stepScale = (rate & 3) != 0 ? 0 : 1;
    }
    const uint32_t rateShift = tableRate >> 2;
    const uint32_t shifted = clock << rateShift;
    if ((shifted & 0x7FF) != 0)
        return;
    const uint32_t increment = EG_TABLE[tableRate][(shifted >> std::max(rateShift, 11u)) & 7];

    if (attack) {
        if (rate < 62)
            op.envelope = static_cast<uint16_t>((attenuation + ((~attenuation * increment) >> 4)) & 0xFFFF);
    } else {
        const uint32_t fraction = op.envelope >> 10;
        const uint32_t fine = std::min(fraction + (increment << stepScale) + 4 * attenuation, kMaxAttenuation);
        op.envelope = static_cast<uint16_t>((fine >> 2) | ((fine & 3) << 10));
        if (op.envelopeState == kEnvelopeRelease && (fine >> 2) >= kReverbThreshold)
            op.envelopeState = kEnvelopeReverb;
    }
    UpdateAttenuation(op);
}

template <class Registers>
int32_t FmEngine<Registers>::OperatorOutput(const EngineOperator& op, uint32_t phaseInput, uint32_t amOffset) const
{
    // Attenuations of 3,328 and more have a gain of exactly 0, which also
    // covers operators whose envelope is below the cut-off.
    uint32_t attenuation = op.attenuation;
    if (op.cache.amEnabled)
        attenuation = std::min(attenuation + amOffset, kMaxAttenuation);
    const uint32_t index = (((op.phase >> 10) << 1) + phaseInput) & (WaveTables::kWaveLength - 1);
    return RoundHalfAway(mTables.gain[attenuation] * op.wave[index] * 32767.0f);
}

template <class Registers>
int32_t FmEngine<Registers>::NoiseOutput(const EngineChannel& channel, uint32_t noiseAmOffset) const
{
    const EngineOperator& op = *channel.operators[3];
    uint32_t level = (op.Attenuation10() >> op.cache.envelopeShift) + op.cache.totalLevel;
    if (op.cache.amEnabled)
        level += noiseAmOffset;
    const int32_t amplitude = static_cast<int32_t>((std::min(level, 1023u) ^ 1023u) * 8);
    return mRegisters.NoiseState() != 0 ? -amplitude : amplitude;
}

template <class Registers>
void FmEngine<Registers>::OutputChannel(EngineChannel& channel, int32_t& left, int32_t& right)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t feedback = mRegisters.Feedback(c);
    const int32_t modulation = feedback != 0 ? (channel.feedback[0] + channel.feedback[1]) >> (9 - feedback) : 0;
    const uint32_t amOffset = mRegisters.LfoAmOffset(c);

    const int32_t out1 = OperatorOutput(*channel.operators[0], static_cast<uint32_t>(modulation), amOffset);
    channel.feedbackInput = static_cast<int16_t>(out1);

    const bool toLeft = mRegisters.LeftEnabled(c);
    const bool toRight = mRegisters.RightEnabled(c);
    const bool capture = mRegisters.ChannelCapture();
    if (!toLeft && !toRight && !capture)
        return;

    const uint32_t word = ALG_TABLE[mRegisters.Algorithm(c)];
    int32_t slot[8] = {0, out1, 0, 0, 0, 0, 0, 0};
    const int32_t out2 = OperatorOutput(*channel.operators[1], static_cast<uint32_t>(slot[word & 1]), amOffset);
    slot[2] = out2;
    slot[5] = out1 + out2;
    const int32_t out3 =
        OperatorOutput(*channel.operators[2], static_cast<uint32_t>(slot[(word >> 1) & 7]), amOffset);
    slot[3] = out3;
    slot[6] = out1 + out3;
    slot[7] = out2 + out3;
    const int32_t out4 =
        (c == 7 && mRegisters.NoiseEnabled())
            ? NoiseOutput(channel, mRegisters.NoiseAmOffset(c))
            : OperatorOutput(*channel.operators[3], static_cast<uint32_t>(slot[(word >> 4) & 7]), amOffset);

    int32_t sum = out4;
    if ((word & 0x080) != 0)
        sum += out1;
    if ((word & 0x100) != 0)
        sum += out2;
    if ((word & 0x200) != 0)
        sum += out3;
    // Back to the chip's scale, rounding symmetrically about zero.
    int32_t value = sum >= 0 ? (sum + 2) >> 2 : -((2 - sum) >> 2);
    value = std::clamp(value, -32768, 32767);

    if (capture)
        mRegisters.StoreCapturedOutput(c, value);
    if (toLeft)
        left += value;
    if (toRight)
        right += value;
}

template <class Registers>
FmSample FmEngine<Registers>::Generate()
{
    ++mSampleCounter;
    if (mModifiedChannels != 0 || mPrepareCountdown++ >= kPrepareInterval) {
        uint32_t active = 0;
        for (EngineChannel& channel : mChannels) {
            if (PrepareChannel(channel))
                active |= 1u << channel.channelOffset;
        }
        mActiveChannels = active;
        mModifiedChannels = 0;
        mPrepareCountdown = 0;
    }

    // The envelope counter skips every value whose low bits are 3, so the
    // envelopes (clocked when they are 0) run every third sample.
    ++mEnvelopeCounter;
    if ((mEnvelopeCounter & 3) == 3)
        ++mEnvelopeCounter;
    const bool clockEnvelopes = (mEnvelopeCounter & 3) == 0;
    const uint32_t envelopeClock = mEnvelopeCounter >> 2;

    const int32_t pmPair = mRegisters.ClockNoiseAndLfo();

    int32_t left = 0;
    int32_t right = 0;
    for (EngineChannel& channel : mChannels) {
        channel.feedback[0] = channel.feedback[1];
        channel.feedback[1] = channel.feedbackInput;
        for (EngineOperator* op : channel.operators) {
            if (clockEnvelopes)
                ClockEnvelope(*op, envelopeClock);
            uint32_t step = op->cache.phaseStep;
            if (step == OperatorCache::kDynamicPhaseStep)
                step = mRegisters.ComputePhaseStep(op->channelOffset, op->operatorOffset, op->cache, pmPair);
            op->phase += step;
        }
        if ((mActiveChannels >> channel.channelOffset) & 1)
            OutputChannel(channel, left, right);
    }
    return {DacQuantize(left), DacQuantize(right)};
}

template class FmEngine<OpzRegisters>;

} // namespace tarn::fm
