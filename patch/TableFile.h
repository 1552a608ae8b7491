#pragma once
// Table files: one of a Performance's four user tables (octave tuning,
// full-keyboard tuning, chord keys, program change) saved as a small JSON
// document of its own, and read back with a check of every member. A file
// that breaks a rule is refused whole with a message for the user; nothing
// of the Performance changes until a read document is applied.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"

namespace tarn {

using TableKind = int32_t;
inline constexpr TableKind kTableKindNone = -1;
inline constexpr TableKind kTableKindOctave = 0;
inline constexpr TableKind kTableKindFull = 1;
inline constexpr TableKind kTableKindChord = 2;
inline constexpr TableKind kTableKindProgram = 3;

inline constexpr int kTableFileFormat = 1;
inline constexpr int kChordNoteCount = kChordKeyCount * kChordNotesPerKey;  // 48

// One table as read from a file.
struct TableDocument {
  TableKind kind = kTableKindNone;
  std::string name;
  // Kinds 0 and 1: the 12 or 128 tuning pitches (note x 64 + fine); kind 3:
  // the 128 program numbers. Empty for chords.
  std::vector<int32_t> values;
  // Kind 2: key k's note j at k x 4 + j, as semitones + 24 (0..48), 49 for
  // no note.
  std::array<uint8_t, kChordNoteCount> chordNotes{};
};

// Checks and converts a table document. expectedKind 0..3 also refuses a
// file of another kind; a negative one accepts any kind. On false, error
// holds the message for the user and out is not to be used.
bool ReadTableFile(const nlohmann::json& document, TableKind expectedKind, TableDocument& out, std::string& error);

// The document of one table of the Performance. False, out untouched, for a
// kind outside 0..3 or a tuning table that holds no values yet.
bool WriteTableFile(const Performance& performance, TableKind kind, const std::string& name, nlohmann::json& out);

// Puts the document's table into the Performance. A tuning table is reset
// to equal temperament first, so entries the document lacks or holds out of
// range keep their defaults.
void ApplyTableDocument(const TableDocument& document, Performance& performance);

// Reads a table file from disk (ReadJsonFile, then ReadTableFile).
bool LoadTableFile(const std::filesystem::path& path, TableKind expectedKind, TableDocument& out, std::string& error);

// Writes one table of the Performance to path, named after the file's stem,
// through a temporary file renamed into place. A tuning table without values
// gives "This table has not been received or edited yet" and writes nothing.
bool SaveTableFile(const std::filesystem::path& path, const Performance& performance, TableKind kind, std::string& error);

// ".twocttune", ".twfulltune", ".twchord", ".twpctable"; empty for other kinds.
std::string TableFileExtension(TableKind kind);
// 12, 128, or 0 for kinds that are not tuning tables.
int TuningTableSize(TableKind kind);
// "octave", "full", "chord", "program" (exactly, case-sensitive) to 0..3; else -1.
TableKind TableKindFromName(const std::string& name);
// The inverse; empty for other kinds.
std::string TableKindName(TableKind kind);

}  // namespace tarn
