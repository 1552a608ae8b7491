#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace tarn::fm {

// Envelope states of an operator (0 is never entered).
enum EnvelopeState : uint32_t {
    kEnvelopeAttack = 1,
    kEnvelopeDecay = 2,
    kEnvelopeSustain = 3,
    kEnvelopeRelease = 4,
    kEnvelopeReverb = 5,
};

// A position pushed from outside into one of the chip LFOs; while enabled it
// replaces the LFO's own running position.
struct LfoOverride {
    uint8_t enable = 0;
    uint8_t amPosition = 0;
    uint8_t pmPosition = 0;
};

// Everything an operator needs that follows from the registers alone; rebuilt
// after a write that changes a register feeding it.
struct OperatorCache {
    // Marks a phase step computed anew every sample (fixed frequency or PM).
    static constexpr uint32_t kDynamicPhaseStep = 1;

    uint32_t phaseStep = 0;
    uint32_t totalLevel = 0;  // TL x 8
    uint32_t frequency = 0;   // key code x 64 + key fraction
    int32_t detune = 0;
    uint32_t multiple = 0;    // in sixteenths
    uint32_t sustainLevel = 0;
    uint8_t rates[6] = {};    // by envelope state
    uint8_t keyScale = 0;     // the key scaling the rates were built with
    uint8_t envelopeShift = 0;
    uint8_t waveform = 0;
    bool amEnabled = false;

    // Parts of the phase step that do not change from sample to sample.
    bool fixedFrequency = false;
    bool pmDynamic = false;       // the LFO PM reaches this operator
    int32_t keyStepPosition = 0;  // within the octave, with detune 2
    int32_t octave = 0;
    uint32_t fixedIncrement = 0;  // fixed frequency x 76,800
};

// What every operator of a channel takes from its key code and key fraction
// (registers 0x28+c and 0x30+c).
struct ChannelPitch {
    uint32_t frequency = 0;      // key code x 64 + key fraction
    uint32_t keyCode = 0;
    int32_t octave = 0;
    int32_t keyPosition = 0;     // within the octave, before detune 2
};

// The LFO and noise outputs of one sample, as the block renderer keeps them.
struct LfoNoiseOutputs {
    int32_t pmPair = 0;
    std::array<uint16_t, 2> amProduct{};
    std::array<uint8_t, 2> amValue{};
    uint8_t noiseState = 0;
};

// The register file of one OPZ with the state that lives beside it: the two
// LFOs, the noise generator, the LFO overrides and the captured channel
// outputs. Writes go through the chip's redirections of the marked registers
// into the extended range 0x100..0x18F.
class OpzRegisters {
public:
    static constexpr uint32_t kChannels = 8;
    static constexpr uint32_t kOperators = 32;
    static constexpr uint32_t kRegisterCount = 0x190;
    static constexpr uint32_t kModeRegister = 0x14;
    // Extended registers, reached through a marker bit in the written byte.
    static constexpr uint32_t kLfo2PmDepth = 0x188;     // 0x17 with bit 7
    static constexpr uint32_t kLfo1PmDepth = 0x189;     // 0x19 with bit 7
    static constexpr uint32_t kLfo2Sensitivity = 0x180; // 0x38+c with bit 7
    static constexpr uint32_t kWaveformFine = 0x100;    // 0x40+o with bit 7
    static constexpr uint32_t kShiftReverb = 0x120;     // 0xC0+o with bit 5

    // LFO waveform table entries: AM amplitude in the low byte, signed PM
    // value in the high byte.
    enum LfoWaveform : uint32_t { kLfoSaw = 0, kLfoSquare = 1, kLfoTriangle = 2, kLfoNoise = 3 };

    OpzRegisters();

    // Power-on state: registers 0 but the left output enables, noise
    // register 1, LFOs, overrides, sub-steps, capture and noise table 0.
    void Reset();

    // Stores one byte by the redirection rule (the mode register is the
    // engine's). Indexes beyond the register file are ignored.
    void Write(uint32_t index, uint8_t data)
    {
        if (index < kRegisterCount)
            Store(StoredIndex(index, data), data);
    }
    // Where that rule stores a byte written to an index below 0x190: 0x17
    // and 0x19 with bit 7 go to the PM depths, 0x38..0x3F with bit 7 to
    // LFO 2's sensitivities, 0x40..0x5F with bit 7 to waveform and fine
    // frequency, 0xC0..0xDF with bit 5 to envelope shift and reverb rate.
    static uint32_t StoredIndex(uint32_t index, uint8_t data)
    {
        const bool bit7 = (data & 0x80) != 0;
        if (index == 0x17 && bit7)
            return kLfo2PmDepth;
        if (index == 0x19 && bit7)
            return kLfo1PmDepth;
        if (index >= 0x38 && index <= 0x3F && bit7)
            return kLfo2Sensitivity + (index & 7);
        if (index >= 0x40 && index <= 0x5F && bit7)
            return kWaveformFine + (index & 0x1F);
        if (index >= 0xC0 && index <= 0xDF && (data & 0x20) != 0)
            return kShiftReverb + (index & 0x1F);
        return index;
    }
    // Stores a byte at the index the rule gave. The LFO outputs follow the
    // chip registers below 0x20 and the PM depths at 0x188 and 0x189 alone.
    void Store(uint32_t stored, uint8_t data)
    {
        mData[stored] = data;
        if (stored < 0x20 || stored >= kLfo2PmDepth)
            mLfoCachedPosition.fill(kNoCachedPosition);
    }

    uint8_t Byte(uint32_t index) const { return mData[index]; }

    // Builds an operator's cache from the registers.
    void CacheOperatorData(uint32_t channel, uint32_t operatorOffset, OperatorCache& cache) const;
    // An operator's total level x 8, the only part of its cache register
    // 0x60 + operator feeds.
    uint32_t TotalLevel(uint32_t operatorOffset) const { return (mData[0x60 + operatorOffset] & 0x7Fu) * 8; }
    ChannelPitch PitchOf(uint32_t channel) const
    {
        ChannelPitch pitch;
        pitch.frequency = ((mData[0x28 + channel] & 0x7Fu) << 6) | (mData[0x30 + channel] >> 2);
        pitch.keyCode = pitch.frequency >> 8;
        pitch.octave = static_cast<int32_t>((pitch.frequency >> 10) & 7);
        // The 16 note codes fold onto 12 key steps (every fourth code is unused).
        const auto notePosition = static_cast<int32_t>(((pitch.frequency >> 6) & 15) - ((pitch.frequency >> 8) & 3));
        pitch.keyPosition = notePosition * 64 + static_cast<int32_t>(pitch.frequency & 63);
        return pitch;
    }
    // Only the parts that follow the channel's key code and key fraction,
    // the rest of the cache as it stands. With `ratesBuilt` the rates are
    // taken to follow this operator's registers at the cache's key scaling
    // and are built again only for another one. True when they were built.
    bool CacheOperatorPitch(const ChannelPitch& pitch, uint32_t operatorOffset, OperatorCache& cache,
                            bool ratesBuilt) const;
    // Whether two operators of one channel hold the same registers in every
    // bit the pitch parts of their caches follow: then those parts are the
    // same, and one can be copied to the other.
    bool SamePitchInputs(uint32_t operatorOffset, uint32_t otherOffset) const;
    static void CopyOperatorPitch(const OperatorCache& from, OperatorCache& to)
    {
        to.frequency = from.frequency;
        to.detune = from.detune;
        to.octave = from.octave;
        to.keyStepPosition = from.keyStepPosition;
        to.phaseStep = from.phaseStep;
        to.keyScale = from.keyScale;
        std::copy(std::begin(from.rates), std::end(from.rates), std::begin(to.rates));
    }

    // The phase step with the LFO PM pair (low byte LFO 1, high byte LFO 2);
    // advances the fixed-frequency sub-step of the operator.
    uint32_t ComputePhaseStep(uint32_t channel, uint32_t operatorOffset, const OperatorCache& cache,
                              int32_t pmPair);

    // The phase step's parts: a fixed frequency (advances the sub-step), the
    // channel's PM offset in 1/64 semitone, and a key-following step.
    uint32_t FixedPhaseStep(uint32_t operatorOffset, const OperatorCache& cache);
    int32_t PmDelta(uint32_t channel, int32_t pmPair) const;
    static uint32_t KeyedPhaseStep(const OperatorCache& cache, int32_t pmDelta);

    // Steps noise and both LFOs by one sample; returns the PM pair.
    int32_t ClockNoiseAndLfo();
    // The same for n samples, keeping each sample's outputs in out[0..n)
    // (when out is null only the state moves on, which costs less).
    void ClockNoiseAndLfo(uint32_t n, LfoNoiseOutputs* out);

    // AM attenuation of a channel's AM-enabled operators: 12-bit units, and
    // the coarser 10-bit units the noise operator uses.
    uint32_t LfoAmOffset(uint32_t channel) const;
    uint32_t NoiseAmOffset(uint32_t channel) const;

    // Restarts the LFOs that register 0x1B selects for a restart at key on.
    void RestartLfosOnKeyOn()
    {
        if ((mData[0x1B] & 0x10) != 0)
            mLfoCounter[0] = 0;
        if ((mData[0x1B] & 0x20) != 0)
            mLfoCounter[1] = 0;
    }

    void SetLfoOverride(uint32_t lfo, const LfoOverride& value)
    {
        mLfoOverride[lfo & 1] = value;
        mLfoCachedPosition[lfo & 1] = kNoCachedPosition;
    }
    const LfoOverride& GetLfoOverride(uint32_t lfo) const { return mLfoOverride[lfo & 1]; }

    void SetChannelCapture(bool enabled) { mChannelCapture = enabled ? 1 : 0; }
    bool ChannelCapture() const { return mChannelCapture != 0; }
    void StoreCapturedOutput(uint32_t channel, int32_t value) { mCapturedOutput[channel] = value; }
    int32_t CapturedOutput(uint32_t channel) const { return mCapturedOutput[channel & 7]; }

    // Decoded channel and chip fields.
    uint32_t Algorithm(uint32_t channel) const { return mData[0x20 + channel] & 7; }
    uint32_t Feedback(uint32_t channel) const { return (mData[0x20 + channel] >> 3) & 7; }
    bool LeftEnabled(uint32_t channel) const { return (mData[0x30 + channel] & 0x01) != 0; }
    bool RightEnabled(uint32_t channel) const { return (mData[0x20 + channel] & 0x80) != 0; }
    bool NoiseEnabled() const { return (mData[0x0F] & 0x80) != 0; }
    uint32_t NoiseState() const { return mNoiseState; }

    // LFO and noise state, for inspection.
    uint32_t LfoCounter(uint32_t lfo) const { return mLfoCounter[lfo & 1]; }
    uint8_t LfoAmValue(uint32_t lfo) const { return mLfoAm[lfo & 1]; }
    uint16_t LfoAmProduct(uint32_t lfo) const { return mLfoAmProduct[lfo & 1]; }
    uint32_t NoiseRegister() const { return mNoiseLfsr; }
    int16_t LfoTableEntry(uint32_t waveform, uint32_t index) const
    {
        return mLfoTables[waveform & 3][index & 0xFF];
    }

private:
    // One LFO's AM amplitude and PM value for this sample.
    void LfoSample(uint32_t lfo, uint32_t waveform, uint32_t position, uint32_t& am, int32_t& pm) const;
    void AdvanceNoiseAndLfo(uint32_t n);
    void WriteNoiseWave(uint32_t lfsr, uint32_t position1, uint32_t position2);
    // Recomputes one LFO's AM and PM outputs when its sample may have changed.
    void UpdateLfoOutputs(uint32_t lfo, uint32_t waveform, uint32_t position, uint8_t amDepth, uint8_t pmDepth);

    // The LFO outputs (AM value and product, PM) last computed, and the
    // position they belong to. Between register writes and overrides they
    // depend on the position alone, except for the noise wave, whose table
    // changes under it.
    static constexpr uint32_t kNoCachedPosition = 0x100;
    std::array<uint32_t, 2> mLfoCachedPosition{kNoCachedPosition, kNoCachedPosition};
    std::array<int32_t, 2> mLfoPm{};

    std::array<uint32_t, 2> mLfoCounter{};
    uint32_t mNoiseLfsr = 1;
    uint8_t mNoiseCounter = 0;
    uint8_t mNoiseState = 0;
    std::array<uint8_t, 2> mLfoAm{};
    std::array<uint16_t, 2> mLfoAmProduct{};
    std::array<LfoOverride, 2> mLfoOverride{};
    uint8_t mChannelCapture = 0;
    std::array<int32_t, kChannels> mCapturedOutput{};
    std::array<uint8_t, kRegisterCount> mData{};
    std::array<uint16_t, kOperators> mFixedSubStep{};
    std::array<std::array<int16_t, 256>, 4> mLfoTables{};
};

} // namespace tarn::fm
