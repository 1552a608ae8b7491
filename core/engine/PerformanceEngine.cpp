/*
 * Loads a Performance into the engine, hands each part its voice slots and resets the engine's
 * playing state. Configure and LoadParts validate the Performance, allot slots in part order, copy
 * the part table, reset the chips and per-note tables, write each part's voice and outputs, then
 * set up the LFOs and tick period and silence the allotted channels. ApplyCommon, SetPartVoice and
 * the reset, chip-count, master-tune and solo entry points redo parts of that sequence. Each of
 * them opens an EditScope so that the edit count moves and cached level, pitch and LFO records are
 * not reused.
 */
#include "core/engine/PerformanceEngine.h"

#include <algorithm>
#include <cmath>

#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceToChannels.h"
#include "patch/PerformanceValidation.h"

namespace tarn {

using namespace voice_row;
namespace {

constexpr uint8_t kTotalLevelBase = 0x60;

}  // namespace

// The two shared LFOs read mSharedLfoVoice and drive the chip targets Lfo1 and Lfo2, while each
// part's own LFO reads that part's voice, so all ten hold references into the engine's own
// members.
PerformanceEngine::PerformanceEngine()
    : mSharedLfo{SoftwareLfo(mChips, mSharedLfoVoice[0], SoftwareLfo::Target::Lfo1),
                 SoftwareLfo(mChips, mSharedLfoVoice[1], SoftwareLfo::Target::Lfo2)},
      mOwnLfo{SoftwareLfo(mChips, mParts[0].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[1].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[2].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[3].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[4].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[5].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[6].voice, SoftwareLfo::Target::Lfo1),
              SoftwareLfo(mChips, mParts[7].voice, SoftwareLfo::Target::Lfo1)} {
  // Every part is off until a Performance is loaded.
  for (auto& part : mCommon.parts) part.maxNotes = 0;
  for (auto& chip : mChips.chips) chip.SetGainMode(true);
  // A part's own LFO only computes positions; the chips' LFOs belong to the
  // two shared ones.
  for (auto& lfo : mOwnLfo) lfo.SetPushDisabled(true);
  // -1 marks a slot with no chord key, chord channel or recorded attenuation.
  mChordKey.fill(-1);
  mChordChannel.fill(-1);
  mSlotAttenuation.fill(-1);
}

// ---------------------------------------------------------------------------
// Slot allotment

bool PerformanceEngine::AllotVoiceSlots(const PerformanceCommon& common, int voices, SlotAllotment& out) {
  // On false, out is left as it was, because the result is built in a local and copied only on
  // success.
  if (voices > kSlotCount || !ValidatePerformanceCommon(common, kSlotCount) || !MaxNotesFit(common, voices)) {
    return false;
  }
  SlotAllotment allotment;
  // Slots are handed out contiguously in part order: with maxNotes {2, 0, 3, ...}, part 0 gets
  // slots 0–1 (mask 0b11), part 1 gets none, and part 2 gets slots 2–4 (mask 0b11100).
  int next = 0;
  for (int p = 0; p < kPartCount; ++p) {
    const int notes = common.parts[static_cast<std::size_t>(p)].maxNotes;
    for (int i = 0; i < notes; ++i, ++next) {
      allotment.partMask[static_cast<std::size_t>(p)] |= 1u << next;
      allotment.slotOwner[static_cast<std::size_t>(next)] = static_cast<int8_t>(p);
    }
  }
  allotment.slotCount = next;
  out = allotment;
  return true;
}

// A table that does not fit leaves every part mask at 0, so no part can start a voice until a
// fitting table is applied.
void PerformanceEngine::StoreAllotment(bool fits, const SlotAllotment& allotment) {
  mAllotment = fits ? allotment : SlotAllotment{};
  mOverCapacity = !fits;
}

void PerformanceEngine::SetTickPeriod() {
  int total = 0;
  int used = 0;
  for (const auto& part : mCommon.parts) {
    total += part.maxNotes;
    if (part.maxNotes > 0) ++used;
  }
  // Small setups run the delay's clock faster, as the TX81Z does.
  mTickPeriod = (total >= 6 || (total == 5 && used >= 2)) ? 584.0 : 584.0 * 5.0 / 6.0;
}

void PerformanceEngine::SilenceChannels(uint32_t voiceMask) {
  // Writes 127 for operators 1 to 4 of every voice in the mask.
  for (int op = 1; op <= 4; ++op) WriteChipsByVoiceMask(mChips, voiceMask, op, kTotalLevelBase, 127);
}

void PerformanceEngine::ClearSlots() {
  mSlots.fill(VoiceSlot{});
  // Only the engine's slot records are cleared; the chips are not keyed off here, so callers that
  // need silence also reset or silence the chips.
  mMinimumKeyOn.Clear();
  mAgeCounter = 0;
}

bool PerformanceEngine::PartTablesExist(const PerformanceCommon& common, const MicroTuneTables& tables) const {
  for (const auto& part : common.parts) {
    // Only active, micro-tuned parts need a user table: select 0 needs the octave table and select
    // 1 the full table, while other selects need neither.
    if (part.maxNotes == 0 || part.microTune == 0) continue;
    if (common.microTuneTable == 0 && !tables.octaveValid) return false;
    if (common.microTuneTable == 1 && !tables.fullValid) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loading

bool PerformanceEngine::Configure(const Performance& performance) {
  // The scope opens before validation, so even a rejected Performance moves the edit count and
  // clears mLevelsInSync.
  const EditScope edit(*this);
  if (!ValidatePerformance(performance)) return false;
  // The tuning is stored before LoadParts, because PartTablesExist checks the parts' micro-tune
  // selections against mTuning.
  mTuning = performance.tuning;
  mEffectData = performance.effectData;
  mControlChangeReceive = performance.controlChangeReceive;
  mPitchBendReceive = performance.pitchBendReceive;
  if (!LoadParts(performance)) return false;
  mMultiTimbral = performance.multiTimbral;
  return true;
}

bool PerformanceEngine::LoadParts(const Performance& performance) {
  for (const int8_t pan : performance.pan) {
    if (pan < -100 || pan > 100) return false;
  }
  if (!ValidatePerformanceCommon(performance.common, kSlotCount)) return false;
  SlotAllotment allotment;
  // The common table was validated just above, so a false result here can only mean the budgets
  // exceed the chips' voices; that is recorded as over capacity rather than rejected.
  const bool fits = AllotVoiceSlots(performance.common, mChips.chipCount * 8, allotment);
  // This is the last check, and nothing of the engine's part state has changed before it passes.
  if (!PartTablesExist(performance.common, mTuning)) return false;

  // The part table and allotment must be stored before the loop below, since CommonPart and
  // PartMask read them.
  mCommon = performance.common;
  StoreAllotment(fits, allotment);
  mPan = performance.pan;
  mLfoOwn = performance.lfoOwn;
  mSoloPart = -1;
  // The chips are reset before ApplyVoiceToChannels writes each part's voice to its slots.
  for (int c = 0; c < mChips.chipCount; ++c) mChips[c].Reset();
  mAgeCounter = 0;
  mHeldNotes.fill(HeldNotes{});
  mChordStrums.fill(ChordStrum{});
  mChordKey.fill(-1);
  mChordChannel.fill(-1);
  mGlideCounter = 0;
  mAlternateNext = 0;
  ClearSlots();
  for (int p = 0; p < kPartCount; ++p) {
    PartState& part = P(p);
    part = PartState{};
    part.voice = performance.partVoices[static_cast<std::size_t>(p)];
    part.volume = CommonPart(p).volume;
    ApplyVoiceToChannels(part.voice, mChips, PartMask(p));
    mOutputAssign[static_cast<std::size_t>(p)] = CommonPart(p).outputAssign;
    UpdatePartOutput(p);
  }
  // The shared LFOs are set up only after every part has its voice.
  SetupSharedLfos();
  ResetVibratoLfos();
  ResetOwnLfos();
  mEchoes.fill(DelayEcho{});
  mSlotAttenuation.fill(-1);
  mNow = 0;
  SetTickPeriod();
  SilenceChannels(ActiveVoiceMask(mChips));
  return true;
}

void PerformanceEngine::ApplyCommon(const PerformanceCommon& common, bool forceLfoSetup) {
  const EditScope edit(*this);
  SlotAllotment allotment;
  // ApplyCommon does not validate the table; a table that does not fit only sets mOverCapacity.
  const bool fits = AllotVoiceSlots(common, mChips.chipCount * 8, allotment);
  mCommon = common;
  StoreAllotment(fits, allotment);
  mAlternateNext = 0;
  for (int p = 0; p < kPartCount; ++p) {
    ApplyVoiceToChannels(P(p).voice, mChips, PartMask(p));
    P(p).volume = CommonPart(p).volume;
    UpdatePartOutput(p);
  }
  // The chip LFOs follow the first two active parts; when those stayed, only
  // the sensitivities of the re-allotted slots need writing.
  int first = -1;
  int second = -1;
  // For example, with active parts 1, 3 and 6, first = 1 and second = 3; if mLfoSourcePart already
  // holds {1, 3} and the call is not forced, only the LFO sensitivities are rewritten.
  for (int p = 0; p < kPartCount; ++p) {
    if (!PartActive(p)) continue;
    if (first < 0) {
      first = p;
    } else if (second < 0) {
      second = p;
    }
  }
  if (!forceLfoSetup && first == mLfoSourcePart[0] && second == mLfoSourcePart[1]) {
    for (int p = 0; p < kPartCount; ++p) UpdatePartLfoSensitivity(p);
  } else {
    SetupSharedLfos();
    if (forceLfoSetup) ResetVibratoLfos();
  }
  ResetOwnLfos();
  SetTickPeriod();
  SilenceChannels(ActiveVoiceMask(mChips));
}

void PerformanceEngine::SetPartVoice(int part, int number, const VoiceParams& voice) {
  const EditScope edit(*this);
  // Out-of-range input is ignored, although the scope above has already moved the edit count.
  if (part < 0 || part >= kPartCount || number < 0 || number > kMaxVoiceNumber) return;
  // The part's keys, held notes and echoes are cleared before its voice is replaced.
  ResetPartVoices(part);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    if (IsPartVoiceParam(i)) SetPartVoiceParam(part, i, voice.values[static_cast<std::size_t>(i)]);
  }
  PartState& state = P(part);
  state.voice = voice;
  state.lastNote = -1;
  CommonPart(part).voiceNumber = static_cast<uint8_t>(number);
  ApplyVoiceToChannels(state.voice, mChips, PartMask(part));
  UpdatePartOutput(part);
  UpdatePartLfoSensitivity(part);
  RestartOwnLfo(part);
  mVibratoPitch[static_cast<std::size_t>(part)] = 0;
  SetTickPeriod();
  // Only this part's slots are silenced; other parts keep sounding.
  SilenceChannels(PartMask(part));
}

// ---------------------------------------------------------------------------
// Resets

void PerformanceEngine::ResetAllVoices() {
  const EditScope edit(*this);
  mEchoes.fill(DelayEcho{});
  mChordStrums.fill(ChordStrum{});
  mChordKey.fill(-1);
  mChordChannel.fill(-1);
  mSlotAttenuation.fill(-1);
  for (auto& held : mHeldNotes) {
    held.held.fill(false);
    held.count = 0;
  }
  for (auto& part : mParts) part.monoCount = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    VoiceSlot& slot = S(s);
    // Only slots that are keyed down or sustained are touched, and their other fields are kept.
    if (!slot.keyDown && !slot.sustained) continue;
    // Slots at or beyond chipCount × 8 belong to no chip, so only their records are cleared.
    if (s < mChips.chipCount * 8) KeyOffSlot(s);
    slot.keyDown = false;
    slot.sustained = false;
    slot.note = -1;
  }
}

void PerformanceEngine::ResetPartVoices(int part) {
  const EditScope edit(*this);
  if (part < 0 || part >= kPartCount) return;
  ClearPartEchoes(part);
  HeldNotes& held = mHeldNotes[static_cast<std::size_t>(part)];
  held.held.fill(false);
  held.count = 0;
  P(part).monoCount = 0;
  const uint32_t mask = PartMask(part);
  for (int s = 0; s < kSlotCount; ++s) {
    if ((mask & (1u << s)) == 0) continue;
    KeyOffSlot(s);
    VoiceSlot& slot = S(s);
    slot.keyDown = false;
    slot.sustained = false;
    slot.note = -1;
    mChordKey[static_cast<std::size_t>(s)] = -1;
    mChordChannel[static_cast<std::size_t>(s)] = -1;
  }
  // With effect select 2, the levels of every part are worked out again once this part's keys are
  // gone.
  if (mCommon.effectSelect == 2) UpdateAllPartLevels();
}

void PerformanceEngine::Reset() {
  const EditScope edit(*this);
  mEchoes.fill(DelayEcho{});
  for (auto& held : mHeldNotes) {
    held.held.fill(false);
    held.count = 0;
  }
  for (auto& part : mParts) part.monoCount = 0;
  mChordStrums.fill(ChordStrum{});
  mChordKey.fill(-1);
  mChordChannel.fill(-1);
  // Unlike ResetAllVoices, every slot within the chips is keyed off and replaced by a default
  // record, whether it was sounding or not.
  for (int s = 0; s < mChips.chipCount * 8; ++s) {
    KeyOffSlot(s);
    S(s) = VoiceSlot{};
  }
  mSlotAttenuation.fill(-1);
  SilenceChannels(ActiveVoiceMask(mChips));
}

void PerformanceEngine::SetChipCount(int chips) {
  const EditScope edit(*this);
  TakeChipCount(chips);
  // Resets exactly the chipCount chips now in use, after TakeChipCount has clamped the count (0
  // becomes 1).
  for (int c = 0; c < mChips.chipCount; ++c) mChips[c].Reset();
  // Forced, so that the chip LFOs of the chips just reset sound again.
  ApplyCommon(mCommon, true);
}

void PerformanceEngine::TakeChipCount(int chips) {
  const EditScope edit(*this);
  mChips.chipCount = std::clamp(chips, 1, ChipArray::kMaxChips);
  ClearSlots();
}

void PerformanceEngine::FollowMasterTune(double cents) {
  // Non-finite or unchanged values return before an edit opens, so the edit count stays where it
  // was.
  if (!std::isfinite(cents) || cents == mMasterTune) return;
  const EditScope edit(*this);
  mMasterTune = cents;
  for (int p = 0; p < kPartCount; ++p) {
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      // Only started slots that hold a note and lie within the current chips are re-pitched.
      if ((mask & (1u << s)) != 0 && S(s).started && S(s).note >= 0) UpdateSlotPitch(p, s);
    }
  }
}

void PerformanceEngine::FollowSoloPart(int part) {
  // -1 clears the solo; values outside −1..7, or the part already soloed, change nothing.
  if (part < -1 || part >= kPartCount || part == mSoloPart) return;
  const EditScope edit(*this);
  mSoloPart = part;
  for (int p = 0; p < kPartCount; ++p) UpdatePartOutput(p);
}

}  // namespace tarn
