#include "core/fm/FmEngine.h"

#include <algorithm>
#include <bit>

#include "core/fm/DacQuantize.h"
#include "core/fm/FmTables.h"
#include "core/fm/RoundHalfAway.h"

namespace tarn::fm {
namespace {

constexpr uint32_t kMaxAttenuation = EngineOperator::kMaxAttenuation;
// Register offset of the operator at each algorithm position (OP4, OP3, OP2, OP1).
constexpr uint32_t kPositionSlotOffset[4] = {0x00, 0x10, 0x08, 0x18};
// An operator in reverb this far down is finished.
constexpr uint32_t kSilentAttenuation10 = 896;
// A release that reaches this attenuation continues at the reverb rate.
constexpr uint32_t kReverbThreshold = 192;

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
    // The clocks start where a new engine's do, so that a reset chip renders
    // exactly what a new one given the same writes renders.
    mEnvelopeCounter = 0;
    mSampleCounter = 0;
    mPrepareCountdown = 0;
    mLfoSamplesOwed = 0; // everything they would move starts again
    mChannelSamplesOwed = {};
    mChannelsOwing = 0;
    mIdleSamplesOwed = 0;
    mIdleRoom = 0;
    mTimerRunning = {};
    mInterruptState = 0;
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
        op.waveOffset = 0;
        UpdateAttenuation(op);
    }
    // Every cache is rebuilt from the cleared registers before the next sample.
    mModifiedChannels = 0xFF;
    mRecacheOperators = ~0u;
    mRepitchOperators = 0;
}

template <class Registers>
void FmEngine<Registers>::Write(uint32_t index, uint8_t data)
{
    if (index == OpzRegisters::kModeRegister || index >= OpzRegisters::kRegisterCount) {
        SettleIdleSamples();
        if (index == OpzRegisters::kModeRegister)
            mHost.ModeWrite(data);
        mModifiedChannels |= kPrepareDue;
        return;
    }
    const uint32_t stored = Registers::StoredIndex(index, data);
    const uint8_t before = mRegisters.Byte(stored);
    // A byte written again unchanged to a chip where no channel sounds
    // changes nothing: preparing it would find every channel as silent as
    // before, and the key on that makes one sound prepares it anyway.
    if (before == data && mActiveChannels == 0)
        return;
    SettleIdleSamples();
    mRegisters.Store(stored, data);
    const uint32_t fed = ChannelsFed(stored, before, data);
    mModifiedChannels |= kPrepareDue | fed;
    if (fed == 0)
        return;
    // The key code and fraction feed only the parts of the channel's
    // operator caches that follow the pitch (the fraction's register also
    // holds the left output, a channel field). An operator register feeds
    // its own operator's cache, the total level only its level, which is
    // taken at once (nothing reads it before the channel is prepared again).
    // The others feed the caches of every operator of the channels they feed.
    if (stored >= 0x28 && stored < 0x38 && (stored < 0x30 || ((before ^ data) & 1) == 0))
        mRepitchOperators |= fed * kChannelOperators;
    else if (stored >= 0x60 && stored < 0x80)
        mOperators[stored & 0x1F].cache.totalLevel = mRegisters.TotalLevel(stored & 0x1F);
    else if (stored >= 0x40 && stored < 0x140)
        mRecacheOperators |= 1u << (stored & 0x1F);
    else
        mRecacheOperators |= fed * kChannelOperators;
}

// The channels whose prepared state a stored register feeds, for a change
// of its byte from `before` to `after`. Channel registers 0x20..0x3F and
// 0x180..0x187 (PM and AM sensitivities of LFO 2) belong to channel
// index & 7; operator registers 0x40..0x13F (with the extended 0x100..0x13F)
// to the operator at offset index & 0x1F, which is in channel index & 7. The
// LFOs' rates, waveforms and AM depths are read sample by sample and feed no
// channel; a PM depth feeds every channel only by whether it is 0. The rest
// (noise, test) reaches every channel. A byte written again unchanged feeds
// nothing.
//
// Rebuilding a channel whose registers did not change gives what it had, so
// rebuilding only these renders what rebuilding every channel renders. A
// write still counts as a write, though (kPrepareDue): the next sample
// prepares, and there each channel counts again as active or not, as it
// always did after a write.
template <class Registers>
uint32_t FmEngine<Registers>::ChannelsFed(uint32_t stored, uint8_t before, uint8_t after)
{
    if (before == after)
        return 0;
    if ((stored >= 0x20 && stored < 0x140) || (stored >= 0x180 && stored < 0x188))
        return 1u << (stored & 7);
    switch (stored) {
    case 0x16: // LFO 2 rate
    case 0x17: // LFO 2 AM depth
    case 0x18: // LFO 1 rate
    case 0x19: // LFO 1 AM depth
    case 0x1B: // LFO waveforms, key-on restarts, output lines
        return 0;
    case Registers::kLfo2PmDepth:
    case Registers::kLfo1PmDepth:
        return ((before & 0x7F) != 0) != ((after & 0x7F) != 0) ? 0xFFu : 0u;
    default:
        return 0xFFu;
    }
}

template <class Registers>
void FmEngine<Registers>::KeyOnOff(uint32_t channel, uint32_t mask)
{
    if (channel >= kChannels)
        return;
    SettleIdleSamples();
    if (mask != 0)
        mRegisters.RestartLfosOnKeyOn();
    EngineChannel& target = mChannels[channel];
    for (uint32_t k = 0; k < 4; ++k) {
        EngineOperator& op = *target.operators[k];
        op.keyOnRequest = static_cast<uint8_t>((op.keyOnRequest & ~1u) | ((mask >> k) & 1));
    }
    // A key off takes effect at once, so that a key on before the next
    // sample starts a new note; the channel is rebuilt before that sample.
    if (mask == 0) {
        for (EngineOperator* op : target.operators)
            ClockKeyState(*op);
    }
    mModifiedChannels |= 1u << channel;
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

// Every channel counts again as active or not; the ones marked modified (all
// of them when the countdown ran out) are rebuilt from the registers.
template <class Registers>
void FmEngine<Registers>::PrepareAll()
{
    const uint32_t rebuild = mPrepareCountdown >= kPrepareInterval ? 0xFFu : mModifiedChannels & 0xFFu;
    uint32_t active = 0;
    uint32_t dynamicSteps = 0;
    bool anyAmAudible = false;
    bool lfoOutputsUsed = false;
    for (EngineChannel& channel : mChannels) {
        const bool channelActive =
            (rebuild >> channel.channelOffset) & 1 ? PrepareChannel(channel) : ChannelSounding(channel);
        if (channelActive)
            active |= 1u << channel.channelOffset;
        if (channel.anyPm || channel.anyFixedFrequency)
            dynamicSteps |= 1u << channel.channelOffset;
        anyAmAudible = anyAmAudible || (channelActive && channel.amAudible);
        // PM steps move silent channels' phases too; AM and noise are heard
        // only from active channels.
        lfoOutputsUsed = lfoOutputsUsed || channel.anyPm || (channelActive && (channel.amAudible || channel.noise));
    }
    mActiveChannels = active;
    mDynamicStepChannels = dynamicSteps;
    mAnyAmAudible = anyAmAudible;
    mLfoOutputsUsed = lfoOutputsUsed;
    mModifiedChannels = 0;
    mRecacheOperators &= ~(rebuild * kChannelOperators);
    mRepitchOperators &= ~(rebuild * kChannelOperators);
    mPrepareCountdown = 0;
}

// The channel's fields follow its channel registers, the chip registers and
// its operators' caches but for their pitch parts: every write to those marks
// an operator of the channel for a rebuild of its cache, so without such a
// mark (a new key code or fraction, a key, the periodic preparation) they
// stand as they are.
template <class Registers>
bool FmEngine<Registers>::PrepareChannel(EngineChannel& channel)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t recache = mRecacheOperators >> c;
    const uint32_t repitch = mRepitchOperators >> c;
    const bool channelWritten = (recache & kChannelOperators) != 0;
    if (channelWritten) {
        const uint32_t feedback = mRegisters.Feedback(c);
        channel.algorithm = mRegisters.Algorithm(c);
        channel.algorithmWord = ALG_TABLE[channel.algorithm];
        channel.feedbackShift = feedback != 0 ? 9 - feedback : 0;
        channel.toLeft = mRegisters.LeftEnabled(c);
        channel.toRight = mRegisters.RightEnabled(c);
        channel.noise = c == kChannels - 1 && mRegisters.NoiseEnabled();
        channel.amSensitivity = {static_cast<uint8_t>(mRegisters.Byte(0x38 + c) & 3),
                                 static_cast<uint8_t>(mRegisters.Byte(0x180 + c) & 3)};
        mSampleRoutingStale |= 1u << c;
        channel.pitchTwins = 0;
        for (uint32_t k = 1; k < 4; ++k) {
            if (mRegisters.SamePitchInputs(channel.operators[k]->operatorOffset,
                                           channel.operators[k - 1]->operatorOffset))
                channel.pitchTwins |= 1u << k;
        }
    }
    channel.stepsPmPair = -1;
    const ChannelPitch pitch = ((recache | repitch) & kChannelOperators) != 0 ? mRegisters.PitchOf(c) : ChannelPitch{};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t slot = kPositionSlotOffset[k];
        const bool recacheOperator = ((recache >> slot) & 1) != 0;
        const bool repitchOperator = ((repitch >> slot) & 1) != 0;
        EngineOperator& op = *channel.operators[k];
        // A new key code reaches all four operators; one with the pitch
        // inputs of the operator before it (just rebuilt) takes its results.
        if (repitchOperator && !recacheOperator && ((channel.pitchTwins >> k) & 1) != 0) {
            CopyOperatorPitch(*channel.operators[k - 1], op);
            PrepareOperator(op, kKeep, pitch);
        } else {
            PrepareOperator(op, recacheOperator ? kRecache : (repitchOperator ? kRepitch : kKeep), pitch);
        }
    }
    if (channelWritten) {
        channel.anyAm = false;
        channel.anyFixedFrequency = false;
        channel.anyPm = false;
        for (const EngineOperator* op : channel.operators) {
            channel.anyAm = channel.anyAm || op->cache.amEnabled;
            channel.anyFixedFrequency = channel.anyFixedFrequency || op->cache.fixedFrequency;
            channel.anyPm = channel.anyPm || op->cache.pmDynamic;
        }
        channel.amAudible = channel.anyAm && (channel.amSensitivity[0] != 0 || channel.amSensitivity[1] != 0);
    }
    return ChannelSounding(channel);
}

namespace {

// The routing masks of each algorithm, bit j for mask j of SampleRouting:
// inputs 1<-0, 2<-0, 2<-1, 3<-0, 3<-1, 3<-2, then carriers 0..3.
constexpr uint16_t kSampleRoute[8] = {
    0b1000'100101, // OP4 -> OP3 -> OP2 -> OP1
    0b1000'100110, // (OP4 + OP3) -> OP2 -> OP1
    0b1000'101100, // OP3 -> OP2; (OP4 + OP2) -> OP1
    0b1000'110001, // OP4 -> OP3; (OP3 + OP2) -> OP1
    0b1010'100001, // OP4 -> OP3; OP2 -> OP1; carriers OP3, OP1
    0b1110'001011, // OP4 -> OP3, OP2, OP1; carriers OP3, OP2, OP1
    0b1110'000001, // OP4 -> OP3; carriers OP3, OP2, OP1
    0b1111'000000, // four carriers
};

} // namespace

template <class Registers>
void FmEngine<Registers>::StoreSampleRouting(const EngineChannel& channel)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t route = kSampleRoute[channel.algorithm];
    for (uint32_t j = 0; j < kRouteMasks; ++j)
        mSampleRouting.route[j][c] = ((route >> j) & 1) != 0 ? -1 : 0;
    mSampleRouting.toLeft[c] = channel.toLeft ? -1 : 0;
    mSampleRouting.toRight[c] = channel.toRight ? -1 : 0;
    mSampleRouting.feedbackShift[c] = static_cast<int32_t>(channel.feedbackShift);
    mSampleRouting.feedbackMask[c] = channel.feedbackShift != 0 ? -1 : 0;
    mSampleRouting.amIndex[0][c] = channel.amSensitivity[0];
    mSampleRouting.amIndex[1][c] = 4 + channel.amSensitivity[1];
}

namespace {

// Outside attack the middle rates 8..47 step more often by smaller amounts,
// which smooths the decay staircase.
void BuildEnvelopeTiming(const OperatorCache& cache, EnvelopeTiming& timing)
{
    for (uint32_t state = 0; state < 6; ++state) {
        const uint32_t rate = cache.rates[state];
        uint32_t tableRate = rate;
        uint32_t stepScale = 2;
        if (state != kEnvelopeAttack && rate >= 8 && rate <= 47) {
            tableRate = (rate & 3) != 0 ? rate + 8 : rate + 4;
            stepScale = (rate & 3) != 0 ? 0 : 1;
        }
        // The clock, shifted left by tableRate / 4, steps when its low 11
        // bits are clear and picks the increment from the 3 bits above
        // them (or from its own low bits once the shift passes 11).
        const uint32_t rateShift = tableRate >> 2;
        timing.tableRate[state] = static_cast<uint8_t>(tableRate);
        timing.stepScale[state] = static_cast<uint8_t>(stepScale);
        timing.jShift[state] = static_cast<uint8_t>(rateShift < 11 ? 11 - rateShift : 0);
        timing.rejectMask[state] = static_cast<uint16_t>(rateShift < 11 ? 0x7FFu >> rateShift : 0);
    }
}

} // namespace

// The cache and what follows from it are a function of the registers
// alone: they are built again only when a register that feeds them changed,
// and after a new key code or fraction only the parts that follow them.
// (A dynamic step left in place is replaced before use, as the cached
// marker would be.)
template <class Registers>
void FmEngine<Registers>::PrepareOperator(EngineOperator& op, CacheRebuild rebuild, const ChannelPitch& pitch)
{
    if (rebuild == kRecache) {
        mRegisters.CacheOperatorData(op.channelOffset, op.operatorOffset, op.cache);
        op.wave = mTables.wave[op.cache.waveform];
        op.waveOffset = op.cache.waveform * WaveTables::kWaveLength;
        op.amMask = op.cache.amEnabled ? ~0u : 0u;
        op.step = op.cache.phaseStep; // dynamic steps are replaced before use
        BuildEnvelopeTiming(op.cache, op.timing);
    } else if (rebuild == kRepitch) {
        // The rates follow the key scaling; the timing follows them.
        if (mRegisters.CacheOperatorPitch(pitch, op.operatorOffset, op.cache, true))
            BuildEnvelopeTiming(op.cache, op.timing);
        op.step = op.cache.phaseStep;
    }

    ClockKeyState(op);
    UpdateAttenuation(op);
}

template <class Registers>
void FmEngine<Registers>::CopyOperatorPitch(const EngineOperator& from, EngineOperator& to)
{
    if (to.cache.keyScale != from.cache.keyScale)
        to.timing = from.timing;
    Registers::CopyOperatorPitch(from.cache, to.cache);
    to.step = from.cache.phaseStep;
}

// The key state follows the key-on requests: a key on starts the attack
// (at once at the highest attack rates), a key off the release.
template <class Registers>
void FmEngine<Registers>::ClockKeyState(EngineOperator& op)
{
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
}

template <class Registers>
bool FmEngine<Registers>::OperatorSounding(const EngineOperator& op)
{
    return !(op.envelopeState == kEnvelopeReverb &&
             (op.Attenuation10() >> op.cache.envelopeShift) >= kSilentAttenuation10);
}

// A release already at the floor (an operator never keyed since a reset, or
// keyed off there) gives exactly 0, noise included, and turns into a
// finished reverb at its next step.
template <class Registers>
bool FmEngine<Registers>::OperatorAtFloor(const EngineOperator& op)
{
    return op.envelopeState == kEnvelopeRelease && op.Attenuation10() == EngineOperator::kAttenuationMask &&
           op.cache.envelopeShift == 0;
}

// A silent channel holds its last output and first-operator output;
// rendering one whose operators are only at the floor would replace them by
// 0, so it counts as silent only where they are 0 already.
template <class Registers>
bool FmEngine<Registers>::ChannelSounding(const EngineChannel& channel) const
{
    bool floored = false;
    for (const EngineOperator* op : channel.operators) {
        if (!OperatorSounding(*op))
            continue;
        if (!OperatorAtFloor(*op))
            return true;
        floored = true;
    }
    return floored && (channel.feedbackInput != 0 || mRegisters.CapturedOutput(channel.channelOffset) != 0);
}

template <class Registers>
void FmEngine<Registers>::UpdateAttenuation(EngineOperator& op)
{
    const uint32_t fine = (static_cast<uint32_t>(op.Attenuation10()) << 2) | (op.envelope >> 10);
    op.attenuation = std::min((fine >> op.cache.envelopeShift) + op.cache.totalLevel * 4, kMaxAttenuation);
}

template <class Registers>
void FmEngine<Registers>::StepEnvelope(EngineOperator& op, uint32_t clock)
{
    if (op.EnvelopeSettled())
        return;
    const uint32_t state = op.envelopeState;
    const EnvelopeTiming& timing = op.timing;
    const uint32_t increment = EG_TABLE[timing.tableRate[state]][(clock >> timing.jShift[state]) & 7];
    const uint32_t attenuation = op.Attenuation10();

    if (state == kEnvelopeAttack) {
        if (op.cache.rates[kEnvelopeAttack] >= 62)
            return;
        // A -= ceil((A + 1) x increment / 16), in unsigned 32-bit arithmetic
        // kept to 16 bits; the fraction bits are cleared.
        op.envelope = static_cast<uint16_t>((attenuation + ((~attenuation * increment) >> 4)) & 0xFFFF);
    } else {
        // An increment of 0 leaves the attenuation as it is, but a release
        // already at the threshold still turns to reverb at this clock.
        const uint32_t fraction = op.envelope >> 10;
        const uint32_t fine =
            std::min(fraction + (increment << timing.stepScale[state]) + 4 * attenuation, kMaxAttenuation);
        op.envelope = static_cast<uint16_t>((fine >> 2) | ((fine & 3) << 10));
        if (state == kEnvelopeRelease && (fine >> 2) >= kReverbThreshold)
            op.envelopeState = kEnvelopeReverb;
    }
    UpdateAttenuation(op);
}

template <class Registers>
void FmEngine<Registers>::UpdateDynamicSteps(EngineChannel& channel, int32_t pmPair)
{
    if (channel.anyPm && pmPair != channel.stepsPmPair) {
        // The PM step depends only on the channel's PM offset, which moves
        // with the LFO position: recompute it only when the pair changed.
        channel.stepsPmPair = pmPair;
        const int32_t pmDelta = mRegisters.PmDelta(channel.channelOffset, pmPair);
        for (EngineOperator* op : channel.operators) {
            if (op->cache.pmDynamic)
                op->step = Registers::KeyedPhaseStep(op->cache, pmDelta);
        }
    }
    if (channel.anyFixedFrequency) {
        for (EngineOperator* op : channel.operators) {
            if (op->cache.fixedFrequency)
                op->step = mRegisters.FixedPhaseStep(op->operatorOffset, op->cache);
        }
    }
}

template <class Registers>
void FmEngine<Registers>::ComputeAmOffsets()
{
    // 2 x ((product << (a - 1)) >> 6) for AM sensitivity a = 1..3.
    for (uint32_t lfo = 0; lfo < 2; ++lfo) {
        const uint32_t product = mRegisters.LfoAmProduct(lfo);
        mAmOffsets[lfo][1] = 2 * (product >> 6);
        mAmOffsets[lfo][2] = 2 * ((product << 1) >> 6);
        mAmOffsets[lfo][3] = 2 * ((product << 2) >> 6);
    }
}

template <class Registers>
inline int32_t FmEngine<Registers>::OperatorOutput(const EngineOperator& op, uint32_t phaseInput,
                                                   uint32_t amOffset) const
{
    // Attenuations of 3,328 and more have a gain of exactly 0, which also
    // covers operators whose envelope is below the cut-off.
    const uint32_t attenuation = std::min(op.attenuation + (amOffset & op.amMask), kMaxAttenuation);
    const uint32_t index = (((op.phase >> 10) << 1) + phaseInput) & (WaveTables::kWaveLength - 1);
    return RoundHalfAway(mTables.gain[attenuation] * op.wave[index] * 32767.0f);
}

template <class Registers>
int32_t FmEngine<Registers>::NoiseOutput(const EngineChannel& channel) const
{
    const EngineOperator& op = *channel.operators[3];
    uint32_t level = (op.Attenuation10() >> op.cache.envelopeShift) + op.cache.totalLevel;
    if (op.cache.amEnabled)
        level += mRegisters.NoiseAmOffset(channel.channelOffset);
    const int32_t amplitude = static_cast<int32_t>((std::min(level, 1023u) ^ 1023u) * 8);
    return mRegisters.NoiseState() != 0 ? -amplitude : amplitude;
}

// The sum of the carriers, each operator taking its modulation from the
// outputs before it as the channel's algorithm routes them (the algorithm
// words of ALG_TABLE, unrolled).
template <class Registers>
inline int32_t FmEngine<Registers>::ChannelSum(EngineChannel& channel, uint32_t amOffset, bool silent)
{
    const EngineOperator& op4 = *channel.operators[0];
    const EngineOperator& op3 = *channel.operators[1];
    const EngineOperator& op2 = *channel.operators[2];
    const EngineOperator& op1 = *channel.operators[3];
    const int32_t modulation =
        channel.feedbackShift != 0 ? (channel.feedback[0] + channel.feedback[1]) >> channel.feedbackShift : 0;
    const int32_t out1 = OperatorOutput(op4, static_cast<uint32_t>(modulation), amOffset);
    channel.feedbackInput = static_cast<int16_t>(out1);
    if (silent)
        return 0;

    const auto last = [&](int32_t input) {
        return channel.noise ? NoiseOutput(channel) : OperatorOutput(op1, static_cast<uint32_t>(input), amOffset);
    };
    switch (channel.algorithmWord) {
    case 0x035: { // OP4 -> OP3 -> OP2 -> OP1
        const int32_t out2 = OperatorOutput(op3, static_cast<uint32_t>(out1), amOffset);
        const int32_t out3 = OperatorOutput(op2, static_cast<uint32_t>(out2), amOffset);
        return last(out3);
    }
    case 0x03A: { // (OP4 + OP3) -> OP2 -> OP1
        const int32_t out2 = OperatorOutput(op3, 0, amOffset);
        const int32_t out3 = OperatorOutput(op2, static_cast<uint32_t>(out1 + out2), amOffset);
        return last(out3);
    }
    case 0x064: { // OP3 -> OP2; (OP4 + OP2) -> OP1
        const int32_t out2 = OperatorOutput(op3, 0, amOffset);
        const int32_t out3 = OperatorOutput(op2, static_cast<uint32_t>(out2), amOffset);
        return last(out1 + out3);
    }
    case 0x071: { // OP4 -> OP3; (OP3 + OP2) -> OP1
        const int32_t out2 = OperatorOutput(op3, static_cast<uint32_t>(out1), amOffset);
        const int32_t out3 = OperatorOutput(op2, 0, amOffset);
        return last(out2 + out3);
    }
    case 0x131: { // OP4 -> OP3; OP2 -> OP1; carriers OP3, OP1
        const int32_t out2 = OperatorOutput(op3, static_cast<uint32_t>(out1), amOffset);
        const int32_t out3 = OperatorOutput(op2, 0, amOffset);
        return last(out3) + out2;
    }
    case 0x313: { // OP4 -> OP3, OP2, OP1; carriers OP3, OP2, OP1
        const int32_t out2 = OperatorOutput(op3, static_cast<uint32_t>(out1), amOffset);
        const int32_t out3 = OperatorOutput(op2, static_cast<uint32_t>(out1), amOffset);
        return last(out1) + out2 + out3;
    }
    case 0x301: { // OP4 -> OP3; carriers OP3, OP2, OP1
        const int32_t out2 = OperatorOutput(op3, static_cast<uint32_t>(out1), amOffset);
        const int32_t out3 = OperatorOutput(op2, 0, amOffset);
        return last(0) + out2 + out3;
    }
    default: { // 0x380: four carriers
        const int32_t out2 = OperatorOutput(op3, 0, amOffset);
        const int32_t out3 = OperatorOutput(op2, 0, amOffset);
        return last(0) + out1 + out2 + out3;
    }
    }
}

template <class Registers>
inline void FmEngine<Registers>::OutputChannel(EngineChannel& channel, bool capture, int32_t& left, int32_t& right)
{
    const uint32_t c = channel.channelOffset;
    const uint32_t amOffset =
        channel.anyAm ? mAmOffsets[0][channel.amSensitivity[0]] + mAmOffsets[1][channel.amSensitivity[1]] : 0;
    const bool silent = !channel.toLeft && !channel.toRight && !capture;
    const int32_t sum = ChannelSum(channel, amOffset, silent);
    if (silent)
        return;
    // Back to the chip's scale, rounding symmetrically about zero. At most
    // four outputs of 32,767 each: the result stays within 16 bits.
    const int32_t value = sum >= 0 ? (sum + 2) >> 2 : -((2 - sum) >> 2);
    if (capture)
        mRegisters.StoreCapturedOutput(c, value);
    if (channel.toLeft)
        left += value;
    if (channel.toRight)
        right += value;
}

template <class Registers>
FmSample FmEngine<Registers>::Generate()
{
    SettleIdleSamples();
    ++mSampleCounter;
    if (mModifiedChannels != 0 || mPrepareCountdown++ >= kPrepareInterval)
        PrepareAll();

    // The envelope counter skips every value whose low bits are 3, so the
    // envelopes (clocked when they are 0) run every third sample.
    ++mEnvelopeCounter;
    if ((mEnvelopeCounter & 3) == 3)
        ++mEnvelopeCounter;

    const int32_t pmPair = mRegisters.ClockNoiseAndLfo();
    // Without an active channel that hears AM every offset read is 0.
    if (mAnyAmAudible)
        ComputeAmOffsets();

    // Envelopes and phases of one operator do not depend on any other
    // operator, so all envelopes are clocked first.
    if ((mEnvelopeCounter & 3) == 0) {
        const uint32_t clock = mEnvelopeCounter >> 2;
#if defined(TARN_AVX_FORMS)
        if (mUseAvx2)
            ClockEnvelopesAvx2(clock);
        else
#endif
            for (EngineOperator& op : mOperators)
                ClockEnvelope(op, clock);
    }

    for (uint32_t dynamic = mDynamicStepChannels; dynamic != 0; dynamic &= dynamic - 1)
        UpdateDynamicSteps(mChannels[static_cast<uint32_t>(std::countr_zero(dynamic))], pmPair);
    const bool capture = mRegisters.ChannelCapture();
    int32_t left = 0;
    int32_t right = 0;
#if defined(TARN_AVX_FORMS)
    if (mUseAvx2) {
        StepAndOutputChannelsAvx2(capture, left, right);
        return {DacQuantize(left), DacQuantize(right)};
    }
#endif
    for (EngineChannel& channel : mChannels) {
        channel.feedback[0] = channel.feedback[1];
        channel.feedback[1] = channel.feedbackInput;
    }
    for (EngineOperator& op : mOperators)
        op.phase += op.step;
    for (uint32_t active = mActiveChannels; active != 0; active &= active - 1)
        OutputChannel(mChannels[static_cast<uint32_t>(std::countr_zero(active))], capture, left, right);
    return {DacQuantize(left), DacQuantize(right)};
}

template class FmEngine<OpzRegisters>;

} // namespace tarn::fm
