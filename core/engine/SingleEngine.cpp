/*
 * Drives one voice across the channels of one or more OPZ chips, eight slots per chip. ApplyVoice
 * writes every register from voice_ and controllers_, and SetVoiceParam rewrites only the
 * registers that a single parameter feeds. Poly notes take the oldest free slot, or steal the
 * oldest busy one, through PickVoiceSlot, which PerformanceEngine shares. Mono notes play on slot
 * 0 from an ordered key list. Controllers rewrite the derived LFO depth, level and pitch
 * registers, and Render splits each block wherever the LFO, the glide, the LFO delay or a
 * held-back key-off needs a step.
 */
#include "core/engine/SingleEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/engine/Glide.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceRegisterMapping.h"
#include "core/engine/VoiceToChannels.h"

namespace tarn {

using namespace voice_row;
namespace {

// Flat parameter indices of the LFO fields, compared against the index that SetVoiceParam
// receives.
constexpr int kLfoWaveIndex = CommonParamIndex(kLfoWave);
constexpr int kLfoSpeedIndex = CommonParamIndex(kLfoSpeed);
constexpr int kLfoPitchDepthIndex = CommonParamIndex(kLfoPitchModDepth);
constexpr int kLfoAmpDepthIndex = CommonParamIndex(kLfoAmpModDepth);

// Total-level registers of OP1, OP2, OP3, OP4 (register slots 3, 1, 2, 0).
constexpr uint8_t kTotalLevelBase[4] = {0x78, 0x68, 0x70, 0x60};


}  // namespace

// Init applies the default voice to the chips at construction.
SingleEngine::SingleEngine() : lfo_(chips_, voice_, SoftwareLfo::Target::Lfo1) { Init(); }

bool SingleEngine::IsMono() const { return CommonValue(voice_, kPolyMono) == 1; }

int SingleEngine::PortamentoTime() const { return CommonValue(voice_, kPortamentoTime); }

// A key moved by whole octaves so that it stays playable after transposition.
double SingleEngine::Fold(int key) const {
  // The transpose is centred on 24. The key is shifted by it, folded into the chip's range and
  // shifted back, so the result stays in untransposed key units and serves as a slot pitch. A
  // transpose of 24 gives shift 0, and the key itself is folded.
  const int shift = CommonValue(voice_, kTranspose) - 24;
  return static_cast<double>(FoldKeyIntoChipRange(key + shift) - shift);
}

// ---------------------------------------------------------------------------
// Configuration

void SingleEngine::Init() {
  ClearState();
  ApplyVoice();
}

// Resets state to the default voice without writing any voice registers; ApplyVoice must follow to
// bring the chips in line.
void SingleEngine::ClearState() {
  SetVoiceDefaults(voice_);
  controllers_ = Controllers{};
  monoCount_ = 0;
  monoRising_ = true;
  slots_.fill(VoiceSlot{});
  minimumKeyOn_.Clear();
  startCounter_ = 0;
  portamentoTickSamples_ = 0;
  lfoDelay_.Reset();
  lfo_.Reset();
  for (int c = 0; c < chips_.chipCount; ++c) chips_[c].Reset();
}

void SingleEngine::ApplyVoice() {
  // The LFO delay is set before UpdateLfoDepths, which reads its depth scale. Levels and pitches
  // come last, once the voice registers are in place.
  ApplyVoiceToChannels(voice_, chips_, ActiveVoiceMask(chips_));
  WriteAllChips(chips_, 0x18, LfoRateRegister(voice_));
  // The delay setting belongs to the voice: without this a voice kept across
  // a polyphony change would lose its LFO delay.
  lfoDelay_.SetDelay(CommonValue(voice_, kLfoDelay));
  UpdateLfoDepths();
  WriteAllChips(chips_, 0x1B, LfoControlRegister(voice_));
  lfo_.PushCurrentOutput();
  UpdateAllSlotLevels();
  UpdateAllPitches();
}

void SingleEngine::SetVoiceCount(int voices) {
  // One chip per eight voices, rounded up and clamped to 1..kMaxChips: 9 voices give 2 chips and 0
  // give 1. An unchanged chip count keeps everything, held notes included.
  const int count = std::clamp((voices + 7) / 8, 1, ChipArray::kMaxChips);
  if (count == chips_.chipCount) return;
  const VoiceParams voice = voice_;
  const Controllers controllers = controllers_;
  chips_.chipCount = count;
  // Init, but the kept voice is applied once instead of after the default
  // voice: a polyphony change comes on the audio thread, often in a block
  // that has much else to do.
  ClearState();
  // The voice and the controllers survive the change, while slots, notes and the mono list start
  // empty on the new chip count.
  voice_ = voice;
  controllers_ = controllers;
  monoCount_ = 0;
  ApplyVoice();
}

void SingleEngine::SetVoiceParam(int index, int value) {
  if (index < 0 || index >= kVoiceParamCount) return;
  // SetVoiceParamClamped reports whether the stored value changed; an unchanged value is normally
  // not re-applied.
  const bool changed = SetVoiceParamClamped(voice_, index, value);
  if (!changed) {
    // The LFO shape and speed are always re-applied: each application
    // restarts the software LFO's sample-and-hold.
    const bool sampleAndHold = CommonValue(voice_, kLfoWave) == kLfoWaveSampleAndHold;
    // Under sample-and-hold the two depth fields count as well, since ApplyCommonParam
    // reconfigures the LFO for them.
    const bool always = index == kLfoWaveIndex || index == kLfoSpeedIndex ||
                        (sampleAndHold && (index == kLfoPitchDepthIndex || index == kLfoAmpDepthIndex));
    if (!always) return;
  }
  // Operator parameters are laid out op by op: op = index / kOperatorParamRows + 1 and the row is
  // the remainder, so index kOperatorParamRows + 2 is row 2 of OP2. Higher indices are common
  // rows, offset by kOperatorValueCount.
  if (index < kOperatorValueCount) {
    ApplyOperatorParam(index / kOperatorParamRows + 1, index % kOperatorParamRows);
  } else {
    ApplyCommonParam(index - kOperatorValueCount);
  }
}

void SingleEngine::WriteOperatorOnAllChannels(int op, uint8_t base, uint8_t value) {
  WriteChipsByVoiceMask(chips_, ActiveVoiceMask(chips_), op, base, value);
}

void SingleEngine::ApplyWaveformOnAllChannels(int op) {
  for (int s = 0; s < SlotCount(); ++s) {
    chips_[ChipOf(s)].SetWaveform(ChannelOf(s), op, OpValue(voice_, op, kOpWaveform),
                                  OpValue(voice_, op, kOpFrequencyFine));
  }
}

void SingleEngine::ApplyEnvelopeShiftOnAllChannels(int op) {
  for (int s = 0; s < SlotCount(); ++s) {
    chips_[ChipOf(s)].SetEnvelopeShift(ChannelOf(s), op, OpValue(voice_, op, kOpEgShift),
                                       CommonValue(voice_, kReverbRate));
  }
}

void SingleEngine::ApplyOperatorParam(int op, int row) {
  switch (row) {
    case kOpEnable:
      // A changed enable flag re-keys every key-down slot. KeyOnSlot first keys off a slot the
      // tracker still holds, so that slot attacks anew with the new operator set.
      for (int s = 0; s < SlotCount(); ++s) {
        if (slots_[static_cast<std::size_t>(s)].keyDown) KeyOnSlot(s);
      }
      break;
    case kOpWaveform:
    case kOpFrequencyFine:
      ApplyWaveformOnAllChannels(op);
      break;
    // Fixed frequency feeds both the detune/multiple register and the key-scale/attack register.
    case kOpFixedFrequency:
      WriteOperatorOnAllChannels(op, 0x40, OpRegDetuneMultiple(voice_, op));
      WriteOperatorOnAllChannels(op, 0x80, OpRegKeyScaleAttack(voice_, op));
      break;
    case kOpFixedRange:
    case kOpDetune:
      WriteOperatorOnAllChannels(op, 0x40, OpRegDetuneMultiple(voice_, op));
      break;
    case kOpFrequency:
      WriteOperatorOnAllChannels(op, 0x40, OpRegDetuneMultiple(voice_, op));
      WriteOperatorOnAllChannels(op, 0xC0, OpRegDetune2Decay2(voice_, op));
      break;
    case kOpOutputLevel:
    case kOpVelocitySensitivity:
    case kOpLevelScaling:
    case kOpEgBiasSensitivity:
      // These level rows recompute all four total levels of every slot.
      UpdateAllSlotLevels();
      break;
    case kOpAttackRate:
    case kOpRateScaling:
      WriteOperatorOnAllChannels(op, 0x80, OpRegKeyScaleAttack(voice_, op));
      break;
    case kOpDecay1Rate:
    case kOpAmEnable:
      WriteOperatorOnAllChannels(op, 0xA0, OpRegAmDecay1(voice_, op));
      break;
    case kOpDecay1Level:
    case kOpReleaseRate:
      WriteOperatorOnAllChannels(op, 0xE0, OpRegSustainRelease(voice_, op));
      break;
    case kOpDecay2Rate:
      WriteOperatorOnAllChannels(op, 0xC0, OpRegDetune2Decay2(voice_, op));
      break;
    case kOpEgShift:
      ApplyEnvelopeShiftOnAllChannels(op);
      break;
    default:
      break;
  }
}

void SingleEngine::ApplyCommonParam(int row) {
  const uint32_t all = ActiveVoiceMask(chips_);
  switch (row) {
    // Algorithm and feedback share register 0x20; only an algorithm change also rewrites the total
    // levels.
    case kAlgorithm:
      WriteChipsByChannelMask(chips_, all, 0x20, ChannelRegAlgorithm(voice_));
      UpdateAllSlotLevels();
      break;
    case kFeedback:
      WriteChipsByChannelMask(chips_, all, 0x20, ChannelRegAlgorithm(voice_));
      break;
    case kLfoWave:
      WriteAllChips(chips_, 0x1B, LfoControlRegister(voice_));
      // A wave change reconfigures the software LFO and pushes its output, whereas a sync change
      // only pushes the output.
      lfo_.Reconfigure();
      lfo_.PushCurrentOutput();
      UpdateLfoDepths();
      break;
    case kLfoSync:
      WriteAllChips(chips_, 0x1B, LfoControlRegister(voice_));
      lfo_.PushCurrentOutput();
      UpdateLfoDepths();
      break;
    case kLfoSpeed:
      WriteAllChips(chips_, 0x18, LfoRateRegister(voice_));
      lfo_.Reconfigure();
      lfo_.PushCurrentOutput();
      break;
    case kLfoDelay:
      lfoDelay_.SetDelay(CommonValue(voice_, kLfoDelay));
      UpdateLfoDepths();
      break;
    case kLfoPitchModDepth:
    case kLfoAmpModDepth:
      UpdateLfoDepths();
      if (CommonValue(voice_, kLfoWave) == kLfoWaveSampleAndHold) {
        lfo_.Reconfigure();
        lfo_.PushCurrentOutput();
      }
      break;
    case kPitchModSensitivity:
    case kAmpModSensitivity:
      WriteChipsByChannelMask(chips_, all, 0x38, ChannelRegSensitivity(voice_));
      break;
    case kModWheelPitch:
    case kModWheelAmplitude:
    case kFootPitch:
    case kFootAmplitude:
    case kBreathPitch:
    case kBreathAmplitude:
      UpdateLfoDepths();
      break;
    case kBreathPitchBias:
    case kPitchBendRange:
    case kTranspose:
      UpdateAllPitches();
      break;
    case kBreathEgBias:
    case kFootVolume:
      UpdateAllSlotLevels();
      break;
    // Switching between poly and mono empties the mono list. Keys held across the switch are then
    // released through ReleaseKeyDownSlot.
    case kPolyMono:
      monoCount_ = 0;
      break;
    case kReverbRate:
      // The reverb rate feeds the envelope shift of all four operators.
      for (int op = 1; op <= 4; ++op) ApplyEnvelopeShiftOnAllChannels(op);
      break;
    default:  // portamento mode, time and foot switch, sustain, chorus: read at the next note
      break;
  }
}

// ---------------------------------------------------------------------------
// Derived register updates

void SingleEngine::UpdateLfoDepths() {
  const LfoDepths depths = ComputeLfoDepths(voice_, controllers_.modWheel, controllers_.foot, controllers_.breath,
                                            lfoDelay_.DepthScale());
  // The AM and PM depths go to the same register, 0x19; the PM write has bit 7 set.
  WriteAllChips(chips_, 0x19, depths.am);
  WriteAllChips(chips_, 0x19, static_cast<uint8_t>(depths.pm | 0x80));
}

void SingleEngine::UpdateSlotLevels(int slot) {
  const VoiceSlot& s = slots_[static_cast<std::size_t>(slot)];
  // A slot that was never started gets 127 on all four total-level registers. A started slot takes
  // its levels from its key and velocity and from the foot, volume and breath controllers.
  std::array<uint8_t, 4> levels{127, 127, 127, 127};
  if (s.started) {
    LevelInputs in;
    in.key = s.key;
    in.velocity = s.velocity;
    in.foot = controllers_.foot;
    in.volume = controllers_.volume;
    in.breath = controllers_.breath;
    levels = ComputeOperatorLevels(voice_, in);
  }
  OpzChip& chip = chips_[ChipOf(slot)];
  for (int op = 0; op < 4; ++op) {
    // Each operator's register address is its base plus the slot's channel on its chip.
    chip.WriteRegister(static_cast<uint8_t>(kTotalLevelBase[op] + ChannelOf(slot)), levels[static_cast<std::size_t>(op)]);
  }
}

void SingleEngine::UpdateAllSlotLevels() {
  for (int s = 0; s < SlotCount(); ++s) UpdateSlotLevels(s);
}

void SingleEngine::UpdatePitch(int slot) {
  const VoiceSlot& s = slots_[static_cast<std::size_t>(slot)];
  // The slot's current pitch, possibly mid-glide, is combined with master tune, bend and breath,
  // then split into a key code and a fraction.
  const double pitch = ComputeNotePitch(voice_, s.currentPitch, controllers_.masterTuneCents, controllers_.pitchBend,
                                        controllers_.breath, 0, 7);
  const KeyCode kc = PitchToKeyCode(pitch);
  OpzChip& chip = chips_[ChipOf(slot)];
  chip.SetKeyCode(ChannelOf(slot), kc.code);
  chip.SetKeyFraction(ChannelOf(slot), kc.fraction);
}

void SingleEngine::UpdateAllPitches() {
  for (int s = 0; s < SlotCount(); ++s) {
    // Free slots (note -1) are not re-pitched.
    if (slots_[static_cast<std::size_t>(s)].note != -1) UpdatePitch(s);
  }
}

void SingleEngine::KeyOnSlot(int slot) {
  // The key-off still held back for the slot's last note comes first, so
  // that this note attacks anew.
  if (minimumKeyOn_.Holding(slot)) KeyOffSlot(slot);
  chips_[ChipOf(slot)].KeyOn(ChannelOf(slot), OpValue(voice_, 1, kOpEnable) != 0, OpValue(voice_, 2, kOpEnable) != 0,
                             OpValue(voice_, 3, kOpEnable) != 0, OpValue(voice_, 4, kOpEnable) != 0);
  minimumKeyOn_.KeyedOn(slot);
}

void SingleEngine::KeyOffSlot(int slot) {
  chips_[ChipOf(slot)].KeyOff(ChannelOf(slot));
  minimumKeyOn_.KeyedOff(slot);
}

void SingleEngine::ReleaseSlot(int slot) {
  VoiceSlot& s = slots_[static_cast<std::size_t>(slot)];
  if (controllers_.sustain) {
    s.keyDown = false;
    s.sustained = true;
    return;
  }
  // A key-off that the minimum key-on tracker holds back is not sent here, but the slot still
  // loses its key-down state and its note.
  if (!minimumKeyOn_.HoldsBack(slot)) KeyOffSlot(slot);
  s.keyDown = false;
  s.sustained = false;
  s.note = -1;
}

// ---------------------------------------------------------------------------
// Notes

int SingleEngine::PickVoiceSlot(const std::array<VoiceSlot, kSlotCount>& slots, uint32_t allowedMask) {
  // Prefers the oldest free slot (neither key-down nor sustained) among the allowed ones,
  // otherwise the oldest busy slot; an empty mask gives -1. Example: slot 0 busy at age 5, slot 1
  // free at age 7 and slot 2 free at age 3 give 2. On equal ages the lower index wins, since only
  // a strictly lower age replaces the pick.
  int freeSlot = -1;
  int busySlot = -1;
  for (uint32_t allowed = allowedMask; allowed != 0; allowed &= allowed - 1) {
    const int i = std::countr_zero(allowed);
    const VoiceSlot& s = slots[static_cast<std::size_t>(i)];
    int& best = (s.keyDown || s.sustained) ? busySlot : freeSlot;
    if (best < 0 || s.age < slots[static_cast<std::size_t>(best)].age) best = i;
  }
  return freeSlot >= 0 ? freeSlot : busySlot;
}

int SingleEngine::InsertMonoKey(int key) {
  // The second key sets the direction: rising when it is above the first. An empty list keeps the
  // previous direction.
  if (monoCount_ == 1) monoRising_ = key > monoKeys_[0];
  // The list stays ordered in the playing direction; its last key sounds.
  int position = monoCount_;
  for (int i = 0; i < monoCount_; ++i) {
    const int k = monoKeys_[static_cast<std::size_t>(i)];
    // A key goes before the first held key beyond it in the playing direction, so equal keys go
    // after it. Example, rising [60, 64]: 62 gives [60, 62, 64] and 64 still sounds, while 67
    // gives [60, 64, 67].
    if (monoRising_ ? k > key : k < key) {
      position = i;
      break;
    }
  }
  bool insert = true;
  // A full list drops its first key to make room, unless the new key would itself go first.
  if (monoCount_ == kMonoKeyCapacity) {
    if (position == 0) {
      insert = false;  // it would sort before every held key
    } else {
      std::copy(monoKeys_.begin() + 1, monoKeys_.end(), monoKeys_.begin());
      --monoCount_;
      --position;
    }
  }
  if (insert) {
    for (int i = monoCount_; i > position; --i) {
      monoKeys_[static_cast<std::size_t>(i)] = monoKeys_[static_cast<std::size_t>(i - 1)];
    }
    monoKeys_[static_cast<std::size_t>(position)] = key;
    ++monoCount_;
  }
  // Returns the key now sounding, the last one in the list, which need not be the key just
  // pressed.
  return monoKeys_[static_cast<std::size_t>(monoCount_ - 1)];
}

// Removes the first matching key and reports through wasSounding whether it was the last, sounding
// one. Returns false, leaving wasSounding untouched, when the key is not held.
bool SingleEngine::RemoveMonoKey(int key, bool* wasSounding) {
  for (int i = 0; i < monoCount_; ++i) {
    if (monoKeys_[static_cast<std::size_t>(i)] != key) continue;
    *wasSounding = i == monoCount_ - 1;
    for (int j = i; j + 1 < monoCount_; ++j) {
      monoKeys_[static_cast<std::size_t>(j)] = monoKeys_[static_cast<std::size_t>(j + 1)];
    }
    --monoCount_;
    return true;
  }
  return false;
}

void SingleEngine::NoteOn(int key, int velocity) {
  if (key < 0 || key > 127) return;
  const int time = PortamentoTime();
  bool legato = false;
  int slot = 0;
  int note = key;
  double startPitch = 0.0;

  if (IsMono()) {
    // A mono note is legato when keys are already held. It keeps the sounding velocity, leaves the
    // slot keyed on and skips the key-on and LFO restarts below.
    legato = monoCount_ > 0;
    note = InsertMonoKey(key);
    startPitch = Fold(note);
    VoiceSlot& first = slots_[0];
    if (legato) velocity = first.velocity;
    // In portamento mode 0 the switch decides the glide; in any other mode only legato notes
    // glide. A slot that is still sounding glides on from its current pitch, otherwise the glide
    // starts from the last target pitch.
    const bool glide =
        time > 0 && (CommonValue(voice_, kPortamentoMode) == 0 ? controllers_.portamentoSwitch : legato);
    if (glide) startPitch = (first.keyDown || first.sustained) ? first.currentPitch : controllers_.lastPitch;
    // A fresh note attacks anew, also over a key held since a switch from
    // poly.
    if (!legato && (first.sustained || first.keyDown)) KeyOffSlot(0);
    first.note = note;
    if (!legato) first.key = note;
  } else {
    // Poly notes take a slot among all active voices. A stolen slot is keyed off before its new
    // attack, and with the switch on the glide starts at the last target pitch.
    slot = PickVoiceSlot(slots_, ActiveVoiceMask(chips_));
    VoiceSlot& stolen = slots_[static_cast<std::size_t>(slot)];
    if (stolen.keyDown || stolen.sustained) KeyOffSlot(slot);
    startPitch = (time > 0 && controllers_.portamentoSwitch) ? controllers_.lastPitch : Fold(key);
    stolen.note = key;
    stolen.key = key;
  }

  VoiceSlot& s = slots_[static_cast<std::size_t>(slot)];
  s.velocity = velocity;
  s.keyDown = true;
  s.sustained = false;
  s.started = true;
  s.age = ++startCounter_;
  // A portamento time of 0 means no glide, whatever was chosen above.
  if (time == 0) startPitch = Fold(s.note);
  s.currentPitch = startPitch;
  // The folded note becomes both the target and the last pitch for the next glide.
  s.targetPitch = controllers_.lastPitch = Fold(s.note);
  UpdateSlotLevels(slot);
  UpdatePitch(slot);

  if (legato) return;
  // A set LFO delay restarts on every fresh note, and the depths are rewritten only when the scale
  // was non-zero before the restart.
  if (lfoDelay_.DelaySetting() != 0) {
    const bool wasAudible = lfoDelay_.DepthScale() != 0;
    lfoDelay_.Restart();
    if (wasAudible) UpdateLfoDepths();
  }
  KeyOnSlot(slot);
  // Key sync restarts the software LFO unless its wave is sample-and-hold.
  if (CommonValue(voice_, kLfoSync) != 0 && CommonValue(voice_, kLfoWave) != kLfoWaveSampleAndHold) {
    lfo_.SyncRestart();
  }
}

void SingleEngine::NoteOff(int key) {
  bool wasSounding = false;
  // A mono key found in the list is handled here. A key that is not found, and every poly key,
  // falls through to ReleaseKeyDownSlot.
  if (IsMono() && RemoveMonoKey(key, &wasSounding)) {
    if (monoCount_ == 0) {
      if (slots_[0].keyDown) ReleaseSlot(0);  // the mono voice's last key
      return;
    }
    // Removing a key that was not sounding changes nothing audible.
    if (wasSounding) {
      // Legato back to the key now last in the list, without a new attack.
      VoiceSlot& first = slots_[0];
      first.note = monoKeys_[static_cast<std::size_t>(monoCount_ - 1)];
      first.targetPitch = controllers_.lastPitch = Fold(first.note);
      // Here the glide back needs a time above 0 and either mode 1 or the switch; without it the
      // pitch jumps straight to the target.
      const bool glide = PortamentoTime() > 0 &&
                         (CommonValue(voice_, kPortamentoMode) == 1 || controllers_.portamentoSwitch);
      if (!glide) first.currentPitch = first.targetPitch;
      UpdateSlotLevels(0);
      UpdatePitch(0);
    }
    return;
  }
  // Poly, or a key held since before a switch to mono (the switch empties
  // the mono list).
  ReleaseKeyDownSlot(key);
}

// Releases only the oldest key-down slot playing the key, so a key struck twice needs two
// note-offs.
void SingleEngine::ReleaseKeyDownSlot(int key) {
  int oldest = -1;
  for (int i = 0; i < SlotCount(); ++i) {
    const VoiceSlot& s = slots_[static_cast<std::size_t>(i)];
    if (!s.keyDown || s.note != key) continue;
    if (oldest < 0 || s.age < slots_[static_cast<std::size_t>(oldest)].age) oldest = i;
  }
  if (oldest < 0) return;
  ReleaseSlot(oldest);
}

// Keys off every channel of every active chip at once and clears the minimum key-on tracker, so no
// key-off stays held back. The sustain pedal is ignored, and slots lose their notes but keep their
// ages.
void SingleEngine::AllNotesOff() {
  monoCount_ = 0;
  for (int c = 0; c < chips_.chipCount; ++c) {
    for (int ch = 0; ch < OpzChip::kChannels; ++ch) chips_[c].KeyOff(ch);
  }
  minimumKeyOn_.Clear();
  for (VoiceSlot& s : slots_) {
    s.keyDown = false;
    s.sustained = false;
    s.note = -1;
  }
}

// ---------------------------------------------------------------------------
// Controllers

void SingleEngine::SetPitchBend(double bend) {
  // NaN is ignored and the bend is clamped to -1..1; an unchanged value writes nothing.
  if (std::isnan(bend)) return;
  bend = std::clamp(bend, -1.0, 1.0);
  if (bend == controllers_.pitchBend) return;
  controllers_.pitchBend = bend;
  UpdateAllPitches();
}

void SingleEngine::SetModWheel(double value) {
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0, 1.0);
  if (value == controllers_.modWheel) return;
  controllers_.modWheel = value;
  UpdateLfoDepths();
}

void SingleEngine::SetFoot(double value) {
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0, 1.0);
  if (value == controllers_.foot) return;
  controllers_.foot = value;
  UpdateLfoDepths();
  UpdateAllSlotLevels();
}

void SingleEngine::SetBreath(double value) {
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0, 1.0);
  if (value == controllers_.breath) return;
  controllers_.breath = value;
  UpdateLfoDepths();
  UpdateAllPitches();
  for (int s = 0; s < SlotCount(); ++s) {
    if (slots_[static_cast<std::size_t>(s)].note != -1) UpdateSlotLevels(s);
  }
}

void SingleEngine::SetVolume(double value) {
  if (std::isnan(value)) return;
  // The range 0..1 maps to 0..127, rounded to nearest: 0.5 gives 64.
  const int volume = static_cast<int>(std::clamp(value, 0.0, 1.0) * 127.0 + 0.5);
  if (volume == controllers_.volume) return;
  controllers_.volume = volume;
  UpdateAllSlotLevels();
}

void SingleEngine::SetMasterTune(double cents) {
  // NaN and infinite tunings are ignored.
  if (!std::isfinite(cents) || cents == controllers_.masterTuneCents) return;
  controllers_.masterTuneCents = cents;
  UpdateAllPitches();
}

void SingleEngine::SetPortamentoSwitch(bool on) {
  if (on == controllers_.portamentoSwitch) return;
  controllers_.portamentoSwitch = on;
  // Switching off snaps every sounding slot to its target, except in mono with portamento mode 1,
  // whose glide does not follow the switch.
  if (on || (IsMono() && CommonValue(voice_, kPortamentoMode) == 1)) return;
  for (int s = 0; s < SlotCount(); ++s) {
    VoiceSlot& slot = slots_[static_cast<std::size_t>(s)];
    if (slot.note == -1) continue;
    slot.currentPitch = slot.targetPitch;
    UpdatePitch(s);
  }
}

void SingleEngine::SetSustain(bool on) {
  if (on == controllers_.sustain) return;
  controllers_.sustain = on;
  // Pedal up releases every sustained slot through ReleaseSlot. With sustain now off, ReleaseSlot
  // keys the slot off unless the tracker holds it back.
  if (on) return;
  for (int s = 0; s < SlotCount(); ++s) {
    if (slots_[static_cast<std::size_t>(s)].sustained) ReleaseSlot(s);
  }
}

// ---------------------------------------------------------------------------
// Rendering

void SingleEngine::GlideTick() {
  // Runs once per kGlideTickSamples: each sounding slot not yet at its target moves one GlideStep
  // and is re-pitched.
  const int time = PortamentoTime();
  for (int s = 0; s < SlotCount(); ++s) {
    VoiceSlot& slot = slots_[static_cast<std::size_t>(s)];
    if (slot.note == -1 || slot.currentPitch == slot.targetPitch) continue;
    slot.currentPitch = GlideStep(slot.currentPitch, slot.targetPitch, time);
    UpdatePitch(s);
  }
}

bool SingleEngine::Render(float* left, float* right, int n) {
  bool silent = true;
  for (int done = 0; done < n;) {
    // Pieces end exactly where the LFO steps (or takes its early AM step),
    // where the portamento and LFO-delay ticks fall and where a held-back
    // key-off is due.
    int piece = n - done;
    piece = std::min(piece, lfo_.PrepareNextPiece());
    piece = std::min(piece, kGlideTickSamples - portamentoTickSamples_);
    piece = std::min(piece, lfoDelay_.SamplesToTick());
    piece = std::min(piece, minimumKeyOn_.SamplesToDue());

    // Chip 0, and through MixExtraChips the other chips, render each piece. The block counts as
    // silent only if every chip reports silence in every piece.
    const bool firstSilent = chips_[0].Render(left + done, right + done, piece);
    const bool othersSilent = MixExtraChips(chips_, left + done, right + done, piece, false);
    silent = silent && firstSilent && othersSilent;

    // After each piece the trackers advance: due key-offs are sent by voice mask, the LFO steps,
    // an LFO-delay tick rewrites the depths, and a full glide tick runs GlideTick and restarts the
    // count.
    KeyOffChipsByVoiceMask(chips_, minimumKeyOn_.Advance(piece));
    lfo_.Advance(piece);
    if (lfoDelay_.Advance(piece)) UpdateLfoDepths();
    portamentoTickSamples_ += piece;
    if (portamentoTickSamples_ >= kGlideTickSamples) {
      portamentoTickSamples_ = 0;
      GlideTick();
    }
    done += piece;
  }
  return silent;
}

}  // namespace tarn
