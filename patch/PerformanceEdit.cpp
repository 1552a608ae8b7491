/*
 * Checks and applies single Performance edits, and turns TX81Z PCED parameter addresses into
 * edits. Validation and application both split on kFirstCommonEditKind. Kinds below it go to the
 * part helpers, which touch one entry of the per-part arrays. The rest go to the common helpers,
 * which touch the common block, effect data, tuning and program table. The apply helpers repeat
 * the part and index bounds checks but trust validation for values.
 */
#include "patch/PerformanceEdit.h"

#include <array>

#include "patch/PerformanceValidation.h"
#include "patch/Tx81zTablePacking.h"

namespace tarn {

namespace {

using Kind = PerformanceEditKind;

// Each part owns 12 consecutive PCED addresses, so part p starts at 12p, and the common fields
// start right after the eighth part at 96.
constexpr int kPcedPartStride = 12;
constexpr int kPcedFirstCommon = 96;
constexpr int kPcedFirstName = 100;
constexpr int kPcedLastAddress = 109;

bool InRange(int32_t value, int32_t min, int32_t max) { return value >= min && value <= max; }

// The highest value each effect byte takes, in the TX81Z's effect-bulk order
// (pan select before pan direction); the 48 chord notes follow.
int EffectByteMax(int index) {
  constexpr std::array<int, 7> kHeadMax = {127, 48, 7, 99, 3, 1, 99};
  return index < 7 ? kHeadMax[index] : kChordNoNote;
}

// The caller has already checked the kind range and the part, so each case checks only the value;
// kinds from the common range fall to the default refusal.
bool ValidatePartEdit(const PerformanceEdit& edit) {
  const int32_t v = edit.value;
  switch (static_cast<Kind>(edit.kind)) {
    case Kind::PartVoiceParam:
      return IsPartVoiceParam(edit.index) && InRange(v, VoiceParamMin(edit.index), VoiceParamMax(edit.index));
    case Kind::OutputAssign: return InRange(v, 0, 3);
    case Kind::Volume: return InRange(v, 0, 99);
    case Kind::NoteShift: return InRange(v, 0, 48);
    case Kind::Detune: return InRange(v, 0, 14);
    case Kind::MicroTune: return InRange(v, 0, 1);
    case Kind::LfoSelect: return InRange(v, 0, 3);
    case Kind::ReceiveChannel: return InRange(v, 0, kOmniReceiveChannel);
    case Kind::LowNote:
    case Kind::HighNote: return InRange(v, 0, 127);
    case Kind::MaxNotes: return InRange(v, 0, kMaxPartNotes);
    // Applying this kind copies edit.voice into the part, so an edit that carries no voice is
    // refused.
    case Kind::InternalVoice: return InRange(v, 0, kMaxVoiceNumber) && edit.hasVoice;
    case Kind::Pan: return InRange(v, 0, 200);
    case Kind::Mute:
    case Kind::PartSourceUpdate:
    case Kind::OwnLfo: return InRange(v, 0, 1);
    case Kind::LoadPartVoice: return edit.hasVoice;
    default: return false;
  }
}

bool ValidateCommonEdit(const PerformanceEdit& edit) {
  const int32_t v = edit.value;
  const int32_t i = edit.index;
  switch (static_cast<Kind>(edit.kind)) {
    case Kind::MicroTuneTable: return InRange(v, 0, kMaxMicroTuneTable);
    case Kind::AssignMode: return InRange(v, 0, 1);
    case Kind::EffectSelect: return InRange(v, 0, 3);
    case Kind::MicroTuneKey: return InRange(v, 0, 11);
    // The index check runs first, so EffectByteMax never reads its table with a negative index;
    // the value bound then depends on which effect byte is addressed.
    case Kind::EffectByte: return InRange(i, 0, kEffectDataSize - 1) && InRange(v, 0, EffectByteMax(i));
    // A stored name may hold 127, but the editor and the TX81Z type 32..126.
    case Kind::NameCharacter: return InRange(i, 0, kPerformanceNameLength - 1) && InRange(v, 32, 126);
    case Kind::MultiTimbral: return InRange(v, 0, 1);
    case Kind::OctaveTuningEntry:
      return InRange(i, 0, kMicroTuneOctaveSize - 1) && InRange(v, kMinMicroTunePitch, kMaxMicroTunePitch);
    case Kind::FullTuningEntry:
      return InRange(i, 0, kMicroTuneFullSize - 1) && InRange(v, kMinMicroTunePitch, kMaxMicroTunePitch);
    case Kind::ProgramTableEntry: return InRange(i, 0, kProgramTableSize - 1) && InRange(v, 0, kMaxProgramTableEntry);
    default: return false;
  }
}

// Repeats the part bound so that a replayed or unvalidated edit cannot index past the per-part
// arrays.
void ApplyPartEdit(const PerformanceEdit& edit, Performance& performance) {
  const int p = edit.part;
  if (p < 0 || p >= kPerformancePartCount) return;
  PerformancePart& part = performance.common.parts[p];
  const int32_t v = edit.value;
  const auto byte = static_cast<uint8_t>(v);
  switch (static_cast<Kind>(edit.kind)) {
    case Kind::PartVoiceParam:
      SetVoiceParamClamped(performance.partVoices[p], edit.index, v);
      // Flags the part's source as edited; LoadPartVoice clears this flag and PartSourceUpdate
      // sets it from its value.
      performance.sources[p].edited = true;
      break;
    case Kind::OutputAssign:
      part.outputAssign = byte;
      // A nonzero assignment that disagrees with the stored pan moves the pan to match. Zero is
      // the muted state and leaves the pan alone, and Mute later uses that pan to restore the
      // assignment.
      if (v != 0 && v != PanToOutputAssign(performance.pan[p])) {
        performance.pan[p] = static_cast<int8_t>(OutputAssignToPan(v));
      }
      break;
    case Kind::Volume: part.volume = byte; break;
    case Kind::NoteShift: part.noteShift = byte; break;
    case Kind::Detune: part.detune = byte; break;
    case Kind::MicroTune: part.microTune = v != 0 ? 1 : 0; break;
    case Kind::LfoSelect: part.lfoSelect = byte; break;
    case Kind::ReceiveChannel: part.receiveChannel = byte; break;
    case Kind::LowNote: part.lowNote = byte; break;
    case Kind::HighNote: part.highNote = byte; break;
    case Kind::MaxNotes: part.maxNotes = byte; break;
    case Kind::InternalVoice:
      performance.partVoices[p] = edit.voice;
      part.voiceNumber = byte;
      performance.sources[p] = PartSource();
      break;
    case Kind::Pan:
      // The value carries pan plus 100, so 150 stores a pan of 50 and 0 stores -100.
      performance.pan[p] = static_cast<int8_t>(v - 100);
      // A muted part (output 0) keeps its zero, and only its stored pan moves, ready for unmuting.
      if (part.outputAssign != 0) part.outputAssign = static_cast<uint8_t>(PanToOutputAssign(v - 100));
      break;
    case Kind::Mute:
      // Unmuting rebuilds the assignment from the stored pan, not from any earlier assignment.
      part.outputAssign = v != 0 ? 0 : static_cast<uint8_t>(PanToOutputAssign(performance.pan[p]));
      break;
    case Kind::LoadPartVoice:
      performance.partVoices[p] = edit.voice;
      performance.sources[p] = edit.source;
      performance.sources[p].edited = false;
      break;
    case Kind::PartSourceUpdate:
      performance.sources[p] = edit.source;
      performance.sources[p].edited = v != 0;
      break;
    case Kind::OwnLfo: performance.lfoOwn[p] = v != 0; break;
    default: break;
  }
}

// Changes one byte in effect-bulk order by encoding the whole block, overwriting that byte and
// decoding the block back into the structure.
void ApplyEffectByte(int index, int value, EffectData& effect) {
  if (index < 0 || index >= kEffectDataSize) return;
  std::array<uint8_t, kEffectBlockSize> bytes{};
  EffectDataToSysEx(effect, bytes);
  bytes[index] = static_cast<uint8_t>(value);
  // The checked reader keeps the block as it was when the new byte is out of range.
  DecodeEffectData(bytes.data(), bytes.size(), effect);
}

void ApplyCommonEdit(const PerformanceEdit& edit, Performance& performance) {
  PerformanceCommon& common = performance.common;
  const int32_t v = edit.value;
  const int32_t i = edit.index;
  switch (static_cast<Kind>(edit.kind)) {
    case Kind::MicroTuneTable: common.microTuneTable = static_cast<uint8_t>(v); break;
    case Kind::AssignMode: common.assignMode = v != 0 ? 1 : 0; break;
    case Kind::EffectSelect: common.effectSelect = static_cast<uint8_t>(v); break;
    case Kind::MicroTuneKey: common.microTuneKey = static_cast<uint8_t>(v); break;
    case Kind::EffectByte: ApplyEffectByte(i, v, performance.effectData); break;
    case Kind::NameCharacter:
      if (i >= 0 && i < kPerformanceNameLength) common.name[i] = static_cast<char>(v);
      break;
    case Kind::MultiTimbral: performance.multiTimbral = v != 0; break;
    // The second argument selects the octave table (0) or the full table (1), as the two
    // tuning-entry kinds map them.
    case Kind::OctaveTuningEntry: SetMicroTuneEntry(performance.tuning, 0, i, v); break;
    case Kind::FullTuningEntry: SetMicroTuneEntry(performance.tuning, 1, i, v); break;
    case Kind::ProgramTableEntry:
      if (i >= 0 && i < kProgramTableSize) performance.programTable[i] = static_cast<uint8_t>(v);
      break;
    default: break;
  }
}

}  // namespace

// Common kinds skip the part check because they carry part -1. Part kinds then need a part in
// 0..kPerformancePartCount-1 before their value is checked.
bool ValidatePerformanceEdit(const PerformanceEdit& edit) {
  if (edit.kind < 0 || edit.kind >= kPerformanceEditKindCount) return false;
  if (edit.kind >= kFirstCommonEditKind) return ValidateCommonEdit(edit);
  if (edit.part < 0 || edit.part >= kPerformancePartCount) return false;
  return ValidatePartEdit(edit);
}

// Only the kind range is checked here. The helpers' bounds keep a bad part or index from writing
// anything, but values are stored as given.
void ApplyPerformanceEdit(const PerformanceEdit& edit, Performance& performance) {
  if (edit.kind < 0 || edit.kind >= kPerformanceEditKindCount) return;
  if (edit.kind >= kFirstCommonEditKind) {
    ApplyCommonEdit(edit, performance);
  } else {
    ApplyPartEdit(edit, performance);
  }
}

// The set flag records that the mirror holds a value for that slot. Any other kind, or an
// out-of-range index or value, leaves both arrays untouched.
void SetProgramTableEntry(ProgramChangeTable& table, const PerformanceEdit& edit) {
  if (edit.kind != static_cast<int32_t>(Kind::ProgramTableEntry)) return;
  if (!InRange(edit.index, 0, kProgramTableSize - 1) || !InRange(edit.value, 0, kMaxProgramTableEntry)) return;
  table.values[edit.index] = static_cast<uint8_t>(edit.value);
  table.set[edit.index] = true;
}

PcedEditResult PcedParamToEdit(uint64_t generation, int address, int value) {
  PcedEditResult result;
  if (!InRange(address, 0, kPcedLastAddress) || !InRange(value, 0, 127)) return result;
  result.ok = true;
  result.edit.generation = generation;
  result.edit.value = value;
  // Name addresses map by offset, so address 103 becomes NameCharacter with index 3, and the part
  // stays -1.
  if (address >= kPcedFirstName) {
    result.edit.kind = static_cast<int32_t>(Kind::NameCharacter);
    result.edit.index = address - kPcedFirstName;
    return result;
  }
  if (address >= kPcedFirstCommon) {
    constexpr Kind kCommonKinds[] = {Kind::MicroTuneTable, Kind::AssignMode, Kind::EffectSelect, Kind::MicroTuneKey};
    // Addresses 96..99 pick one of four common fields in order, so 98 becomes EffectSelect.
    result.edit.kind = static_cast<int32_t>(kCommonKinds[address - kPcedFirstCommon]);
    return result;
  }
  // The TX81Z's per-instrument block: max notes, voice number (two halves),
  // receive channel, low, high, detune, note shift, volume, output, LFO, micro tune.
  constexpr Kind kPartKinds[kPcedPartStride] = {Kind::MaxNotes,  Kind::InternalVoice,  Kind::InternalVoice,
                                                Kind::ReceiveChannel, Kind::LowNote, Kind::HighNote,
                                                Kind::Detune,    Kind::NoteShift,      Kind::Volume,
                                                Kind::OutputAssign, Kind::LfoSelect, Kind::MicroTune};
  // Address 37 gives part 3 and slot 1, an InternalVoice edit marked as the most significant half.
  // Its value is then only half a voice number, as the flags tell the caller.
  const int slot = address % kPcedPartStride;
  result.part = address / kPcedPartStride;
  result.edit.part = result.part;
  result.edit.kind = static_cast<int32_t>(kPartKinds[slot]);
  result.voiceNumberHalf = slot == 1 || slot == 2;
  result.mostSignificantHalf = slot == 1;
  return result;
}

}  // namespace tarn
