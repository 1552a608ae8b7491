// Single settings of a playing part: a value of its voice, a byte of the
// effect block, the multi-timbral switch. Each setter stores the value and
// rewrites exactly the registers and software state that depend on it, on
// the part's own voice slots.

#include <algorithm>
#include <array>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceTables.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceRegisterMapping.h"
#include "core/engine/VoiceTables.h"
#include "patch/PerformanceValidation.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zTablePacking.h"

namespace tarn {

using namespace voice_row;
// Routes one voice parameter of a part by its flat index. Indices below kOperatorValueCount are
// operator values; the rest are common rows, with row = index - kOperatorValueCount. Returns false
// for an out-of-range part or index and for the rows in default. For handled common rows it
// returns true even when the stored value did not change.
bool PerformanceEngine::SetPartVoiceParam(int part, int index, int value) {
  const EditScope edit(*this);
  if (part < 0 || part >= kPartCount || index < 0 || index >= kVoiceParamCount) return false;
  if (index < kOperatorValueCount) return SetPartOperatorParam(part, index, value);
  PartState& state = P(part);
  const int row = index - kOperatorValueCount;
  switch (row) {
    case kAlgorithm:
      // Algorithm and feedback share register 0x20, so each is set as a pair, with the other's
      // value read from the voice.
      return SetPartAlgorithm(part, value, CommonValue(state.voice, kFeedback));
    case kFeedback:
      return SetPartAlgorithm(part, CommonValue(state.voice, kAlgorithm), value);
    case kLfoWave:
    case kLfoSync:
    case kLfoSpeed:
    case kLfoDelay:
    case kLfoPitchModDepth:
    case kLfoAmpModDepth:
      return SetPartLfoParam(part, index, value);
    case kPitchModSensitivity:
      // Pitch and amplitude sensitivity are likewise set as a pair, with the other's value read
      // from the voice.
      return SetPartLfoSensitivity(part, value, CommonValue(state.voice, kAmpModSensitivity));
    case kAmpModSensitivity:
      return SetPartLfoSensitivity(part, CommonValue(state.voice, kPitchModSensitivity), value);
    case kModWheelPitch:
    case kModWheelAmplitude:
    case kFootPitch:
    case kFootAmplitude:
    case kBreathPitch:
    case kBreathAmplitude:
      // Only a changed value, and only the shared LFOs (k = 0, 1) whose source part is this part,
      // lead to depths being recomputed.
      if (SetVoiceParamClamped(state.voice, index, value)) {
        for (int k = 0; k < 2; ++k) {
          if (mLfoSourcePart[static_cast<std::size_t>(k)] == part) UpdateSharedLfoDepths(k);
        }
      }
      return true;
    case kBreathPitchBias:
    case kPitchBendRange:
      // Pitch bias and bend range act only through slot pitch, so only slots of this part that
      // have started are repitched.
      if (SetVoiceParamClamped(state.voice, index, value)) {
        const uint32_t mask = PartMask(part);
        // Bit s of the part mask selects voice slot s; slots run over 8 per chip, e.g. 2 chips
        // give slots 0..15.
        for (int s = 0; s < mChips.chipCount * 8; ++s) {
          if ((mask & (1u << s)) != 0 && S(s).started) UpdateSlotPitch(part, s);
        }
      }
      return true;
    case kBreathEgBias:
    case kFootVolume:
      // These feed the output levels, which are recomputed on every slot of the part whether it is
      // sounding or not.
      if (SetVoiceParamClamped(state.voice, index, value)) {
        const uint32_t mask = PartMask(part);
        for (int s = 0; s < mChips.chipCount * 8; ++s) {
          if ((mask & (1u << s)) != 0) UpdatePartSlotLevels(part, s);
        }
      }
      return true;
    case kPortamentoMode:
    case kPortamentoTime:
      SetVoiceParamClamped(state.voice, index, value);  // read at the next note
      return true;
    case kTranspose:
      if (SetVoiceParamClamped(state.voice, index, value)) RetunePart(part);
      return true;
    case kReverbRate:
      // The reverb rate is an argument of each operator's envelope shift, so all four operators of
      // each slot are rewritten, each with its own EG shift.
      if (SetVoiceParamClamped(state.voice, index, value)) {
        const uint32_t mask = PartMask(part);
        for (int s = 0; s < mChips.chipCount * 8; ++s) {
          if ((mask & (1u << s)) == 0) continue;
          for (int op = 1; op <= 4; ++op) {
            mChips[ChipOf(s)].SetEnvelopeShift(ChannelOf(s), op, OpValue(state.voice, op, kOpEgShift),
                                               CommonValue(state.voice, kReverbRate));
          }
        }
      }
      return true;
    default:  // poly/mono, portamento foot switch, sustain, chorus belong to the voice as a whole
      return false;
  }
}

// Stores one operator value and rewrites only the registers built from it. For index = 2 *
// kOperatorParamRows + 1 this gives op 3 and row 1.
bool PerformanceEngine::SetPartOperatorParam(int part, int index, int value) {
  PartState& state = P(part);
  // An unchanged value returns true with no register writes.
  if (!SetVoiceParamClamped(state.voice, index, value)) return true;
  const int op = index / kOperatorParamRows + 1;
  const int row = index % kOperatorParamRows;
  const uint32_t mask = PartMask(part);
  const VoiceParams& voice = state.voice;
  // Writes one byte at the given register base for operator op on every slot in the part's mask.
  auto write = [&](uint8_t base, uint8_t byte) { WriteChipsByVoiceMask(mChips, mask, op, base, byte); };
  switch (row) {
    // Fixed frequency enters both the 0x40 and 0x80 bytes, so both are rebuilt from the voice.
    case kOpFixedFrequency:
      write(0x40, OpRegDetuneMultiple(voice, op));
      write(0x80, OpRegKeyScaleAttack(voice, op));
      break;
    case kOpAttackRate:
    case kOpRateScaling:
      write(0x80, OpRegKeyScaleAttack(voice, op));
      break;
    case kOpFixedRange:
    case kOpDetune:
      write(0x40, OpRegDetuneMultiple(voice, op));
      break;
    // Frequency is spread over the 0x40 and 0xC0 bytes, so both are rewritten.
    case kOpFrequency:
      write(0x40, OpRegDetuneMultiple(voice, op));
      write(0xC0, OpRegDetune2Decay2(voice, op));
      break;
    case kOpDecay2Rate:
      write(0xC0, OpRegDetune2Decay2(voice, op));
      break;
    case kOpDecay1Rate:
    case kOpAmEnable:
      write(0xA0, OpRegAmDecay1(voice, op));
      break;
    case kOpDecay1Level:
    case kOpReleaseRate:
      write(0xE0, OpRegSustainRelease(voice, op));
      break;
    // An operator enable change is applied by keying on again each slot of the part that is held
    // by its key or by sustain.
    case kOpEnable:
      for (int s = 0; s < mChips.chipCount * 8; ++s) {
        if ((mask & (1u << s)) != 0 && (S(s).keyDown || S(s).sustained)) KeyOnSlot(part, s);
      }
      break;
    case kOpWaveform:
    case kOpFrequencyFine:
    case kOpEgShift:
      for (int s = 0; s < mChips.chipCount * 8; ++s) {
        if ((mask & (1u << s)) == 0) continue;
        OpzChip& chip = mChips[ChipOf(s)];
        // EG shift is set together with the reverb rate, and waveform together with fine
        // frequency, so either row rewrites its whole pair.
        if (row == kOpEgShift) {
          chip.SetEnvelopeShift(ChannelOf(s), op, OpValue(voice, op, kOpEgShift), CommonValue(voice, kReverbRate));
        } else {
          chip.SetWaveform(ChannelOf(s), op, OpValue(voice, op, kOpWaveform), OpValue(voice, op, kOpFrequencyFine));
        }
      }
      break;
    default:  // output level, velocity sensitivity, level scaling, EG bias sensitivity
      for (int s = 0; s < mChips.chipCount * 8; ++s) {
        if ((mask & (1u << s)) != 0) UpdatePartSlotLevels(part, s);
      }
      break;
  }
  return true;
}

// Clamps both values to 0..7, so algorithm 9 is stored as 7. The 0x20 byte goes to every channel
// in the mask only if either value changed. Levels are recomputed only when the algorithm changed;
// a change in feedback alone does not recompute them.
bool PerformanceEngine::SetPartAlgorithm(int part, int algorithm, int feedback) {
  PartState& state = P(part);
  const bool algorithmChanged =
      SetVoiceParamClamped(state.voice, CommonParamIndex(kAlgorithm), std::clamp(algorithm, 0, 7));
  const bool feedbackChanged =
      SetVoiceParamClamped(state.voice, CommonParamIndex(kFeedback), std::clamp(feedback, 0, 7));
  if (!algorithmChanged && !feedbackChanged) return true;
  const uint32_t mask = PartMask(part);
  WriteChipsByChannelMask(mChips, mask, 0x20, ChannelRegAlgorithm(state.voice));
  UpdatePartOutput(part);  // restores the output bit of 0x20
  if (algorithmChanged) {
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0) UpdatePartSlotLevels(part, s);
    }
  }
  return true;
}

// Pitch sensitivity is clamped to 0..7 and amplitude sensitivity to 0..3 (5 becomes 3). Only an
// actual change refreshes the chip sensitivity and the part's own LFO offsets.
bool PerformanceEngine::SetPartLfoSensitivity(int part, int pitchSensitivity, int ampSensitivity) {
  PartState& state = P(part);
  const bool pitchChanged =
      SetVoiceParamClamped(state.voice, CommonParamIndex(kPitchModSensitivity), std::clamp(pitchSensitivity, 0, 7));
  const bool ampChanged =
      SetVoiceParamClamped(state.voice, CommonParamIndex(kAmpModSensitivity), std::clamp(ampSensitivity, 0, 3));
  if (pitchChanged || ampChanged) {
    UpdatePartLfoSensitivity(part);
    UpdateOwnLfoOffsets(part, true);
  }
  return true;
}

// Stores one LFO row, then updates in this order: the part's vibrato step or delay, each shared
// LFO sourced from this part, then the part's own LFO if it uses one.
bool PerformanceEngine::SetPartLfoParam(int part, int index, int value) {
  PartState& state = P(part);
  SetVoiceParamClamped(state.voice, index, value);
  const int row = index - kOperatorValueCount;
  const std::size_t pi = static_cast<std::size_t>(part);
  // The clamped value read back is used from here on; only the speed table lookup uses the raw
  // value.
  const int stored = state.voice.values[static_cast<std::size_t>(index)];
  // Only raw speeds 0..99 index VibratoStepTable; any other value leaves the vibrato step
  // unchanged.
  if (row == kLfoSpeed && value >= 0 && value <= 99) {
    mVibratoLfo[pi].step = VibratoStepTable[static_cast<std::size_t>(value)];
  }
  if (row == kLfoDelay) mVibratoDelay[pi].SetDelay(stored);
  const bool sampleAndHold = CommonValue(state.voice, kLfoWave) == kLfoWaveSampleAndHold;
  // With a sample-and-hold wave, a depth change also reconfigures the LFO; with any other wave,
  // depth needs only the depth update.
  const bool depth = row == kLfoPitchModDepth || row == kLfoAmpModDepth;

  for (int k = 0; k < 2; ++k) {
    if (mLfoSourcePart[static_cast<std::size_t>(k)] != part) continue;
    const std::size_t ki = static_cast<std::size_t>(k);
    VoiceParams& lfoVoice = mSharedLfoVoice[ki];
    // The shared LFO has its own voice copy, which must hold the new value before registers are
    // built from it.
    lfoVoice.values[static_cast<std::size_t>(index)] = stored;
    if (row == kLfoSpeed) {
      // LFO 0's rate goes to register 0x18 and LFO 1's to 0x16, on all chips.
      WriteAllChips(mChips, k == 0 ? 0x18 : 0x16, LfoRateRegister(lfoVoice));
      mSharedLfo[ki].Reconfigure();
    } else if (row == kLfoWave || row == kLfoSync) {
      // Only this LFO's wave and sync bits change; the other LFO keeps its own.
      const int waveShift = k == 0 ? 0 : 2;
      const int syncBit = 4 + k;
      // Read from chip 0's shadow and written to all chips. For k = 1: waveShift 2 and syncBit 5
      // clear bits 2, 3 and 5, then wave 2 with sync 1 sets 0x28.
      int control = mChips[0].Shadow(0x1B);
      control &= ~((3 << waveShift) | (1 << syncBit));
      control |= (CommonValue(lfoVoice, kLfoWave) & 3) << waveShift;
      control |= (CommonValue(lfoVoice, kLfoSync) & 1) << syncBit;
      WriteAllChips(mChips, 0x1B, static_cast<uint8_t>(control));
      if (row == kLfoWave) mSharedLfo[ki].Reconfigure();
    } else if (row == kLfoDelay) {
      mSharedLfoDelay[ki].SetDelay(stored);
    } else if (depth && sampleAndHold) {
      mSharedLfo[ki].Reconfigure();
    }
    // Every row ends with the current output pushed and the depths recomputed, so the chips follow
    // even after a delay change.
    mSharedLfo[ki].PushCurrentOutput();
    UpdateSharedLfoDepths(k);
  }

  // The own LFO writes no chip register; it takes the delay, a reconfigure for speed, wave or
  // sample-and-hold depth, and then the offsets.
  if (UsesOwnLfo(part)) {
    if (row == kLfoDelay) mOwnLfoDelay[pi].SetDelay(stored);
    if (row == kLfoSpeed || row == kLfoWave || (depth && sampleAndHold)) mOwnLfo[pi].Reconfigure();
    mOwnLfo[pi].PushCurrentOutput();
    UpdateOwnLfoOffsets(part, true);
  }
  return true;
}

// Changes one byte by round trip: the current data is encoded to the SysEx block, one byte is
// replaced, and the block is decoded and validated. Only a block that passes both replaces
// mEffectData, so a refused byte keeps the old data. The value must fit 7 bits (0..127).
bool PerformanceEngine::SetEffectDataByte(int position, int value) {
  const EditScope edit(*this);
  if (position < 0 || position >= kEffectDataSize || value < 0 || value > 127) return false;
  std::array<uint8_t, kEffectBlockSize> bytes{};
  EffectDataToSysEx(mEffectData, bytes);
  bytes[static_cast<std::size_t>(position)] = static_cast<uint8_t>(value);
  EffectData decoded;
  if (!DecodeEffectData(bytes.data(), bytes.size(), decoded) || !ValidateEffectData(decoded)) return false;
  mEffectData = decoded;
  // Effect settings feed the levels of every part.
  UpdateAllPartLevels();
  return true;
}

// The same value returns true untouched. Otherwise, for each part, echoes and held notes are
// cleared and each slot of its mask is keyed off and freed (note, chord key and chord channel set
// to -1). The flag changes only after this.
bool PerformanceEngine::SetMultiTimbral(bool on) {
  const EditScope edit(*this);
  if (on == mMultiTimbral) return true;
  for (int p = 0; p < kPartCount; ++p) {
    ClearPartEchoes(p);
    HeldNotes& held = mHeldNotes[static_cast<std::size_t>(p)];
    held.held.fill(false);
    held.count = 0;
    const uint32_t mask = PartMask(p);
    // This loop runs over kSlotCount rather than chipCount * 8.
    for (int s = 0; s < kSlotCount; ++s) {
      if ((mask & (1u << s)) == 0) continue;
      KeyOffSlot(s);
      S(s).keyDown = false;
      S(s).sustained = false;
      S(s).note = -1;
      mChordKey[static_cast<std::size_t>(s)] = -1;
      mChordChannel[static_cast<std::size_t>(s)] = -1;
    }
    // With effect select 2 every part's levels are refreshed, once for each part, inside this
    // loop.
    if (mCommon.effectSelect == 2) UpdateAllPartLevels();
  }
  mMultiTimbral = on;
  return true;
}

}  // namespace tarn
