// How a part's voice and Performance settings become chip registers on the
// part's own voice slots: note pitch with micro-tuning, note shift and
// detune; total levels; outputs; LFO registers; and the per-part software
// modulations (own LFO, vibrato) that the two chip LFOs cannot give.

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceRegisterMapping.h"

namespace tarn {

using namespace voice_row;
namespace {

// Built-in tunings in 1/64 semitone by pitch class C..B, for table selects
// 3..9 ("Pure (major)" .. "Vallotti & Young").
constexpr int kMicroTunePresetTable[7][12] = {
    {10, -9, 13, 20, 1, 9, -10, 11, -8, 0, 21, 3},   // 3 pure major
    {10, -9, -1, 20, 1, 9, -10, 11, -8, 0, 21, 3},   // 4 pure minor
    {7, -9, 2, 13, -2, 9, -7, 4, -11, 0, 11, -4},    // 5 mean tone
    {-4, 5, -1, -8, 1, -5, 4, -3, 6, 0, -6, 3},      // 6 Pythagorean
    {8, 1, 3, 4, 1, 6, 0, 5, 3, 0, 5, 3},            // 7 Werckmeister
    {7, 0, 2, 3, -2, 5, 0, 4, 2, 0, 4, -1},          // 8 Kirnberger
    {4, 0, 1, 3, -1, 5, -1, 3, 1, 0, 4, -3},         // 9 Vallotti & Young
};

// Total-level registers of OP1, OP2, OP3, OP4.
constexpr uint8_t kTotalLevelBase[4] = {0x78, 0x68, 0x70, 0x60};

// Gives a remainder in 0..m-1 for any sign of a when m is positive, e.g. Mod(-3, 12) = ((-3 % 12)
// + 12) % 12 = 9, so negative pitches and keys still index the 12-entry rows.
int Mod(int a, int m) { return ((a % m) + m) % m; }

}  // namespace

// ---------------------------------------------------------------------------
// Pitch

double PerformanceEngine::ApplyMicroTunePreset(int select, double pitch, int key) {
  // Selects 3..9 map to rows 0..6 of the preset table; the other selects are handled by the switch
  // below.
  if (select >= 3 && select <= 9) {
    // Only the first four presets (rows 0..3) are turned to the chosen tuning key; the last three
    // always take C as their root.
    const int c = select <= 6 ? Mod(key, 12) : 0;
    const int d = Mod(static_cast<int>(std::floor(pitch)), 12);
    // Worked example: select 3, key 2, pitch 69.3 gives c = 2 and d = 9, so both lookups read
    // table[7] and the offset is 0, which is how A stays put; with key 0 and pitch 60 the result
    // is 60 + (10 - 0) / 64.
    const int* table = kMicroTunePresetTable[select - 3];
    // A of the chosen key keeps its pitch.
    return pitch + (table[(d - c + 24) % 12] - table[Mod(21 - c, 12)]) / 64.0;
  }
  // Case 10 raises by half a semitone; case 11 halves distances around 72 (60 becomes 66, 72 stays
  // 72); case 12 quarters them around 64 (60 becomes 63). Any other select, including 2, leaves
  // the pitch unchanged.
  switch (select) {
    case 10: return pitch + 0.5;
    case 11: return pitch / 2.0 + 36.0;
    case 12: return pitch / 4.0 + 48.0;
    default: return pitch;
  }
}

// Out-of-range parts get the plain key back as their pitch.
double PerformanceEngine::PartNotePitch(int part, int key) const {
  if (part < 0 || part >= kPartCount) return key;
  const PerformancePart& common = CommonPart(part);
  double c = key;
  if (common.microTune != 0) {
    // Clamped only for indexing the tables; the preset path below still receives the unclamped
    // key.
    const int i = std::clamp(key, 0, 127);
    const int select = mCommon.microTuneTable;
    if (select > 1) {
      // The note is passed as the pitch and the Performance's tuning key as the key, so presets
      // shift whole semitones by their table entry.
      c = ApplyMicroTunePreset(select, key, mCommon.microTuneKey);
    } else if (select == 0) {
      // The octave table holds absolute pitches for keys 60..71 in 1/64 semitone; other octaves
      // are moved by 12 per octave, e.g. key 72 gives microTuneOctave[0] / 64 + 12.
      c = mTuning.microTuneOctave[static_cast<std::size_t>(i % 12)] / 64.0 + (i / 12 - 5) * 12;
    } else {
      // The full table holds each key's absolute pitch in 1/64 semitone.
      c = mTuning.microTuneFull[static_cast<std::size_t>(i)] / 64.0;
    }
  }
  // Transpose and note shift are both centred on 24, e.g. transpose 24 and note shift 36 give an
  // offset of 12.
  const int offset = CommonValue(P(part).voice, kTranspose) - 24 + common.noteShift - 24;
  // Folding is done on the pitch the chip will hear, then the offset is removed again so the
  // result stays in key terms for later use as currentPitch and targetPitch.
  return FoldPitchIntoChipRange(c + offset) - offset;
}

bool PerformanceEngine::PitchInputs::operator==(const PitchInputs& other) const {
  const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  return bits(notePitch) == bits(other.notePitch) &&
         bits(masterTune) == bits(other.masterTune) && bits(bend) == bits(other.bend) &&
         bits(breath) == bits(other.breath) && noteShift == other.noteShift && detune == other.detune &&
         bendRange == other.bendRange && breathBias == other.breathBias && transpose == other.transpose &&
         lfoOffset == other.lfoOffset;
}

void PerformanceEngine::UpdateSlotPitch(int part, int slot) {
  if (part < 0 || part >= kPartCount || slot < 0 || slot >= mChips.chipCount * 8) return;
  const PartState& state = P(part);
  const PerformancePart& common = CommonPart(part);
  const std::size_t p = static_cast<std::size_t>(part);
  // lfoOffset is the sum of the own-LFO and vibrato pitch offsets in 1/64 semitone, divided by 64
  // when added below.
  const PitchInputs in{S(slot).currentPitch,
                       mMasterTune,
                       state.pitchBend,
                       state.breath,
                       common.noteShift - 24,
                       common.detune,
                       CommonValue(state.voice, kPitchBendRange),
                       CommonValue(state.voice, kBreathPitchBias),
                       CommonValue(state.voice, kTranspose),
                       mOwnLfoPitch[p] + mVibratoPitch[p]};
  OpzChip& chip = mChips[ChipOf(slot)];
  const int channel = ChannelOf(slot);
  SlotPitch& last = mSlotPitches[static_cast<std::size_t>(slot)];
  // Two caches: the slot's own last inputs, and the engine-wide last computation, which lets
  // another slot with identical inputs reuse the key code without recomputing.
  if (!last.valid || !(last.in == in)) {
    if (!mLastPitch.valid || !(mLastPitch.in == in)) {
      const double pitch = ComputeNotePitch(state.voice, in.notePitch, in.masterTune, in.bend, in.breath,
                                            in.noteShift, in.detune) +
                           in.lfoOffset / 64.0;
      mLastPitch = {true, in, PitchToKeyCode(pitch)};
    }
    last = mLastPitch;
  }
  // The same key code again, or a new note's fraction, mostly are what the
  // chip holds (its shadow tells); writing one again changes nothing once
  // the chip prepares anyway (as it does after the first write where
  // rewriting counted).
  const bool rewrite = chip.RewriteMatters();
  // Only the low 7 bits of the key-code register are compared against the shadow.
  if (rewrite || chip.Shadow(static_cast<uint8_t>(0x28 + channel)) != (last.keyCode.code & 0x7F)) {
    chip.SetKeyCode(channel, last.keyCode.code);
  }
  const uint8_t fractionRegister = static_cast<uint8_t>(0x30 + channel);
  // Bit 0 of this register carries the output-assign bit written by UpdatePartOutput, so it is
  // kept from the shadow; the fraction sits from bit 2 up.
  const uint8_t fraction = static_cast<uint8_t>((chip.Shadow(fractionRegister) & 1) | (last.keyCode.fraction << 2));
  if (rewrite || chip.Shadow(fractionRegister) != fraction) chip.SetKeyFraction(channel, last.keyCode.fraction);
}

void PerformanceEngine::RetunePart(int part) {
  PartState& state = P(part);
  // lastPitch is refreshed only when the part has played a note, -1 meaning none.
  if (state.lastNote != -1) state.lastPitch = PartNotePitch(part, state.lastNote);
  const uint32_t mask = PartMask(part);
  for (int s = 0; s < mChips.chipCount * 8; ++s) {
    VoiceSlot& slot = S(s);
    if ((mask & (1u << s)) == 0 || !slot.started || slot.note < 0) continue;
    const double target = PartNotePitch(part, slot.note);
    // A slot that has arrived at its target jumps to the new pitch; a slot still gliding keeps its
    // current pitch and only gets the new target to move toward.
    if (slot.currentPitch == slot.targetPitch) slot.currentPitch = target;
    slot.targetPitch = target;
    UpdateSlotPitch(part, s);
  }
}

void PerformanceEngine::RetunePartVoices() {
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) RetunePart(p);
}

// Checks first, so on failure neither the tables nor any voice change; only parts with slots and
// micro-tune on need the selected table to be valid.
bool PerformanceEngine::SetMicroTuneTables(const MicroTuneTables& tables) {
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    if (PartMask(p) == 0 || CommonPart(p).microTune == 0) continue;
    if (mCommon.microTuneTable == 0 && !tables.octaveValid) return false;
    if (mCommon.microTuneTable == 1 && !tables.fullValid) return false;
  }
  mTuning = tables;
  RetunePartVoices();
  return true;
}

// ---------------------------------------------------------------------------
// Levels

void PerformanceEngine::UpdatePartSlotLevels(int part, int slot) {
  // Unstarted slots keep whatever levels the chip has.
  if (part < 0 || part >= kPartCount || slot < 0 || slot >= mChips.chipCount * 8 || !S(slot).started) return;
  const PartState& state = P(part);
  const VoiceSlot& s = S(slot);
  LevelInputs in;
  in.key = s.key;
  in.velocity = s.velocity;
  in.foot = state.foot;
  in.volume = state.ccVolume;
  in.breath = state.breath;
  in.partVolume = state.volume;
  in.noteShift = CommonPart(part).noteShift - 24;
  in.velocityValue = mSlotAttenuation[static_cast<std::size_t>(slot)];
  // The pan effect's per-side attenuation and shared volume enter the inputs, so a pan change
  // defeats both caches below.
  in.carrierAttenuation = PanEffectAttenuation(part);
  in.baseAttenuation = PanEffectVolume(part);
  const int amp = mOwnLfoAmp[static_cast<std::size_t>(part)];
  OpzChip& chip = mChips[ChipOf(slot)];
  SlotLevels& last = mSlotLevels[static_cast<std::size_t>(slot)];
  // Without an edit since the copy, the part's voice is the copied one.
  const bool voiceCopied = last.valid && last.part == part && last.voiceEdits == mEditStamp;
  const bool same = last.valid && last.part == part && last.in == in && last.amp == amp &&
                    (voiceCopied || last.voice == state.voice);
  if (!same) {
    // Another part's levels from the same inputs and an equal voice are these.
    const bool twin = mLastLevels.valid && mLastLevels.edits == mEditStamp && mLastLevels.amp == amp &&
                      mLastLevels.in == in && SameVoice(mLastLevels.part, part);
    std::array<uint8_t, 4> levels = mLastLevels.levels;
    if (!twin) {
      levels = ComputeOperatorLevels(state.voice, in);
      // The own-LFO offset adds attenuation only to operators with AM enabled, capped at 127, e.g.
      // level 120 with amp 10 becomes 127.
      if (amp > 0) {
        for (int op = 1; op <= 4; ++op) {
          if (OpValue(state.voice, op, kOpAmEnable) == 0) continue;
          uint8_t& level = levels[static_cast<std::size_t>(op - 1)];
          level = static_cast<uint8_t>(std::min(level + amp, 127));
        }
      }
      // The shared cache is filled only outside an edit scope, so levels computed mid-edit are
      // never reused as a twin.
      if (mEditDepth == 0) mLastLevels = {true, part, mEdits, in, amp, levels};
    }
    // Field by field: the voice is copied once.
    last.valid = true;
    last.part = part;
    last.in = in;
    last.amp = amp;
    if (!voiceCopied) last.voice = state.voice;
    last.voiceEdits = mEdits;
    last.levels = levels;
  }
  // The same levels again, or a retriggered voice's, mostly are what the
  // chip holds; writing one again changes nothing once the chip prepares
  // anyway (as it does after the first write where rewriting counted).
  const bool rewrite = chip.RewriteMatters();
  // Operator i is written to kTotalLevelBase[i] plus the channel, so registers 0x78, 0x68, 0x70,
  // 0x60 hold OP1..OP4.
  for (int op = 0; op < 4; ++op) {
    const uint8_t reg = static_cast<uint8_t>(kTotalLevelBase[op] + ChannelOf(slot));
    const uint8_t level = last.levels[static_cast<std::size_t>(op)];
    if (!rewrite && chip.Shadow(reg) == level) continue;
    chip.WriteRegister(reg, level);
  }
}

// Memoizes pairwise voice equality in per-part bit rows, cleared whenever the edit count changes;
// one comparison fills both directions, e.g. parts 2 and 5 set bit 5 of row 2 and bit 2 of row 5.
bool PerformanceEngine::SameVoice(int part, int other) {
  if (part == other) return true;
  if (mVoiceMatchEdits != mEdits) {
    mVoiceMatchKnown.fill(0);
    mVoiceMatchEdits = mEdits;
  }
  const std::size_t p = static_cast<std::size_t>(part);
  const std::size_t q = static_cast<std::size_t>(other);
  const uint8_t bit = static_cast<uint8_t>(1u << other);
  if ((mVoiceMatchKnown[p] & bit) == 0) {
    const bool equal = P(part).voice == P(other).voice;
    const uint8_t back = static_cast<uint8_t>(1u << part);
    mVoiceMatchKnown[p] |= bit;
    mVoiceMatchKnown[q] |= back;
    mVoiceMatchEqual[p] = static_cast<uint8_t>(equal ? mVoiceMatchEqual[p] | bit : mVoiceMatchEqual[p] & ~bit);
    mVoiceMatchEqual[q] = static_cast<uint8_t>(equal ? mVoiceMatchEqual[q] | back : mVoiceMatchEqual[q] & ~back);
  }
  return (mVoiceMatchEqual[p] & bit) != 0;
}

void PerformanceEngine::UpdateAllPartLevels() {
  const uint32_t inUse = ActiveVoiceMask(mChips);
  for (int p = 0; p < kPartCount; ++p) {
    // The part's slots in ascending order.
    for (uint32_t slots = PartMask(p) & inUse; slots != 0; slots &= slots - 1) {
      const int s = std::countr_zero(slots);
      if (S(s).started) UpdatePartSlotLevels(p, s);
    }
  }
}

void PerformanceEngine::UpdateNoteOnLevels() {
  const uint32_t inUse = ActiveVoiceMask(mChips);
  // The followed slots are consumed here and cleared, so each set is handled by one level pass
  // only.
  const uint32_t started = mFollowedSlots;
  mFollowedSlots = 0;
  // The pan effect moves every part's levels with the LFO and the held keys.
  bool full = !mLevelsInSync || mCommon.effectSelect == 2;
  for (int c = 0; c < mChips.chipCount && !full; ++c) {
    // Writing a level again counts on such a chip: the full pass would.
    full = ((inUse & ~started) >> (8 * c) & 0xFFu) != 0 && mChips[c].RewriteMatters();
  }
  if (full) {
    UpdateAllPartLevels();
    mLevelsInSync = true;
    return;
  }
  // Otherwise only the followed slots are brought up to date.
  for (int p = 0; p < kPartCount; ++p) {
    for (uint32_t slots = PartMask(p) & inUse & started; slots != 0; slots &= slots - 1) {
      const int s = std::countr_zero(slots);
      if (S(s).started) UpdatePartSlotLevels(p, s);
    }
  }
}

// ---------------------------------------------------------------------------
// Outputs

void PerformanceEngine::UpdatePartOutput(int part) {
  const EditScope edit(*this);
  if (part < 0 || part >= kPartCount) return;
  const int assign = mOutputAssign[static_cast<std::size_t>(part)] & 3;
  const int pan = std::clamp<int>(mPan[static_cast<std::size_t>(part)], -100, 100);
  // Pan -100..-50 counts as side 1, 50..100 as side 2, anything between as 3.
  const int side = pan <= -50 ? 1 : (pan >= 50 ? 2 : 3);
  // The pan is heard only while it lies on the assigned side; otherwise the
  // output assign alone places the part.
  int h = pan;
  // Example: pan -70 with assign 2 gives side 1, so h becomes 100: left 0, right 1; with assign 1
  // h stays -70: left 1, right 0.3; with assign 3 h becomes 0: both at 1.
  if (assign != side) h = assign == 1 ? -100 : (assign == 2 ? 100 : 0);
  float left = 0.0f;
  float right = 0.0f;
  // Assign 0 or another part's solo silences the channel gains, while the assign bits are still
  // written below.
  const bool muted = assign == 0 || (mSoloPart >= 0 && mSoloPart != part);
  if (!muted) {
    left = h <= 0 ? 1.0f : static_cast<float>(100 - h) / 100.0f;
    right = h >= 0 ? 1.0f : static_cast<float>(h + 100) / 100.0f;
  }
  const uint32_t mask = PartMask(part);
  for (int s = 0; s < mChips.chipCount * 8; ++s) {
    if ((mask & (1u << s)) == 0) continue;
    OpzChip& chip = mChips[ChipOf(s)];
    const int c = ChannelOf(s);
    const uint8_t r20 = static_cast<uint8_t>(0x20 + c);
    const uint8_t r30 = static_cast<uint8_t>(0x30 + c);
    // The assign's bit 1 goes to bit 7 of register 0x20+c and bit 0 to bit 0 of 0x30+c, keeping
    // the other bits from the shadow.
    chip.WriteRegister(r20, static_cast<uint8_t>((chip.Shadow(r20) & 0x7F) | ((assign >> 1) << 7)));
    chip.WriteRegister(r30, static_cast<uint8_t>((chip.Shadow(r30) & 0xFE) | (assign & 1)));
    chip.SetChannelGains(c, left, right);
  }
}

// ---------------------------------------------------------------------------
// LFO registers

void PerformanceEngine::UpdateSharedLfoDepths(int lfo) {
  // Any argument selects LFO 0 or 1 by its low bit.
  const int k = lfo & 1;
  const int source = mLfoSourcePart[static_cast<std::size_t>(k)];
  const int scale = mSharedLfoDelay[static_cast<std::size_t>(k)].DepthScale();
  SharedLfoDepths& last = mSharedLfoDepths[static_cast<std::size_t>(k)];
  // The source part's voice and controllers are those of the last time
  // while no edit came since.
  if (!last.valid || last.edits != mEdits || last.source != source || last.scale != scale) {
    LfoDepths depths{0, 0, 0};
    if (source >= 0) {
      const PartState& state = P(source);
      depths = ComputeLfoDepths(state.voice, state.modWheel, state.foot, state.breath, scale);
    }
    // The cache is marked valid only outside an edit scope.
    last = {mEditDepth == 0, mEdits, source, scale, depths};
  }
  const LfoDepths depths = last.depths;
  // The depth registers 0x19 and 0x17 pair with the rate registers 0x18 and 0x16 written in
  // SetupSharedLfos.
  const uint8_t reg = k == 0 ? 0x19 : 0x17;
  // AM and PM depths share one register, told apart by bit 7, which is why both values are
  // written, AM first.
  const uint8_t pm = static_cast<uint8_t>(depths.pm | 0x80);
  for (int c = 0; c < mChips.chipCount; ++c) {
    OpzChip& chip = mChips[c];
    // Every retriggered note comes here, mostly with the depths the chips
    // hold; writing them again then changes nothing.
    if (!chip.RewriteMatters() && chip.Holds(reg, depths.am) && chip.Holds(reg, pm)) continue;
    chip.WriteRegister(reg, depths.am);
    chip.WriteRegister(reg, pm);
  }
}

void PerformanceEngine::UpdateAllLfoDepths() {
  const EditScope edit(*this);
  UpdateSharedLfoDepths(0);
  UpdateSharedLfoDepths(1);
}

void PerformanceEngine::UpdatePartLfoSensitivity(int part) {
  const EditScope edit(*this);
  if (part < 0 || part >= kPartCount) return;
  const uint32_t mask = PartMask(part);
  if (mask == 0) return;
  // Both LFOs' sensitivities are cleared, then the one the part follows is set.
  WriteChipsByChannelMask(mChips, mask, 0x38, 0x00);
  // Per the comment above, 0x00 and 0x84 clear the sensitivity for each LFO in turn.
  WriteChipsByChannelMask(mChips, mask, 0x38, 0x84);
  const int k = SharedLfoOfPart(part);
  if (k < 0) return;
  const VoiceParams& voice = P(part).voice;
  // PMS sits in bits 4..6 and AMS in bits 0..1, with 0x84 added for LFO 2, e.g. PMS 3, AMS 2 on
  // LFO 2 gives 0x30 | 2 | 0x84 = 0xB6.
  const int value = ((CommonValue(voice, kPitchModSensitivity) << 4) & 0x70) |
                    (CommonValue(voice, kAmpModSensitivity) & 3) | (k == 1 ? 0x84 : 0);
  WriteChipsByChannelMask(mChips, mask, 0x38, static_cast<uint8_t>(value));
}

// ---------------------------------------------------------------------------
// Software modulation

bool PerformanceEngine::OwnLfoInputs::Matches(const SoftwareLfo& lfo, int scale, const PartState& state,
                                              uint64_t editStamp) const {
  // LFO positions and depth scale are always compared; controllers and voice only when an edit has
  // come since.
  if (amPosition != lfo.AmPosition() || pmPosition != lfo.PmPosition() || depthScale != scale) return false;
  // Without an edit since, the controllers and the voice are the stored ones.
  if (edits == editStamp) return true;
  const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  return bits(modWheel) == bits(state.modWheel) && bits(foot) == bits(state.foot) &&
         bits(breath) == bits(state.breath) && voice == state.voice;
}

void PerformanceEngine::OwnLfoOffsetsNow(int part, int& pitch, int& amp) {
  const std::size_t p = static_cast<std::size_t>(part);
  const PartState& state = P(part);
  const SoftwareLfo& lfo = mOwnLfo[p];
  const int scale = mOwnLfoDelay[p].DepthScale();
  OwnLfoOffsets& last = mOwnLfoOffsets[p];
  if (!last.valid || !last.in.Matches(lfo, scale, state, mEditStamp)) {
    const int wave = CommonValue(state.voice, kLfoWave) & 3;
    int am = 0;
    int pm = 0;
    if (wave == kLfoWaveSampleAndHold) {
      am = lfo.AmPosition();
      const int position = lfo.PmPosition();
      // Sample-and-hold turns position into a signed step, e.g. 10 gives -10 and 200 gives 55.
      pm = position < 128 ? -position : 255 - position;
    } else {
      // The saw, square and triangle tables never change.
      const auto& registers = mChips[0].Engine().GetRegisters();
      am = registers.LfoTableEntry(static_cast<uint32_t>(wave), lfo.AmPosition()) & 0xFF;
      // The chip's LFO table entry carries the AM value in its low byte and the PM value above it.
      pm = registers.LfoTableEntry(static_cast<uint32_t>(wave), lfo.PmPosition()) >> 8;
    }
    const LfoDepths depths = ComputeLfoDepths(state.voice, state.modWheel, state.foot, state.breath, scale);
    last.pitch = 0;
    const int pitchSensitivity = CommonValue(state.voice, kPitchModSensitivity);
    if (pitchSensitivity != 0) {
      // The product is truncated to a signed 8-bit value before scaling.
      const int q = static_cast<int8_t>(static_cast<uint8_t>((pm * depths.pm) / 128));
      // Sensitivity above 5 multiplies by a power of two, lower ones divide, e.g. q = 40 gives 5
      // at sensitivity 3 and 160 at 7.
      last.pitch = pitchSensitivity > 5 ? q * (1 << (pitchSensitivity - 5)) : q / (1 << (6 - pitchSensitivity));
    }
    last.amp = 0;
    const int ampSensitivity = CommonValue(state.voice, kAmpModSensitivity);
    // Example: depth 100, position value 200, sensitivity 2 gives (20000 << 1) / 1024 = 39.
    if (ampSensitivity != 0) last.amp = ((depths.am * am) << (ampSensitivity - 1)) / 1024;
    // Field by field: the voice is copied once.
    last.valid = true;
    last.in.amPosition = lfo.AmPosition();
    last.in.pmPosition = lfo.PmPosition();
    last.in.depthScale = scale;
    last.in.modWheel = state.modWheel;
    last.in.foot = state.foot;
    last.in.breath = state.breath;
    last.in.voice = state.voice;
  }
  // Stored or matched: the inputs are those of the present edit count.
  last.in.edits = mEdits;
  pitch = last.pitch;
  amp = last.amp;
}

void PerformanceEngine::UpdateOwnLfoOffsets(int part, bool force) {
  const EditScope edit(*this);
  if (UsesOwnLfo(part)) ApplyOwnLfoOffsets(part, force);
}

void PerformanceEngine::ApplyOwnLfoOffsets(int part, bool force) {
  const std::size_t p = static_cast<std::size_t>(part);
  int pitch = 0;
  int amp = 0;
  OwnLfoOffsetsNow(part, pitch, amp);
  const bool pitchChanged = pitch != mOwnLfoPitch[p];
  const bool ampChanged = amp != mOwnLfoAmp[p];
  // Without force, nothing is written when neither offset moved.
  if (!force && !pitchChanged && !ampChanged) return;
  mOwnLfoPitch[p] = pitch;
  mOwnLfoAmp[p] = amp;
  for (uint32_t slots = PartMask(part) & ActiveVoiceMask(mChips); slots != 0; slots &= slots - 1) {
    const int s = std::countr_zero(slots);
    if (!S(s).started) continue;
    if (force || pitchChanged) UpdateSlotPitch(part, s);
    // While levels follow note-ons, level writes are held back here.
    if ((force || ampChanged) && !mLevelsFollow) UpdatePartSlotLevels(part, s);
  }
  // The part's other voices take the new amplitude at the note-on's level pass.
  if (ampChanged && mLevelsFollow) mLevelsInSync = false;
}

// The phase maps to a triangle t running -128..127 over the first half and back down over the
// second, e.g. 0 gives -128 and 0x8000 gives 127; floor rounds negatives down, so t = -1 with
// depth 100 gives -1.
int PerformanceEngine::TrianglePitchOffset(uint16_t phase, int depth) {
  const int u = phase / 128;
  const int t = phase < 0x8000 ? u - 128 : 383 - u;
  return static_cast<int>(std::floor(static_cast<double>(t * depth) / 512.0));
}

int PerformanceEngine::VibratoOffsetNow(int part) const {
  if (!UsesVibratoLfo(part)) return 0;
  const std::size_t p = static_cast<std::size_t>(part);
  const PartState& state = P(part);
  const LfoDepths depths =
      ComputeLfoDepths(state.voice, state.modWheel, state.foot, state.breath, mVibratoDelay[p].DepthScale());
  return TrianglePitchOffset(mVibratoLfo[p].phase, depths.pmSum);
}

void PerformanceEngine::StepVibratoLfos() {
  for (int p = 0; p < kPartCount; ++p) {
    if (PartMask(p) == 0) continue;
    VibratoLfo& lfo = mVibratoLfo[static_cast<std::size_t>(p)];
    // Every part with slots advances its phase, vibrato or not, since the pan effect's LFO mode
    // reads this phase; the 16-bit phase wraps.
    lfo.phase = static_cast<uint16_t>(lfo.phase + lfo.step);
    if (!UsesVibratoLfo(p)) continue;
    const int offset = VibratoOffsetNow(p);
    // Slots are rewritten only when the offset actually changes.
    if (offset == mVibratoPitch[static_cast<std::size_t>(p)]) continue;
    mVibratoPitch[static_cast<std::size_t>(p)] = offset;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0 && S(s).started) UpdateSlotPitch(p, s);
    }
  }
  // With the pan effect in LFO mode the levels follow this phase, so every part's levels are
  // refreshed on each step.
  if (mCommon.effectSelect == 2 && mEffectData.panSelect == 0) UpdateAllPartLevels();
}

}  // namespace tarn
