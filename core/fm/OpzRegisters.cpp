#include "core/fm/OpzRegisters.h"

#include <algorithm>

#include "core/fm/FmTables.h"
#include "core/fm/NoiseJump.h"

namespace tarn::fm {
namespace {

constexpr uint32_t kLfo2PmDepth = OpzRegisters::kLfo2PmDepth;
constexpr uint32_t kLfo1PmDepth = OpzRegisters::kLfo1PmDepth;
constexpr uint32_t kLfo2Sensitivity = OpzRegisters::kLfo2Sensitivity;
constexpr uint32_t kWaveformFine = OpzRegisters::kWaveformFine;
constexpr uint32_t kShiftReverb = OpzRegisters::kShiftReverb;

constexpr uint32_t kFixedFrequencyStep = 76800;
constexpr uint32_t kLowestOctaveBase = 324;    // below octave 0
constexpr uint32_t kHighestOctaveBase = 82976; // above octave 7

int16_t LfoEntry(int32_t am, int32_t pm)
{
    return static_cast<int16_t>((am & 0xFF) | (pm * 256));
}

// PM scaled by a sensitivity 1..7: 1..5 divide, 6 and 7 multiply.
int32_t ScaledPm(int32_t pm, uint32_t sensitivity)
{
    if (sensitivity == 0)
        return 0;
    if (sensitivity < 6)
        return pm / (1 << (6 - sensitivity));
    return pm * (1 << (sensitivity - 5));
}

uint32_t ScaledRate(uint32_t rate, uint32_t keyScale)
{
    return rate == 0 ? 0 : std::min(2 * rate + keyScale, 63u);
}

} // namespace

OpzRegisters::OpzRegisters()
{
    for (int32_t i = 0; i < 256; ++i) {
        mLfoTables[kLfoSaw][i] = LfoEntry(255 - i, i < 128 ? i : i - 255);
        mLfoTables[kLfoSquare][i] = LfoEntry(i < 128 ? 255 : 0, i < 128 ? 127 : -127);
        int32_t trianglePm = 0;
        if (i < 64)
            trianglePm = 2 * i + 1;
        else if (i < 128)
            trianglePm = 254 - 2 * i;
        else if (i < 192)
            trianglePm = 255 - 2 * i;
        else if (i < 255)
            trianglePm = 2 * i - 510;
        mLfoTables[kLfoTriangle][i] = LfoEntry(i < 128 ? 254 - 2 * i : 2 * i - 256, trianglePm);
    }
    Reset();
}

void OpzRegisters::Reset()
{
    mData.fill(0);
    for (uint32_t c = 0; c < kChannels; ++c)
        mData[0x30 + c] = 0x01;
    mLfoCounter.fill(0);
    mNoiseLfsr = 1;
    mNoiseCounter = 0;
    mNoiseState = 0;
    mLfoAm.fill(0);
    mLfoAmProduct.fill(0);
    mLfoPm.fill(0);
    mLfoCachedPosition.fill(kNoCachedPosition);
    mLfoOverride.fill(LfoOverride{});
    mChannelCapture = 0;
    mCapturedOutput.fill(0);
    mFixedSubStep.fill(0);
    mLfoTables[kLfoNoise].fill(0);
}

void OpzRegisters::CacheOperatorData(uint32_t channel, uint32_t operatorOffset, OperatorCache& cache) const
{
    const uint32_t o = operatorOffset;
    const uint32_t multiple = mData[0x40 + o] & 0x0F;
    cache.multiple = (multiple != 0 ? multiple << 4 : 8u) | (mData[kWaveformFine + o] & 0x0Fu);

    const uint32_t fixedBase = (mData[0x40 + o] & 0x0F) != 0 ? (mData[0x40 + o] & 0x0Fu) << 4 : 8u;
    const uint32_t fixedFrequency = (fixedBase + (mData[kWaveformFine + o] & 0x0Fu)) << ((mData[0x40 + o] >> 4) & 7);
    cache.fixedIncrement = fixedFrequency * kFixedFrequencyStep;
    cache.fixedFrequency = (mData[0x80 + o] & 0x20) != 0;

    const bool lfo1Pm = (mData[kLfo1PmDepth] & 0x7F) != 0 && (mData[0x38 + channel] & 0x70) != 0;
    const bool lfo2Pm = (mData[kLfo2PmDepth] & 0x7F) != 0 && (mData[kLfo2Sensitivity + channel] & 0x70) != 0;
    cache.pmDynamic = !cache.fixedFrequency && (lfo1Pm || lfo2Pm);

    cache.totalLevel = TotalLevel(o);

    const uint32_t sustain = mData[0xE0 + o] >> 4;
    cache.sustainLevel = sustain == 15 ? 1023 : sustain * 32;

    // The envelope shift never applies to the final carrier (register slot 3).
    cache.envelopeShift = o >= 0x18 ? 0 : static_cast<uint8_t>(mData[kShiftReverb + o] >> 6);
    cache.waveform = static_cast<uint8_t>((mData[kWaveformFine + o] >> 4) & 7);
    cache.amEnabled = (mData[0xA0 + o] & 0x80) != 0;

    CacheOperatorPitch(PitchOf(channel), operatorOffset, cache, false);
}

bool OpzRegisters::CacheOperatorPitch(const ChannelPitch& pitch, uint32_t operatorOffset, OperatorCache& cache,
                                      bool ratesBuilt) const
{
    const uint32_t o = operatorOffset;
    cache.frequency = pitch.frequency;

    const uint32_t detune1 = (mData[0x40 + o] >> 4) & 7;
    const int32_t detune = DT1_TABLE[pitch.keyCode * 4 + (detune1 & 3)];
    cache.detune = (detune1 & 4) != 0 ? -detune : detune;

    cache.octave = pitch.octave;
    cache.keyStepPosition = pitch.keyPosition + DT2_TABLE[mData[0xC0 + o] >> 6];

    cache.phaseStep = (cache.fixedFrequency || cache.pmDynamic) ? OperatorCache::kDynamicPhaseStep
                                                                 : KeyedPhaseStep(cache, 0);

    // The rates follow the key code only through the key scaling, which
    // moves once every one to eight key codes.
    const uint32_t keyScale = pitch.keyCode >> ((mData[0x80 + o] >> 6) ^ 3);
    if (ratesBuilt && keyScale == cache.keyScale)
        return false;
    cache.keyScale = static_cast<uint8_t>(keyScale);
    cache.rates[0] = 0;
    cache.rates[kEnvelopeAttack] = static_cast<uint8_t>(ScaledRate(mData[0x80 + o] & 0x1F, keyScale));
    cache.rates[kEnvelopeDecay] = static_cast<uint8_t>(ScaledRate(mData[0xA0 + o] & 0x1F, keyScale));
    cache.rates[kEnvelopeSustain] = static_cast<uint8_t>(ScaledRate(mData[0xC0 + o] & 0x1F, keyScale));
    const uint32_t release = std::min(4 * (mData[0xE0 + o] & 0x0Fu) + 2 + keyScale, 63u);
    cache.rates[kEnvelopeRelease] = static_cast<uint8_t>(release);
    const uint32_t reverbRate = mData[kShiftReverb + o] & 7;
    cache.rates[kEnvelopeReverb] = static_cast<uint8_t>(
        reverbRate == 0 ? release : std::min(release, std::min(4 * reverbRate + 2 + keyScale, 63u)));
    return true;
}

bool OpzRegisters::SamePitchInputs(uint32_t operatorOffset, uint32_t otherOffset) const
{
    // Detune 1, multiple, key scaling, fixed frequency, attack, decay 2 and
    // detune 2 whole; the fine multiple, decay 1, release and reverb rates.
    const auto same = [&](uint32_t base, uint8_t bits) {
        return ((mData[base + operatorOffset] ^ mData[base + otherOffset]) & bits) == 0;
    };
    return same(0x40, 0xFF) && same(0x80, 0xFF) && same(0xC0, 0xFF) && same(kWaveformFine, 0x0F) &&
           same(0xA0, 0x1F) && same(0xE0, 0x0F) && same(kShiftReverb, 0x07);
}

uint32_t OpzRegisters::ComputePhaseStep(uint32_t channel, uint32_t operatorOffset, const OperatorCache& cache,
                                        int32_t pmPair)
{
    if (cache.fixedFrequency)
        return FixedPhaseStep(operatorOffset, cache);
    return KeyedPhaseStep(cache, PmDelta(channel, pmPair));
}

uint32_t OpzRegisters::FixedPhaseStep(uint32_t operatorOffset, const OperatorCache& cache)
{
    // The frequency in steps of 76,800 phase units, with a 12-bit sub-step
    // carried from sample to sample.
    const uint32_t sum = cache.fixedIncrement + mFixedSubStep[operatorOffset];
    mFixedSubStep[operatorOffset] = static_cast<uint16_t>(sum & 0xFFF);
    return (sum >> 10) & 0x3FFFFC;
}

int32_t OpzRegisters::PmDelta(uint32_t channel, int32_t pmPair) const
{
    return ScaledPm(static_cast<int8_t>(pmPair & 0xFF), (mData[0x38 + channel] >> 4) & 7) +
           ScaledPm(static_cast<int8_t>((pmPair >> 8) & 0xFF), (mData[kLfo2Sensitivity + channel] >> 4) & 7);
}

uint32_t OpzRegisters::KeyedPhaseStep(const OperatorCache& cache, int32_t pmDelta)
{
    int32_t octave = cache.octave;
    int32_t e = cache.keyStepPosition + pmDelta;
    // Fold the key position into one octave of the table, by whole octaves
    // (768 steps each, the octave moving by one per fold), then take the
    // limits: below octave 0 the base step is 324, above octave 7 it is
    // 82,976. One fold (two above) is enough for one LFO, but both LFOs at
    // PM depth 127 and sensitivity 7 move the position by up to 1,008 each
    // way: from -1,008 to 767 + 608 (detune 2) + 1,008 = 2,383. A single
    // fold would then read outside the table; folding until it lies inside
    // keeps the step on the pitch the position names.
    while (e < 0) {
        e += kPhaseTableLength;
        --octave;
    }
    while (e >= static_cast<int32_t>(kPhaseTableLength)) {
        e -= kPhaseTableLength;
        ++octave;
    }
    uint32_t base = 0;
    if (octave < 0)
        base = kLowestOctaveBase;
    else if (octave > 7)
        base = kHighestOctaveBase;
    else
        base = PHASE_TABLE[e] >> (7 - octave);

    const uint32_t step = ((base + static_cast<uint32_t>(cache.detune)) * cache.multiple) >> 4;
    return step * 4;
}

inline void OpzRegisters::LfoSample(uint32_t lfo, uint32_t waveform, uint32_t position, uint32_t& am,
                                    int32_t& pm) const
{
    const LfoOverride& forced = mLfoOverride[lfo];
    if (forced.enable == 0) {
        const int16_t entry = mLfoTables[waveform][position];
        am = static_cast<uint32_t>(entry & 0xFF);
        pm = entry >> 8;
        return;
    }
    if (waveform == kLfoNoise) {
        am = forced.amPosition;
        const int32_t p = forced.pmPosition;
        pm = p < 128 ? -p : 255 - p;
        return;
    }
    am = static_cast<uint32_t>(mLfoTables[waveform][forced.amPosition] & 0xFF);
    pm = mLfoTables[waveform][forced.pmPosition] >> 8;
}

namespace {

// Noise: two steps per sample. Each shifts in 1 XOR bit 13 XOR bit 16;
// every (frequency + 1) steps the state takes bit 17. Both shifts at once:
// the second step's new bit comes from bits 12 and 15 of the register
// before the first, and bit 17 after each step is bit 16, then bit 15.
inline void StepNoise(uint32_t frequency, uint32_t& lfsr, uint32_t& counter, uint32_t& state)
{
    const uint32_t before = lfsr;
    lfsr = (before << 2) | (~((before >> 12) ^ (before >> 15)) & 3);
    for (uint32_t bit : {16u, 15u}) {
        if (counter >= frequency) {
            counter = 0;
            state = (before >> bit) & 1;
        } else {
            ++counter;
        }
    }
}

uint32_t LfoIncrement(uint32_t rate)
{
    return (0x10 | (rate & 0x0F)) << (rate >> 4);
}

} // namespace

// The noise wave is written one entry ahead of each LFO, so the value at
// the current position holds still for a whole LFO step.
inline void OpzRegisters::WriteNoiseWave(uint32_t lfsr, uint32_t position1, uint32_t position2)
{
    const int32_t noise = static_cast<int32_t>((lfsr >> 17) & 0xFF);
    const int16_t noiseEntry = LfoEntry(noise, static_cast<int8_t>(noise));
    mLfoTables[kLfoNoise][(position1 + 1) & 0xFF] = noiseEntry;
    mLfoTables[kLfoNoise][(position2 + 1) & 0xFF] = noiseEntry;
}

int32_t OpzRegisters::ClockNoiseAndLfo()
{
    uint32_t lfsr = mNoiseLfsr;
    uint32_t counter = mNoiseCounter;
    uint32_t state = mNoiseState;
    StepNoise(mData[0x0F] & 0x1Fu, lfsr, counter, state);
    mNoiseLfsr = lfsr;
    mNoiseCounter = static_cast<uint8_t>(counter);
    mNoiseState = static_cast<uint8_t>(state);

    mLfoCounter[0] += LfoIncrement(mData[0x18]);
    mLfoCounter[1] += LfoIncrement(mData[0x16]);
    const uint32_t position1 = (mLfoCounter[0] >> 22) & 0xFF;
    const uint32_t position2 = (mLfoCounter[1] >> 22) & 0xFF;
    WriteNoiseWave(lfsr, position1, position2);

    UpdateLfoOutputs(0, mData[0x1B] & 3, position1, mData[0x19], mData[kLfo1PmDepth]);
    UpdateLfoOutputs(1, (mData[0x1B] >> 2) & 3, position2, mData[0x17], mData[kLfo2PmDepth]);
    return (mLfoPm[0] & 0xFF) | ((mLfoPm[1] & 0xFF) << 8);
}

// As n single steps; the state that moves every sample stays in locals.
void OpzRegisters::ClockNoiseAndLfo(uint32_t n, LfoNoiseOutputs* out)
{
    if (out == nullptr) {
        AdvanceNoiseAndLfo(n);
        return;
    }
    uint32_t lfsr = mNoiseLfsr;
    uint32_t counter = mNoiseCounter;
    uint32_t state = mNoiseState;
    uint32_t lfoCounter1 = mLfoCounter[0];
    uint32_t lfoCounter2 = mLfoCounter[1];
    const uint32_t frequency = mData[0x0F] & 0x1Fu;
    const uint32_t increment1 = LfoIncrement(mData[0x18]);
    const uint32_t increment2 = LfoIncrement(mData[0x16]);
    const uint32_t waveform1 = mData[0x1B] & 3;
    const uint32_t waveform2 = (mData[0x1B] >> 2) & 3;
    const uint8_t amDepth1 = mData[0x19];
    const uint8_t amDepth2 = mData[0x17];
    const uint8_t pmDepth1 = mData[kLfo1PmDepth];
    const uint8_t pmDepth2 = mData[kLfo2PmDepth];
    LfoNoiseOutputs outputs;
    const auto takeOutputs = [&] {
        outputs.pmPair = (mLfoPm[0] & 0xFF) | ((mLfoPm[1] & 0xFF) << 8);
        outputs.amProduct = mLfoAmProduct;
        outputs.amValue = mLfoAm;
    };
    takeOutputs();
    for (uint32_t i = 0; i < n; ++i) {
        StepNoise(frequency, lfsr, counter, state);
        lfoCounter1 += increment1;
        lfoCounter2 += increment2;
        const uint32_t position1 = (lfoCounter1 >> 22) & 0xFF;
        const uint32_t position2 = (lfoCounter2 >> 22) & 0xFF;
        WriteNoiseWave(lfsr, position1, position2);
        if (position1 != mLfoCachedPosition[0] || position2 != mLfoCachedPosition[1]) {
            UpdateLfoOutputs(0, waveform1, position1, amDepth1, pmDepth1);
            UpdateLfoOutputs(1, waveform2, position2, amDepth2, pmDepth2);
            takeOutputs();
        }
        outputs.noiseState = static_cast<uint8_t>(state);
        out[i] = outputs;
    }
    mNoiseLfsr = lfsr;
    mNoiseCounter = static_cast<uint8_t>(counter);
    mNoiseState = static_cast<uint8_t>(state);
    mLfoCounter[0] = lfoCounter1;
    mLfoCounter[1] = lfoCounter2;
}

// The steps without the per-sample outputs: noise, LFO counters and the
// noise wave end where n single steps would leave them, without stepping
// sample by sample (a silent chip advances this way; see NoiseJump.h). The
// LFO outputs are brought up to date once, for the last sample.
void OpzRegisters::AdvanceNoiseAndLfo(uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t steps = 2 * n;
    NoiseJump noise(mNoiseLfsr);
    const uint32_t increment1 = LfoIncrement(mData[0x18]);
    const uint32_t increment2 = LfoIncrement(mData[0x16]);
    // The noise wave entry ahead of each LFO is written every sample; of the
    // writes only the last at each entry survives: the one at the last sample
    // of each run of samples on one position. Runs of both LFOs are taken in
    // sample order, so a later write wins as it would.
    LfoRuns runs1(mLfoCounter[0], increment1, n);
    LfoRuns runs2(mLfoCounter[1], increment2, n);
    uint32_t sample = 0; // samples the noise jump has reached
    while (!runs1.Done() || !runs2.Done()) {
        LfoRuns& next = runs2.Done() || (!runs1.Done() && runs1.RunEnd() <= runs2.RunEnd()) ? runs1 : runs2;
        const uint32_t end = next.RunEnd();
        noise.Advance(2 * (end - sample));
        sample = end;
        const int32_t value = static_cast<int32_t>((noise.Register() >> 17) & 0xFF);
        mLfoTables[kLfoNoise][(next.Position() + 1) & 0xFF] = LfoEntry(value, static_cast<int8_t>(value));
        next.NextRun();
    }
    noise.Advance(2 * (n - sample));

    uint32_t counter = mNoiseCounter;
    const uint32_t frequency = mData[0x0F] & 0x1Fu;
    // Each step past the frequency restarts the counter and takes bit 17:
    // the state is that of the last restart within the steps, if any.
    const uint32_t firstRestart = counter >= frequency ? 1 : frequency - counter + 1;
    if (firstRestart > steps) {
        counter += steps;
    } else {
        const uint32_t lastRestart = firstRestart + (steps - firstRestart) / (frequency + 1) * (frequency + 1);
        counter = steps - lastRestart;
        mNoiseState = static_cast<uint8_t>(noise.BitAfterStep(17, steps - lastRestart));
    }
    mNoiseCounter = static_cast<uint8_t>(counter);
    mNoiseLfsr = noise.Register();
    mLfoCounter[0] += increment1 * n;
    mLfoCounter[1] += increment2 * n;
    // A noise wave's entry may have changed under an unchanged position.
    mLfoCachedPosition.fill(kNoCachedPosition);
    UpdateLfoOutputs(0, mData[0x1B] & 3, (mLfoCounter[0] >> 22) & 0xFF, mData[0x19], mData[kLfo1PmDepth]);
    UpdateLfoOutputs(1, (mData[0x1B] >> 2) & 3, (mLfoCounter[1] >> 22) & 0xFF, mData[0x17], mData[kLfo2PmDepth]);
}

inline void OpzRegisters::UpdateLfoOutputs(uint32_t lfo, uint32_t waveform, uint32_t position, uint8_t amDepth,
                                           uint8_t pmDepth)
{
    if (position == mLfoCachedPosition[lfo])
        return;
    uint32_t am = 0;
    int32_t pm = 0;
    LfoSample(lfo, waveform, position, am, pm);
    mLfoAmProduct[lfo] = static_cast<uint16_t>((amDepth & 0x7Fu) * am);
    mLfoAm[lfo] = static_cast<uint8_t>(mLfoAmProduct[lfo] >> 7);
    mLfoPm[lfo] = pm * (pmDepth & 0x7F) / 128;
    const bool tableMoves = waveform == kLfoNoise && mLfoOverride[lfo].enable == 0;
    mLfoCachedPosition[lfo] = tableMoves ? kNoCachedPosition : position;
}

uint32_t OpzRegisters::LfoAmOffset(uint32_t channel) const
{
    const uint32_t sensitivity1 = mData[0x38 + channel] & 3;
    const uint32_t sensitivity2 = mData[kLfo2Sensitivity + channel] & 3;
    uint32_t sum = 0;
    if (sensitivity1 != 0)
        sum += (static_cast<uint32_t>(mLfoAmProduct[0]) << (sensitivity1 - 1)) >> 6;
    if (sensitivity2 != 0)
        sum += (static_cast<uint32_t>(mLfoAmProduct[1]) << (sensitivity2 - 1)) >> 6;
    return 2 * sum;
}

uint32_t OpzRegisters::NoiseAmOffset(uint32_t channel) const
{
    const uint32_t sensitivity1 = mData[0x38 + channel] & 3;
    const uint32_t sensitivity2 = mData[kLfo2Sensitivity + channel] & 3;
    uint32_t sum = 0;
    if (sensitivity1 != 0)
        sum += static_cast<uint32_t>(mLfoAm[0]) << (sensitivity1 - 1);
    if (sensitivity2 != 0)
        sum += static_cast<uint32_t>(mLfoAm[1]) << (sensitivity2 - 1);
    return sum;
}

} // namespace tarn::fm
