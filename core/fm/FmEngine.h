#pragma once

#include <array>
#include <cstdint>

#include "core/base/AvxForms.h"
#include "core/base/IdleSkipping.h"
#include "core/fm/FmInterface.h"
#include "core/fm/OpzRegisters.h"
#include "core/fm/WaveTables.h"

namespace tarn::fm {

// When and by how much the envelope steps in each state, derived from the
// cached rates: an envelope clock t steps when (t & rejectMask) is 0, by
// EG_TABLE[tableRate][(t >> jShift) & 7] << stepScale.
struct EnvelopeTiming {
    uint8_t tableRate[6] = {};
    uint8_t stepScale[6] = {};
    uint8_t jShift[6] = {};
    uint16_t rejectMask[6] = {};
};

// One operator: phase accumulator, envelope generator and key state.
struct EngineOperator {
    // Envelope word: bits 0-9 attenuation (0.09375 dB steps), bits 10-11 two
    // extra fraction bits.
    static constexpr uint16_t kAttenuationMask = 0x3FF;
    // Limit of the 12-bit attenuation (1/256 of 6.02 dB per unit).
    static constexpr uint32_t kMaxAttenuation = 4095;

    uint32_t channelOffset = 0;  // 0..7
    uint32_t operatorOffset = 0; // register offset 0..31
    uint32_t phase = 0;
    uint16_t envelope = kAttenuationMask;
    uint32_t envelopeState = kEnvelopeRelease;
    uint8_t keyState = 0;
    uint8_t keyOnRequest = 0; // bit 0 normal key on, bit 2 timer key on
    OperatorCache cache;
    // Derived for the render loop. Envelope plus total level, limited to
    // 4,095 (before AM); follows every change of the envelope word or cache.
    uint32_t attenuation = 4095;
    uint32_t amMask = 0; // all ones when AM is enabled
    const float* wave = nullptr;
    uint32_t waveOffset = 0; // of wave from the first waveform, in samples
    EnvelopeTiming timing;
    // The phase step of the coming sample: the cached one, or for PM and
    // fixed-frequency operators the one computed for this sample.
    uint32_t step = 0;

    uint32_t Attenuation10() const { return envelope & kAttenuationMask; }

    // An attack at 0 continues as decay, a decay at or past the sustain
    // level as sustain. These changes happen at the start of an envelope
    // clock, before its rate test, and nowhere else: a sustain level that
    // moves between two clocks counts only as it stands at the clock.
    bool TransitionDue() const
    {
        return (envelopeState == kEnvelopeAttack && Attenuation10() == 0) ||
               (envelopeState == kEnvelopeDecay && Attenuation10() >= cache.sustainLevel);
    }
    void ApplyTransitions()
    {
        if (envelopeState == kEnvelopeAttack && Attenuation10() == 0)
            envelopeState = kEnvelopeDecay;
        if (envelopeState == kEnvelopeDecay && Attenuation10() >= cache.sustainLevel)
            envelopeState = kEnvelopeSustain;
    }

    // Fully attenuated in sustain or reverb: every further envelope step
    // leaves the envelope word and the state as they are, until the key
    // changes. (A release there still turns into reverb at its next step.)
    static constexpr uint16_t kSettledEnvelope = kAttenuationMask | (3u << 10);
    bool EnvelopeSettled() const
    {
        return envelope == kSettledEnvelope &&
               (envelopeState == kEnvelopeReverb || envelopeState == kEnvelopeSustain);
    }
};

// One channel: the feedback history of its first operator and its four
// operators in algorithm order (OP4, OP3, OP2, OP1).
struct EngineChannel {
    uint32_t channelOffset = 0;
    std::array<int16_t, 2> feedback{};
    int16_t feedbackInput = 0;
    std::array<EngineOperator*, 4> operators{};

    // Register-derived, refreshed whenever the operators are prepared.
    uint32_t algorithmWord = 0;
    uint32_t feedbackShift = 0; // 9 - feedback level, 0 without feedback
    bool toLeft = true;
    bool toRight = false;
    bool noise = false;         // OP1 replaced by the noise generator
    uint32_t algorithm = 0;
    std::array<uint8_t, 2> amSensitivity{}; // LFO 1, LFO 2
    bool anyAm = false;
    bool amAudible = false; // an AM-enabled operator and a nonzero sensitivity
    bool anyFixedFrequency = false;
    bool anyPm = false;
    int32_t stepsPmPair = -1; // the PM pair the PM steps were computed for
    // Bit k: the operator at position k has the pitch inputs of the one at
    // position k - 1 (OpzRegisters::SamePitchInputs).
    uint32_t pitchTwins = 0;
};

struct FmSample {
    int32_t left = 0;
    int32_t right = 0;
};

// The FM engine of one chip: 8 channels of 4 operators, clocked once per
// sample. Integer arithmetic on the chip's scales throughout, except for the
// operator's final gain, which comes from the float WaveTables.
template <class Registers>
class FmEngine final : public FmEngineCallbacks {
public:
    static constexpr uint32_t kChannels = 8;
    static constexpr uint32_t kOperators = 32;
    // Operators are prepared again at least this often even without writes.
    static constexpr uint32_t kPrepareInterval = 4096;

    explicit FmEngine(FmInterface& host);
    ~FmEngine() override = default;
    FmEngine(const FmEngine&) = delete;
    FmEngine& operator=(const FmEngine&) = delete;

    // Power-on state (registers, operators and channels).
    void Reset();

    // Register write (index 0..0x18F) by the chip's redirection rule.
    void Write(uint32_t index, uint8_t data);

    // Key on/off by mask: bit 0 OP4, bit 1 OP3, bit 2 OP2, bit 3 OP1. The mask
    // 0 releases the whole channel at once. Channels of 8 or more are ignored.
    void KeyOnOff(uint32_t channel, uint32_t mask);

    // One sample, each side within -32,768..32,767.
    FmSample Generate();

    // The same as n calls of Generate (n up to kMaxBlock), channel by
    // channel: left[i] and right[i] receive sample i. With the capture flag
    // set, CapturedBlock(c)[i] holds channel c's captured output after
    // sample i.
    //
    // Returns true when the chip was idle throughout, so that every sample
    // is 0 on both sides.
    static constexpr uint32_t kMaxBlock = 64;
    static constexpr uint32_t kSampleBySampleSpan = 3;
    bool GenerateBlock(uint32_t n, int32_t* left, int32_t* right);

    // An idle chip (no channel sounds, nothing written since it was last
    // prepared, every envelope settled, no phase step that moves with the
    // LFO or carries a fixed-frequency sub-step) outputs 0 until something
    // is written to it. Then this advances up to n samples at once (until
    // the next periodic preparation at most), leaving the LFOs, the noise,
    // the clocks, the phases and the feedback histories where n calls of
    // Generate would, and returns the count; captured channel outputs keep
    // their values. Otherwise it returns 0 and changes nothing.
    //
    // The LFOs, the noise, the phases and the feedback histories are moved
    // on only when something looks at them or changes them (every entry
    // point below settles first): until then an idle chip only counts its
    // samples, and one move covers every block it stayed idle. So do the
    // LFOs and the noise of a chip where no channel reads them.
    //
    // Within the span an advance found idle (up to the next periodic
    // preparation), while nothing writes, keys, renders or looks at the
    // chip, a further advance only adds to a count of owed samples: the
    // moves are made over all of them at once when something next does.
    uint32_t AdvanceWhileIdle(uint32_t n)
    {
        if (CountIdleSamples(n))
            return n;
        // No sample is owed or counted ahead while a channel sounds.
        if (mActiveChannels != 0)
            return 0;
        return AdvanceIdleSpanFromHere(n);
    }
    // AdvanceWhileIdle where it would only count the samples: true when it
    // took all n so; otherwise false, and nothing changed.
    bool CountIdleSamples(uint32_t n)
    {
        if (n - 1 >= mIdleRoom || !IdleSkipping())
            return false;
        mIdleRoom -= n;
        mIdleSamplesOwed += n;
        return true;
    }
    const int32_t* CapturedBlock(uint32_t channel) const { return mCapturedBlock[channel & 7].data(); }

    // The owed LFO moves do not read the overrides: the outputs they leave
    // are worked out again from the override before anything reads them.
    void SetLfoOverride(uint32_t lfo, const LfoOverride& value) { mRegisters.SetLfoOverride(lfo, value); }
    void SetChannelCapture(bool enabled)
    {
        SettleIdleSamples();
        mRegisters.SetChannelCapture(enabled);
    }
    int32_t CapturedOutput(uint32_t channel) const { return mRegisters.CapturedOutput(channel); }

    const Registers& GetRegisters() const
    {
        Settled();
        return mRegisters;
    }
    const EngineOperator& Operator(uint32_t index) const
    {
        Settled();
        return mOperators[index & 31];
    }
    const EngineChannel& Channel(uint32_t index) const
    {
        Settled();
        return mChannels[index & 7];
    }
    uint32_t ActiveChannels() const { return mActiveChannels; }
    // Whether writing a register its own byte again would change anything:
    // only while a channel sounds and nothing has been written since the
    // chip was last prepared (then it makes the next sample prepare).
    bool RewriteMatters() const { return mActiveChannels != 0 && mModifiedChannels == 0; }
    // Whether writing `data` to register `index` would store a byte the chip
    // holds already (the mode register always counts as a change).
    bool Holds(uint32_t index, uint8_t data) const
    {
        return index != OpzRegisters::kModeRegister && index < OpzRegisters::kRegisterCount &&
               mRegisters.Byte(Registers::StoredIndex(index, data)) == data;
    }
    uint32_t EnvelopeCounter() const
    {
        const_cast<FmEngine*>(this)->PayIdleSamples();
        return mEnvelopeCounter;
    }
    uint8_t Status() const { return mStatus; }

    // FmEngineCallbacks: the timers never run and no interrupt is raised.
    void EngineTimerExpired(uint32_t timer) override;
    void EngineCheckInterrupts() override;
    void EngineModeWrite(uint8_t data) override;

private:
    // Per-sample state of a block, shared by all channels.
    static constexpr uint32_t kNoEnvelopeClock = ~0u;
    struct BlockSample {
        uint32_t envelopeClock = kNoEnvelopeClock;
        // Fine AM offset of LFO k at sensitivity a (0..3) in entry 4k + a.
        std::array<uint16_t, 8> amOffset{};
    };

    // Moves the LFOs, the noise, the phases and the feedback histories over
    // the samples counted but not yet moved; or only the phases and
    // feedback histories of the silent channels that owe samples.
    void SettleIdleSamples()
    {
        if ((mLfoSamplesOwed | mChannelsOwing) != 0)
            SettleOwedSamples();
        else
            mIdleConfirmed = false;
    }
    void SettleOwedSamples();
    void SettleSilentChannels();
    // Makes the moves of the samples CountIdleSamples took (room stays
    // only while nothing else happens). While any is owed or may be, every
    // channel owes samples too (the advance that found the span idle left
    // them so), so SettleIdleSamples reaches SettleOwedSamples, which pays
    // first; GenerateBlock pays itself.
    void PayIdleSamples()
    {
        if ((mIdleSamplesOwed | mIdleRoom) != 0)
            PayCountedIdleSamples();
    }
    void PayCountedIdleSamples();
    uint32_t AdvanceIdleSpanFromHere(uint32_t n);
    void MakeIdleSamples(uint32_t count);
    static bool ChannelSettled(const EngineChannel& channel);
    void SettleChannel(EngineChannel& channel);
    // A count past kLongOwed is paid first: the phases would take a wrapped
    // count (they wrap at 2^32 too), the feedback history would not.
    static constexpr uint32_t kLongOwed = 1u << 31;
    void OweChannelSamples(EngineChannel& channel, uint32_t n)
    {
        const uint32_t c = channel.channelOffset;
        if (mChannelSamplesOwed[c] >= kLongOwed)
            SettleChannel(channel);
        mChannelSamplesOwed[c] += n;
        mChannelsOwing |= 1u << c;
    }
    // AdvanceSilentChannel, or for a settled channel owe its moves.
    void AdvanceSilentOrOwe(EngineChannel& channel, uint32_t start, uint32_t end, bool capture);
    void OweLfoSamples(uint32_t n);
    // The same for a look from outside: the state seen is the one the
    // samples rendered so far left (the engine is never a const object).
    void Settled() const { const_cast<FmEngine*>(this)->SettleIdleSamples(); }

    // Rebuilds the caches and clocks the key states; true when any operator
    // still sounds.
    bool PrepareChannel(EngineChannel& channel);
    enum CacheRebuild { kKeep, kRepitch, kRecache };
    void PrepareOperator(EngineOperator& op, CacheRebuild rebuild, const ChannelPitch& pitch);
    static void CopyOperatorPitch(const EngineOperator& from, EngineOperator& to);
    static void ClockKeyState(EngineOperator& op);
    void PrepareAll();
    static uint32_t ChannelsFed(uint32_t stored, uint8_t before, uint8_t after);
    static bool OperatorSounding(const EngineOperator& op);
    static bool OperatorAtFloor(const EngineOperator& op);
    bool ChannelSounding(const EngineChannel& channel) const;
    static void ClockEnvelope(EngineOperator& op, uint32_t clock);
    static void StepEnvelope(EngineOperator& op, uint32_t clock);
    static void UpdateAttenuation(EngineOperator& op);
    void UpdateDynamicSteps(EngineChannel& channel, int32_t pmPair);
    void ComputeAmOffsets();
    int32_t OperatorOutput(const EngineOperator& op, uint32_t phaseInput, uint32_t amOffset) const;
    int32_t NoiseOutput(const EngineChannel& channel) const;
    int32_t ChannelSum(EngineChannel& channel, uint32_t amOffset, bool silent);
    void OutputChannel(EngineChannel& channel, bool capture, int32_t& left, int32_t& right);
    // Generate's feedback histories, phase steps and channel outputs, all
    // eight channels side by side (FmEngineSampleAvx2.cpp): the same
    // operations as the plain loop over the channels.
#if defined(TARN_AVX_FORMS)
    TARN_AVX2_FORM void StepAndOutputChannelsAvx2(bool capture, int32_t& left, int32_t& right);
    // ClockEnvelope of every operator, eight at a time finding the ones a
    // clock can change.
    TARN_AVX2_FORM void ClockEnvelopesAvx2(uint32_t clock);
#endif
    void StoreSampleRouting(const EngineChannel& channel);

    // Block rendering: the shared per-sample state, then the channels in
    // passes (see FmEngineBlock.cpp).
    uint32_t BeginSpan(uint32_t start, uint32_t n);
    void ClockSpan(uint32_t start, uint32_t end);
    void ClockEnvelopeCounter(uint32_t start, uint32_t end);
    void AdvanceEnvelopeCounter(uint32_t samples);
    // No active channel and no silent channel that reads the LFOs.
    bool SpanIdle() const { return mActiveChannels == 0 && !mLfoOutputsUsed && IdleSkipping(); }
    bool AllEnvelopesSettled() const;
    static bool EnvelopeAtFloor(const EngineOperator& op);
    void StepFloorEnvelopes(uint32_t before, uint32_t after);
    void AdvanceIdleSpan(uint32_t start, uint32_t end, bool capture);
    void RenderSpan(uint32_t start, uint32_t end, bool capture);
    void RunChannelControls(EngineChannel& channel, uint32_t start, uint32_t end);
    template <bool kAm, bool kNoise>
    void RunChannelControlsOf(EngineChannel& channel, uint32_t start, uint32_t end);
    void AdvanceChannelPhases(EngineChannel& channel, uint32_t start, uint32_t end);
    template <bool kAm>
    void FillSteadyGains(EngineChannel& channel);
    static uint32_t QuietClockMask(const EngineChannel& channel);
    static constexpr uint32_t kAllSettled = ~0u;
    template <bool kAm, bool kNoise>
    void FillMovingGains(EngineChannel& channel, uint32_t start, uint32_t end);
    void RenderFirstOperators(uint32_t groups, uint32_t start, uint32_t end);
    void RenderFirstOperatorAlone(EngineChannel& channel, uint32_t count);
    // Whether channel c's first operator is rendered in pass 2, its phases
    // and gains kept beside the other channels'.
    bool FirstOperatorBeside(uint32_t c) const { return ((mFeedbackGroups >> (c / 4)) & 1) != 0; }
    void RenderChannelOperators(EngineChannel& channel, uint32_t start, uint32_t end, bool capture);
    template <uint32_t kAlgorithm, bool kNoise, bool kStoredPhases>
    void RenderChannelOperatorsOf(EngineChannel& channel, uint32_t start, uint32_t count);
    void CaptureChannel(EngineChannel& channel, uint32_t start, uint32_t end);
    void AdvanceSilentChannel(EngineChannel& channel, uint32_t start, uint32_t end, bool capture);
    static uint32_t BlockAmOffset(const EngineChannel& channel, const BlockSample& sample);
    int32_t BlockNoiseOutput(const EngineChannel& channel, const LfoNoiseOutputs& sample) const;
    void ComputeBlockAmOffsets(uint32_t start, uint32_t end);

    // What the block renderer keeps of one channel for the samples of a
    // span (index 0 is the span's first sample), by algorithm position.
    struct ChannelBlock {
        std::array<std::array<uint32_t, kMaxBlock>, 4> phase{};
        // Room for four values from the last sample on.
        std::array<std::array<float, kMaxBlock + 3>, 4> gain{};
        std::array<int32_t, kMaxBlock> firstOutput{}; // position 0's outputs
        std::array<int32_t, kMaxBlock> noiseOutput{}; // with noise in place of position 3
        std::array<int32_t, kMaxBlock> value{};       // the channel's output
        // Phases are stored when the steps change within the span; else
        // each operator's phase before the span and its step.
        bool storedPhases = false;
        std::array<uint32_t, 4> phaseBefore{};
        std::array<uint32_t, 4> step{};
    };

    FmInterface& mHost;
    const WaveTables& mTables;
    // Whether the operator passes run their AVX form, and Generate its
    // AVX2 form.
    const bool mUseAvx = UseAvxForms();
    const bool mUseAvx2 = UseAvx2Forms();
    uint32_t mEnvelopeCounter = 0;
    uint8_t mStatus = 0;
    uint8_t mClockPrescale = 2;
    uint8_t mInterruptMask = 3;
    uint8_t mInterruptState = 0;
    std::array<bool, 2> mTimerRunning{};
    uint8_t mSampleCounter = 0;
    uint32_t mActiveChannels = 0;
    uint32_t mDynamicStepChannels = 0; // bit c: channel c has PM or fixed-frequency steps
    // Bit c: channel c's registers or keys changed, it is prepared again at
    // the next preparation. kPrepareDue: something was written, the next
    // sample prepares.
    static constexpr uint32_t kPrepareDue = 0x100;
    uint32_t mModifiedChannels = 0;
    // Bit o: a register that feeds operator o's cache changed since it was
    // last built; only the key code or fraction of its channel (repitch).
    // kChannelOperators << c: the operators of channel c.
    static constexpr uint32_t kChannelOperators = 0x01010101;
    uint32_t mRecacheOperators = ~0u;
    uint32_t mRepitchOperators = 0;
    uint32_t mPrepareCountdown = 0;
    // Samples counted (clocks and envelope counter moved) whose LFO and
    // noise moves are still owed because no channel reads those outputs,
    // and for each settled silent channel the samples whose phase and
    // feedback moves are.
    uint32_t mLfoSamplesOwed = 0;
    std::array<uint32_t, kChannels> mChannelSamplesOwed{};
    uint32_t mChannelsOwing = 0; // bit c: channel c owes samples
    // Samples counted by CountIdleSamples and not yet moved over, and how
    // many more it may count.
    uint32_t mIdleSamplesOwed = 0;
    uint32_t mIdleRoom = 0;
    // The idle tests that only a write, a key or rendering can change (every
    // envelope settled or at the floor, no fixed frequency) passed since the
    // last of those.
    bool mIdleConfirmed = false;
    // Of a confirmed idle chip: the operators whose envelopes are at the
    // floor but not settled, one bit each.
    uint32_t mFloorEnvelopes = 0;
    // The clocks t with (t & mask) != 0 step none of them (see QuietClockMask).
    uint32_t mFloorQuietMask = 0;
    bool mAnyAmAudible = false; // in an active channel
    // Whether any channel reads the LFO and noise outputs sample by sample.
    bool mLfoOutputsUsed = true;
    // This sample's fine AM offset for each LFO and AM sensitivity 0..3.
    std::array<std::array<uint32_t, 4>, 2> mAmOffsets{};

    // Each channel's routing for Generate's side-by-side form, one lane per
    // channel, stored again there after the channel was prepared (bit c of
    // mSampleRoutingStale). Masks are all ones or 0: input of algorithm
    // position t from position f (1<-0, 2<-0, 2<-1, 3<-0, 3<-1, 3<-2), then
    // the carriers (positions 0..3).
    static constexpr uint32_t kRouteMasks = 10;
    struct SampleRouting {
        alignas(32) std::array<std::array<int32_t, kChannels>, kRouteMasks> route{};
        alignas(32) std::array<int32_t, kChannels> toLeft{};
        alignas(32) std::array<int32_t, kChannels> toRight{};
        alignas(32) std::array<int32_t, kChannels> feedbackShift{};
        alignas(32) std::array<int32_t, kChannels> feedbackMask{};
        // Index into mAmOffsets of each LFO's offset at the channel's sensitivity.
        alignas(32) std::array<std::array<int32_t, kChannels>, 2> amIndex{};
    };
    SampleRouting mSampleRouting;
    uint32_t mSampleRoutingStale = 0xFF;

    std::array<BlockSample, kMaxBlock> mBlock{};
    std::array<LfoNoiseOutputs, kMaxBlock> mBlockLfo{};
    // The span being rendered: its first sample, its length and, relative
    // to its start, the samples that clock the envelopes.
    uint32_t mSpanStart = 0;
    uint32_t mSpanCount = 0;
    uint32_t mSpanClockCount = 0;
    uint32_t mFeedbackGroups = 0; // bit g: channels 4g..4g+3 go through pass 2
    std::array<uint8_t, kMaxBlock> mSpanClockAt{};
    std::array<uint32_t, kMaxBlock> mSpanClock{}; // the clock at each of them, read once per channel
    // The sides' sums; room for four values from the last sample on.
    std::array<int32_t, kMaxBlock + 3> mBlockLeft{};
    std::array<int32_t, kMaxBlock + 3> mBlockRight{};
    std::array<std::array<int32_t, kMaxBlock>, kChannels> mCapturedBlock{};
    std::array<ChannelBlock, kChannels> mChannelBlock{};
    // The first operators' phases and gains, sample by sample with the
    // channels side by side, for rendering the feedback loops together.
    std::array<std::array<uint32_t, kChannels>, kMaxBlock> mFirstPhase{};
    std::array<std::array<float, kChannels>, kMaxBlock> mFirstGain{};
    Registers mRegisters;
    std::array<EngineChannel, kChannels> mChannels{};
    std::array<EngineOperator, kOperators> mOperators{};
};

// One envelope clock: the state transitions first, then the rate test of
// the state that results. Most clocks do nothing for most rates: that test
// stays inline, the step itself does not.
template <class Registers>
inline void FmEngine<Registers>::ClockEnvelope(EngineOperator& op, uint32_t clock)
{
    op.ApplyTransitions();
    if ((clock & op.timing.rejectMask[op.envelopeState]) == 0)
        StepEnvelope(op, clock);
}

extern template class FmEngine<OpzRegisters>;

} // namespace tarn::fm
