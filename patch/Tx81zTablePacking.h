#pragma once
// Conversions between the Performance's effect block, program-change table
// and micro-tuning tables and the TX81Z's bulk data for them. Pure functions
// on caller-owned memory; decoders check everything before they write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

// Effect block. The unit's order holds the pan select (byte 4) before the
// pan direction (byte 5); the record holds them the other way round.
// The two conversions check nothing; DecodeEffectData is the checked reader.
EffectData EffectDataFromSysEx(std::span<const std::uint8_t, kEffectBlockSize> bytes);
void EffectDataToSysEx(const EffectData& effect, std::span<std::uint8_t, kEffectBlockSize> out);
// False, leaving out untouched, when the size is not 55 or a value is out of range.
bool DecodeEffectData(const std::uint8_t* bytes, std::size_t size, EffectData& out);

// Program-change table: 128 pairs {value >> 7, value & 7F}. Decoding fails,
// leaving the table untouched, when the size is not 256 or a pair is out of
// range (high byte above 1, low byte above 127, value above 183); on success
// all 128 entries are stored and marked set.
bool DecodeProgramTable(ProgramChangeTable& table, const std::uint8_t* bytes, std::size_t size);
void EncodeProgramTable(const std::array<std::uint8_t, kProgramTableSize>& values,
                        std::span<std::uint8_t, kProgramTableDataSize> out);

// Micro-tuning: pairs {note, fine} (note 13..108, fine 0..63) for the value
// note x 64 + fine; 12 pairs (24 bytes) for the octave table, 128 pairs (256
// bytes) for the full keyboard. Decoders and loaders test every pair first
// and change nothing on a wrong size or a pair out of range.
bool DecodeFullMicroTune(const std::uint8_t* bytes, std::size_t size,
                         std::array<std::int16_t, kMicroTuneFullSize>& out);
// Into microTuneFull, setting fullValid.
bool LoadFullMicroTune(MicroTuneTables& tables, const std::uint8_t* bytes, std::size_t size);
// Into microTuneOctave, setting octaveValid.
bool LoadOctaveMicroTune(MicroTuneTables& tables, const std::uint8_t* bytes, std::size_t size);
// False when the octave table is not valid or the size is not 24.
bool EncodeOctaveMicroTune(const MicroTuneTables& tables, std::uint8_t* out, std::size_t size);
// False when the size is not 256 (the caller tests the table's valid flag).
bool EncodeFullMicroTune(const std::array<std::int16_t, kMicroTuneFullSize>& values, std::uint8_t* out,
                         std::size_t size);

}  // namespace tarn
