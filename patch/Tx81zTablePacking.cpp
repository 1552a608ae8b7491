/*
 * Moves the effect block, the program-change table and the two micro-tuning tables between the
 * record's fields and the unit's byte layouts. Each checked reader tests every byte first and
 * writes only after all have passed, so a failure leaves the destination as it was. Micro-tuning
 * values travel as {note, fine} pairs read by ReadTunePairs and written by WriteTunePairs. Program
 * values travel as {high, low} pairs. The effect conversions copy bytes with no checks, and
 * DecodeEffectData adds ValidateEffectData on top of them.
 */
#include "patch/Tx81zTablePacking.h"

#include "patch/PerformanceValidation.h"

namespace tarn {
namespace {

// The chord notes follow the seven delay and pan bytes, key by key.
constexpr std::size_t kChordOffset = 7;
constexpr int kMinTuneNote = 13;
constexpr int kMaxTuneNote = 108;
constexpr int kMaxTuneFine = 63;

// Checks every pair before any reader stores anything; the fine part may not exceed 63 because it
// fills only six bits of the value.
bool TunePairsValid(const std::uint8_t* bytes, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs; ++i) {
    const int note = bytes[2 * i];
    const int fine = bytes[2 * i + 1];
    if (note < kMinTuneNote || note > kMaxTuneNote || fine > kMaxTuneFine) return false;
  }
  return true;
}

template <std::size_t N>
void ReadTunePairs(const std::uint8_t* bytes, std::array<std::int16_t, N>& out) {
  // value = note x 64 + fine; for example, note 60 with fine 32 gives 3872.
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::int16_t>(bytes[2 * i] * 64 + bytes[2 * i + 1]);
}

template <std::size_t N>
void WriteTunePairs(const std::array<std::int16_t, N>& values, std::uint8_t* out) {
  for (std::size_t i = 0; i < N; ++i) {
    // The inverse of ReadTunePairs: 3872 >> 6 = 60 and 3872 & 63 = 32, which gives the pair back.
    out[2 * i] = static_cast<std::uint8_t>((values[i] >> 6) & 0x7F);
    out[2 * i + 1] = static_cast<std::uint8_t>(values[i] & 63);
  }
}

}  // namespace

EffectData EffectDataFromSysEx(std::span<const std::uint8_t, kEffectBlockSize> bytes) {
  EffectData effect;
  effect.delayTime = bytes[0];
  effect.delayPitchShift = bytes[1];
  effect.delayFeedback = bytes[2];
  effect.delayLevel = bytes[3];
  effect.panSelect = bytes[4];
  effect.panDirection = bytes[5];
  effect.panRange = bytes[6];
  for (std::size_t key = 0; key < kChordKeyCount; ++key) {
    for (std::size_t note = 0; note < kChordNotesPerKey; ++note) {
      // Key k, note n sits at 7 + kChordNotesPerKey x k + n.
      effect.chordNotes[key][note] = bytes[kChordOffset + kChordNotesPerKey * key + note];
    }
  }
  return effect;
}

bool DecodeEffectData(const std::uint8_t* bytes, std::size_t size, EffectData& out) {
  if (bytes == nullptr || size != kEffectBlockSize) return false;
  // The span is built only after the size test, so it never reaches past the caller's bytes.
  const EffectData effect = EffectDataFromSysEx(std::span<const std::uint8_t, kEffectBlockSize>(bytes, size));
  if (!ValidateEffectData(effect)) return false;
  out = effect;
  return true;
}

void EffectDataToSysEx(const EffectData& effect, std::span<std::uint8_t, kEffectBlockSize> out) {
  out[0] = effect.delayTime;
  out[1] = effect.delayPitchShift;
  out[2] = effect.delayFeedback;
  out[3] = effect.delayLevel;
  out[4] = effect.panSelect;
  out[5] = effect.panDirection;
  out[6] = effect.panRange;
  for (std::size_t key = 0; key < kChordKeyCount; ++key) {
    for (std::size_t note = 0; note < kChordNotesPerKey; ++note) {
      out[kChordOffset + kChordNotesPerKey * key + note] = effect.chordNotes[key][note];
    }
  }
}

bool DecodeProgramTable(ProgramChangeTable& table, const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size != kProgramTableDataSize) return false;
  // A first pass checks all 128 pairs so that a bad pair late in the data leaves the table
  // unchanged. For example, high 1 with low 55 gives 183, which is the largest value allowed.
  for (std::size_t i = 0; i < kProgramTableSize; ++i) {
    const int high = bytes[2 * i];
    const int low = bytes[2 * i + 1];
    if (high > 1 || low > 127 || high * 128 + low > kMaxProgramTableEntry) return false;
  }
  for (std::size_t i = 0; i < kProgramTableSize; ++i) {
    // Every entry is marked set, including one whose value matches what the table already held.
    table.values[i] = static_cast<std::uint8_t>(bytes[2 * i] * 128 + bytes[2 * i + 1]);
    table.set[i] = true;
  }
  return true;
}

void EncodeProgramTable(const std::array<std::uint8_t, kProgramTableSize>& values,
                        std::span<std::uint8_t, kProgramTableDataSize> out) {
  for (std::size_t i = 0; i < kProgramTableSize; ++i) {
    // The inverse of decoding: 183 >> 7 = 1 and 183 & 0x7F = 55.
    out[2 * i] = static_cast<std::uint8_t>(values[i] >> 7);
    out[2 * i + 1] = static_cast<std::uint8_t>(values[i] & 0x7F);
  }
}

bool DecodeFullMicroTune(const std::uint8_t* bytes, std::size_t size,
                         std::array<std::int16_t, kMicroTuneFullSize>& out) {
  if (bytes == nullptr || size != kMicroTuneFullDataSize || !TunePairsValid(bytes, kMicroTuneFullSize)) return false;
  ReadTunePairs(bytes, out);
  return true;
}

bool LoadFullMicroTune(MicroTuneTables& tables, const std::uint8_t* bytes, std::size_t size) {
  // fullValid is set only after a successful decode, so a failed load keeps the earlier flag and
  // values.
  if (!DecodeFullMicroTune(bytes, size, tables.microTuneFull)) return false;
  tables.fullValid = true;
  return true;
}

bool LoadOctaveMicroTune(MicroTuneTables& tables, const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size != kMicroTuneOctaveDataSize || !TunePairsValid(bytes, kMicroTuneOctaveSize)) {
    return false;
  }
  ReadTunePairs(bytes, tables.microTuneOctave);
  tables.octaveValid = true;
  return true;
}

bool EncodeOctaveMicroTune(const MicroTuneTables& tables, std::uint8_t* out, std::size_t size) {
  // Refuses to send an octave table that was never loaded or marked valid.
  if (!tables.octaveValid || out == nullptr || size != kMicroTuneOctaveDataSize) return false;
  WriteTunePairs(tables.microTuneOctave, out);
  return true;
}

bool EncodeFullMicroTune(const std::array<std::int16_t, kMicroTuneFullSize>& values, std::uint8_t* out,
                         std::size_t size) {
  if (out == nullptr || size != kMicroTuneFullDataSize) return false;
  WriteTunePairs(values, out);
  return true;
}

}  // namespace tarn
