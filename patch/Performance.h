#pragma once
// One eight-part multi-timbral setup: the TX81Z's performance data and effect
// block, one complete voice per part, and what this instrument adds (pans,
// voice sources, LFO ownership, receive selectors, program-change table).
// A plain record of fixed-size fields without pointers, so that it can be
// copied whole through the triple buffer, into edits and into the host state.

#include <array>
#include <cstdint>
#include <string_view>

#include "patch/VoiceParams.h"

namespace tarn {

inline constexpr int kPerformancePartCount = 8;
inline constexpr int kPerformanceNameLength = 10;
inline constexpr int kChordKeyCount = 12;
inline constexpr int kChordNotesPerKey = 4;
inline constexpr int kEffectDataSize = 7 + kChordKeyCount * kChordNotesPerKey;  // 55
inline constexpr int kProgramTableSize = 128;
inline constexpr int kMicroTuneOctaveSize = 12;
inline constexpr int kMicroTuneFullSize = 128;
inline constexpr int kPartSourcePathSize = 224;  // at most 223 bytes of UTF-8 and a zero
inline constexpr int kPartSourceNameSize = 11;   // at most 10 bytes and a zero

// Ranges that several records and checks share.
inline constexpr int kMaxPartNotes = 32;
inline constexpr int kMaxVoiceNumber = 159;      // I01..I32 = 0..31, A01..D32 = 32..159
inline constexpr int kOmniReceiveChannel = 16;
inline constexpr int kMaxMicroTuneTable = 12;
inline constexpr int kMaxProgramTableEntry = 183;  // PF24
inline constexpr int kMinMicroTunePitch = 832;     // note 13, fine 0
inline constexpr int kMaxMicroTunePitch = 6975;    // note 108, fine 63
inline constexpr int kChordNoNote = 49;

// One instrument part, in the TX81Z's per-instrument order.
struct PerformancePart {
  uint8_t maxNotes = 0;        // 0..32; 0 = the part is off
  uint8_t voiceNumber = 0;     // 0..159
  uint8_t receiveChannel = 0;  // 0..15 = MIDI 1..16, 16 = omni
  uint8_t lowNote = 0;
  uint8_t highNote = 127;
  uint8_t detune = 7;          // 0..14, 7 = none
  uint8_t noteShift = 24;      // 0..48, 24 = none
  uint8_t volume = 99;
  uint8_t outputAssign = 3;    // 0 off, 1 I (left), 2 II (right), 3 both
  uint8_t lfoSelect = 3;       // 0 off, 1 LFO 1, 2 LFO 2, 3 vibrato
  uint8_t microTune = 0;

  friend bool operator==(const PerformancePart&, const PerformancePart&) = default;
};

struct PerformanceCommon {
  std::array<PerformancePart, kPerformancePartCount> parts{};
  uint8_t microTuneTable = 0;  // 0 user octave, 1 user full keyboard, 2..12 built-in
  uint8_t assignMode = 0;
  uint8_t effectSelect = 0;    // 0 off, 1 delay, 2 pan, 3 chord
  uint8_t microTuneKey = 0;    // 0..11
  std::array<char, kPerformanceNameLength> name{'T', 'A', 'R', 'N', ' ', 'P', 'E', 'R', 'F', ' '};

  friend bool operator==(const PerformanceCommon&, const PerformanceCommon&) = default;
};

using ChordNotes = std::array<std::array<uint8_t, kChordNotesPerKey>, kChordKeyCount>;

constexpr ChordNotes MakeEmptyChordNotes() {
  ChordNotes notes{};
  for (auto& key : notes) key.fill(kChordNoNote);
  return notes;
}

// The TX81Z effect block in record order. The instrument's effect bulk message
// holds panSelect before panDirection; the codec swaps them on the way.
struct EffectData {
  uint8_t delayTime = 0;         // 0..127
  uint8_t delayPitchShift = 24;  // 0..48, 24 = none
  uint8_t delayFeedback = 0;     // 0..7
  uint8_t delayLevel = 99;       // 0..99
  uint8_t panDirection = 0;      // 0..1
  uint8_t panSelect = 0;         // 0..3
  uint8_t panRange = 0;          // 0..99
  // For each key C..B four notes: 0..48 = -24..+24 semitones, 49 = no note.
  ChordNotes chordNotes = MakeEmptyChordNotes();

  friend bool operator==(const EffectData&, const EffectData&) = default;
};

// Entries are pitches as note x 64 + fine (832..6975). New tables are zero and invalid.
struct MicroTuneTables {
  std::array<int16_t, kMicroTuneOctaveSize> microTuneOctave{};
  std::array<int16_t, kMicroTuneFullSize> microTuneFull{};
  bool octaveValid = false;
  bool fullValid = false;

  friend bool operator==(const MicroTuneTables&, const MicroTuneTables&) = default;
};

// Where a part's voice came from.
struct PartSource {
  // Zero-padded UTF-8: a path relative to the Voices folder with "/"
  // separators, "builtin:init", or empty.
  std::array<char, kPartSourcePathSize> path{};
  // Zero-terminated name under which the voice goes to a TX81Z.
  std::array<char, kPartSourceNameSize> hardwareName{};
  bool edited = false;  // the voice differs from its file

  friend bool operator==(const PartSource&, const PartSource&) = default;
};

constexpr std::array<uint8_t, kProgramTableSize> MakeIdentityProgramTable() {
  std::array<uint8_t, kProgramTableSize> table{};
  for (int i = 0; i < kProgramTableSize; ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

struct Performance {
  PerformanceCommon common;
  EffectData effectData;
  std::array<VoiceParams, kPerformancePartCount> partVoices;
  MicroTuneTables tuning;
  // 0 not received; 1 each part on its own receive channel; 2..17 also on
  // MIDI channel selector - 1.
  int32_t controlChangeReceive = 1;
  int32_t pitchBendReceive = 1;
  std::array<int8_t, kPerformancePartCount> pan{};  // -100 left .. 100 right
  std::array<PartSource, kPerformancePartCount> sources{};
  bool multiTimbral = true;
  std::array<bool, kPerformancePartCount> lfoOwn{};
  // Entry i is what program change i recalls: 0..31 I01..I32, 32..159
  // A01..D32, 160..183 PF01..PF24.
  std::array<uint8_t, kProgramTableSize> programTable = MakeIdentityProgramTable();

  friend bool operator==(const Performance&, const Performance&) = default;
};

// The program-change table mirror kept beside the Performances.
struct ProgramChangeTable {
  std::array<uint8_t, kProgramTableSize> values{};
  std::array<bool, kProgramTableSize> set{};

  friend bool operator==(const ProgramChangeTable&, const ProgramChangeTable&) = default;
};

// The emulated TX81Z system setup.
struct SystemSetup {
  int32_t receiveChannel = kOmniReceiveChannel;  // 0..15 = MIDI 1..16, 16 = omni
  int32_t programChangeMode = 0;                 // 0..2
  bool memoryProtect = false;                    // refuse bulk dumps
  bool exclusive = true;                         // the TX81Z's exclusive switch

  friend bool operator==(const SystemSetup&, const SystemSetup&) = default;
};

// Micro-tuning tables. Kind 0 is the octave table, kind 1 the full-keyboard one.
void ResetMicroTuneTable(MicroTuneTables& tables, int kind);
bool SetMicroTuneEntry(MicroTuneTables& tables, int kind, int index, int value);
bool MicroTuneTableValid(const MicroTuneTables& tables, int kind);
int MicroTuneTableValue(const MicroTuneTables& tables, int kind, int index);
// Whether a part with micro-tuning on can use table select 0..12: the built-in
// tunings always, a user table only once it holds values.
bool MicroTuneTableAvailable(const MicroTuneTables& tables, int tableSelect);

// Program tables.
void IdentityProgramTable(std::array<uint8_t, kProgramTableSize>& out);
void ProgramTableToInts(const ProgramChangeTable& table, std::array<int, kProgramTableSize>& out);

// Part sources. A path of more than 223 bytes is refused, leaving the field as it was.
bool SetPartSourcePath(std::array<char, kPartSourcePathSize>& path, std::string_view text);
std::string_view PartSourcePath(const PartSource& source);
// The hardware name is cut to 10 bytes at a character boundary.
void SetPartSourceHardwareName(PartSource& source, std::string_view text);
std::string_view PartSourceHardwareName(const PartSource& source);

// System setup by TX81Z SYS parameter number (1 receive channel, 3 program
// change mode, 7 exclusive, 8 memory protect). False, changing nothing, for an
// out-of-range value or any other number.
bool SetSystemSetupField(SystemSetup& setup, int parameter, int value);

// Pan and output assign describe the same thing at two resolutions.
int PanToOutputAssign(int pan);
int OutputAssignToPan(int outputAssign);
// The pan the editor shows: the stored pan, unless the output assign (when not
// off) names another side, in which case that side's pan. 0 for a part outside 0..7.
int EffectivePartPan(const Performance& performance, int part);

}  // namespace tarn
