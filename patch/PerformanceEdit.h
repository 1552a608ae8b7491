#pragma once
// One change of the playing Performance, made on the UI side and carried to
// the audio thread. Both sides apply the same edit to their own copy of the
// Performance, so the rules of what an edit does live here once.

#include <cstdint>

#include "patch/Performance.h"

namespace tarn {

enum class PerformanceEditKind : int32_t {
  PartVoiceParam = 0,
  OutputAssign = 1,
  Volume = 2,
  NoteShift = 3,
  Detune = 4,
  MicroTune = 5,
  LfoSelect = 6,
  ReceiveChannel = 7,
  LowNote = 8,
  HighNote = 9,
  MaxNotes = 10,
  InternalVoice = 11,   // voice from the internal bank; value = voice number
  Pan = 12,             // value = pan + 100
  Mute = 13,
  LoadPartVoice = 14,
  PartSourceUpdate = 15,  // value = edited flag
  OwnLfo = 16,
  MicroTuneTable = 17,
  AssignMode = 18,
  EffectSelect = 19,
  MicroTuneKey = 20,
  EffectByte = 21,      // index in the TX81Z's effect-bulk order
  NameCharacter = 22,
  MultiTimbral = 23,
  OctaveTuningEntry = 24,
  FullTuningEntry = 25,
  ProgramTableEntry = 26,
};

inline constexpr int32_t kPerformanceEditKindCount = 27;
// Kinds below this address one part; the rest address the common block.
inline constexpr int32_t kFirstCommonEditKind = 17;

struct PerformanceEdit {
  uint64_t generation = 0;  // the published Performance it was made for; 0 is never valid
  int32_t part = -1;        // 0..7 for part kinds, -1 for common kinds
  int32_t index = -1;       // what the kind addresses inside the part or block, else -1
  int32_t value = 0;
  int32_t kind = 0;
  VoiceParams voice;        // kinds 11 and 14
  bool hasVoice = false;
  PartSource source;        // kinds 14 and 15

  friend bool operator==(const PerformanceEdit&, const PerformanceEdit&) = default;
};

// Kind 0..26, part 0..7 for the part kinds, and the kind's index and value ranges.
bool ValidatePerformanceEdit(const PerformanceEdit& edit);

// Applies a validated edit. Never fails; an edit whose part or index lies
// outside the record is ignored rather than written out of bounds.
void ApplyPerformanceEdit(const PerformanceEdit& edit, Performance& performance);

// Kind 26 (index 0..127, value 0..183) sets that entry of the program-change
// mirror and marks it set; any other edit is ignored.
void SetProgramTableEntry(ProgramChangeTable& table, const PerformanceEdit& edit);

// One TX81Z PCED parameter change (address 0..109, value 0..127) as an edit.
struct PcedEditResult {
  bool ok = false;
  bool voiceNumberHalf = false;      // addresses 12p + 1 and 12p + 2 carry half a voice number
  bool mostSignificantHalf = false;  // 12p + 1
  int part = -1;
  PerformanceEdit edit;
};
PcedEditResult PcedParamToEdit(uint64_t generation, int address, int value);

}  // namespace tarn
