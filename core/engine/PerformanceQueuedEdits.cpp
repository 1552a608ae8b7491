/*
 * Applies one queued Performance edit on the audio thread in two steps: the playing engine through
 * ApplyEditStep, then the audio thread's copy of the Performance through ApplyPerformanceEdit. The
 * generation and enabled check comes first, and any result other than Applied is returned as it
 * is. If the engine step refuses, the copy is left alone, so the copy only ever takes edits the
 * engine accepted. ApplyEditStep checks each kind's value range, stores it in mCommon and the
 * per-part engine state, then refreshes only the pitch, levels, LFOs or voices that depend on it.
 */
#include "core/engine/PerformanceQueuedEdits.h"

#include <algorithm>

#include "core/engine/PerformanceTables.h"
#include "core/engine/VoiceFields.h"
#include "patch/PerformanceValidation.h"

namespace tarn {

using namespace voice_row;
namespace {

// The output side a pan falls on: 1 output I, 2 output II, 3 both.
uint8_t PanSide(int pan) { return pan <= -50 ? 1 : (pan >= 50 ? 2 : 3); }

// Kinds below kFirstCommonEditKind address one part, so only they need a valid part index; common
// kinds may carry any part.
bool PartKind(int kind) { return kind < kFirstCommonEditKind; }

}  // namespace

QueuedEditResult ApplyQueuedEditOnAudio(const PerformanceEdit& edit, Performance& active, bool activeEnabled,
                                        uint64_t activeGeneration, PerformanceEngine& engine) {
  const QueuedEditResult check = CheckQueuedEdit(edit, activeGeneration, activeEnabled);
  if (check != QueuedEditResult::Applied) return check;
  // The kind is range-checked here before ApplyEditStep casts it to the enum.
  if (edit.kind < 0 || edit.kind >= kPerformanceEditKindCount) return QueuedEditResult::Refused;
  // Only edits that carry a voice pass one on; the kinds that need a voice refuse a null pointer.
  const VoiceParams* voice = edit.hasVoice ? &edit.voice : nullptr;
  if (!engine.ApplyEditStep(edit.kind, edit.part, edit.index, edit.value, voice, active)) {
    return QueuedEditResult::Refused;
  }
  // The copy changes only after the engine accepted, so a refused edit leaves engine and copy as
  // they were.
  ApplyPerformanceEdit(edit, active);
  return QueuedEditResult::Applied;
}

bool PerformanceEngine::ApplyEditStep(int kind, int part, int index, int value, const VoiceParams* voice,
                                      const Performance& active) {
  const EditScope edit(*this);
  if (PartKind(kind) && (part < 0 || part >= kPartCount)) return false;
  // A common kind with a negative part uses index 0 here, so the per-part arrays are never indexed
  // out of range; the part-kind cases have already passed the range check above.
  const std::size_t pi = static_cast<std::size_t>(part < 0 ? 0 : part);
  // With effectSelect 2, output, pan and volume changes refresh every part's levels instead of
  // only this part's slots.
  const bool panEffect = mCommon.effectSelect == 2;
  auto partSlots = [&](auto&& action) {
    const uint32_t mask = PartMask(part);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0) action(s);
    }
  };
  auto levelsAfterOutputChange = [&] {
    UpdatePartOutput(part);
    if (panEffect) UpdateAllPartLevels();
  };

  switch (static_cast<PerformanceEditKind>(kind)) {
    case PerformanceEditKind::PartVoiceParam:
      return SetPartVoiceParam(part, index, value);
    case PerformanceEditKind::OutputAssign:
      if (value < 0 || value > 3) return false;
      CommonPart(part).outputAssign = static_cast<uint8_t>(value);
      mOutputAssign[pi] = static_cast<uint8_t>(value);
      // A nonzero assign that disagrees with the current pan moves the pan to match: 1 to -100, 2
      // to +100, 3 to 0. An assign of 0 leaves the pan alone.
      if (value != 0 && value != PanToOutputAssign(mPan[pi])) {
        mPan[pi] = static_cast<int8_t>(value == 1 ? -100 : (value == 2 ? 100 : 0));
      }
      levelsAfterOutputChange();
      return true;
    case PerformanceEditKind::Volume:
      if (value < 0 || value > 99) return false;
      CommonPart(part).volume = static_cast<uint8_t>(value);
      P(part).volume = value;  // ends a controller-7 takeover
      if (panEffect) {
        UpdateAllPartLevels();
      } else {
        partSlots([&](int s) { UpdatePartSlotLevels(part, s); });
      }
      return true;
    case PerformanceEditKind::NoteShift:
      if (value < 0 || value > 48) return false;
      CommonPart(part).noteShift = static_cast<uint8_t>(value);
      RetunePart(part);
      // Key level scaling follows the shifted key.
      partSlots([&](int s) { UpdatePartSlotLevels(part, s); });
      return true;
    case PerformanceEditKind::Detune:
      if (value < 0 || value > 14) return false;
      CommonPart(part).detune = static_cast<uint8_t>(value);
      partSlots([&](int s) {
        if (S(s).started) UpdateSlotPitch(part, s);
      });
      return true;
    case PerformanceEditKind::MicroTune:
      if (value != 0 && value != 1) return false;
      // Turning micro tuning on is refused while the selected table is unavailable; turning it off
      // always passes.
      if (value == 1 && !MicroTuneTableAvailable(mTuning, mCommon.microTuneTable)) return false;
      CommonPart(part).microTune = static_cast<uint8_t>(value);
      RetunePart(part);
      return true;
    case PerformanceEditKind::LfoSelect:
      if (value < 0 || value > 3) return false;
      CommonPart(part).lfoSelect = static_cast<uint8_t>(value);
      UpdatePartLfoSensitivity(part);
      // The vibrato offset is taken again at once for the new LFO selection, before the started
      // slots are repitched from it.
      mVibratoPitch[pi] = VibratoOffsetNow(part);
      partSlots([&](int s) {
        if (S(s).started) UpdateSlotPitch(part, s);
      });
      return true;
    case PerformanceEditKind::ReceiveChannel:
      if (value < 0 || value > 16) return false;
      CommonPart(part).receiveChannel = static_cast<uint8_t>(value);
      // A new receive channel also sets the running volume back to the stored part volume and
      // resets the part's voices.
      P(part).volume = CommonPart(part).volume;
      ResetPartVoices(part);
      return true;
    case PerformanceEditKind::LowNote:
    case PerformanceEditKind::HighNote:
      if (value < 0 || value > 127) return false;
      (kind == static_cast<int>(PerformanceEditKind::LowNote) ? CommonPart(part).lowNote : CommonPart(part).highNote) =
          static_cast<uint8_t>(value);
      ResetPartVoices(part);
      return true;
    case PerformanceEditKind::MaxNotes: {
      // The new count is tried on a copy of the common block, which must validate against
      // kSlotCount and have its tuning tables; only then is the whole engine reset and the copy
      // applied. A failing copy refuses the edit with nothing changed.
      if (value < 0 || value > kMaxPartNotes) return false;
      PerformanceCommon copy = mCommon;
      const bool wasSilent = copy.parts[pi].maxNotes == 0;
      copy.parts[pi].maxNotes = static_cast<uint8_t>(value);
      if (!ValidatePerformanceCommon(copy, kSlotCount) || !PartTablesExist(copy, mTuning)) return false;
      Reset();
      ApplyCommon(copy, false);
      if (wasSilent && value > 0) {
        // A part that starts sounding starts its vibrato afresh.
        mVibratoPitch[pi] = 0;
        const int speed = CommonValue(P(part).voice, kLfoSpeed);
        if (speed >= 0 && speed <= 99) mVibratoLfo[pi].step = VibratoStepTable[static_cast<std::size_t>(speed)];
        // The phase starts one step below 0x3FFF, e.g. a step of 0x40 gives 0x3FBF.
        mVibratoLfo[pi].phase = static_cast<uint16_t>(0x3FFF - mVibratoLfo[pi].step);
        mVibratoDelay[pi].Reset();
        mVibratoDelay[pi].SetDelay(0);
        mVibratoDelay[pi].SetDelay(CommonValue(P(part).voice, kLfoDelay));
      }
      return true;
    }
    case PerformanceEditKind::InternalVoice:
      if (voice == nullptr || value < 0 || value > kMaxVoiceNumber) return false;
      SetPartVoice(part, value, *voice);
      return true;
    case PerformanceEditKind::Pan: {
      if (value < 0 || value > 200) return false;
      mPan[pi] = static_cast<int8_t>(value - 100);
      // Value 0..200 becomes pan -100..100; PanSide gives 1 at -50 or below, 2 at 50 or above,
      // otherwise 3. For example, value 30 gives pan -70 and side 1. An assign of 0 is kept, so
      // panning a muted part leaves it muted.
      const uint8_t side = PanSide(mPan[pi]);
      if (CommonPart(part).outputAssign != 0) CommonPart(part).outputAssign = side;
      if (mOutputAssign[pi] != 0) mOutputAssign[pi] = side;
      levelsAfterOutputChange();
      return true;
    }
    case PerformanceEditKind::Mute: {
      // Muting stores assign 0; unmuting takes the side from the current pan, so the part returns
      // to the side its pan falls on.
      const uint8_t assign = value != 0 ? 0 : PanSide(mPan[pi]);
      CommonPart(part).outputAssign = assign;
      mOutputAssign[pi] = assign;
      levelsAfterOutputChange();
      return true;
    }
    case PerformanceEditKind::LoadPartVoice:
      if (voice == nullptr) return false;
      // The part keeps the voice number held in the active copy; only the voice data is replaced.
      SetPartVoice(part, active.common.parts[pi].voiceNumber, *voice);
      return true;
    case PerformanceEditKind::PartSourceUpdate:
    case PerformanceEditKind::NameCharacter:
    case PerformanceEditKind::ProgramTableEntry:
      return true;  // nothing that sounds
    case PerformanceEditKind::OwnLfo:
      // Only a change in own-LFO use does anything; setting the same state again returns true
      // untouched.
      if ((value != 0) != mLfoOwn[pi]) {
        mLfoOwn[pi] = value != 0;
        UpdatePartLfoSensitivity(part);
        mVibratoPitch[pi] = VibratoOffsetNow(part);
        RestartOwnLfo(part);
      }
      return true;
    case PerformanceEditKind::MicroTuneTable:
      if (value < 0 || value > kMaxMicroTuneTable) return false;
      // A table change is refused if any part with notes and micro tuning on could not use the new
      // table.
      for (int p = 0; p < kPartCount; ++p) {
        if (CommonPart(p).maxNotes > 0 && CommonPart(p).microTune != 0 && !MicroTuneTableAvailable(mTuning, value)) {
          return false;
        }
      }
      mCommon.microTuneTable = static_cast<uint8_t>(value);
      RetunePartVoices();
      return true;
    case PerformanceEditKind::AssignMode:
      if (value < 0 || value > 1) return false;
      // All voices are reset before assign mode or effect select changes, so no note keeps running
      // under the old setting.
      ResetAllVoices();
      mAlternateNext = 0;
      mCommon.assignMode = static_cast<uint8_t>(value != 0);
      UpdateAllPartLevels();
      return true;
    case PerformanceEditKind::EffectSelect:
      if (value < 0 || value > 3) return false;
      ResetAllVoices();
      mCommon.effectSelect = static_cast<uint8_t>(value);
      UpdateAllPartLevels();
      return true;
    case PerformanceEditKind::MicroTuneKey:
      if (value < 0 || value > 11) return false;
      mCommon.microTuneKey = static_cast<uint8_t>(value);
      RetunePartVoices();
      return true;
    case PerformanceEditKind::EffectByte:
      return SetEffectDataByte(index, value);
    case PerformanceEditKind::MultiTimbral:
      return SetMultiTimbral(value != 0);
    case PerformanceEditKind::OctaveTuningEntry:
    case PerformanceEditKind::FullTuningEntry: {
      // The entry is set on a copy of the active tuning (table 0 for octave, 1 for full), and the
      // engine takes the copy only if the entry was accepted.
      MicroTuneTables copy = active.tuning;
      const int table = kind == static_cast<int>(PerformanceEditKind::OctaveTuningEntry) ? 0 : 1;
      if (!SetMicroTuneEntry(copy, table, index, value)) return false;
      return SetMicroTuneTables(copy);
    }
  }
  // Reached only by a kind value that has no case above.
  return false;
}

}  // namespace tarn
