/*
 * Converts between a Performance's four user tables and their JSON table documents, and between
 * those documents and disk. ReadTableFile checks the format number and the kind, then hands off to
 * one reader per kind that checks every entry and fills a TableDocument. ApplyTableDocument later
 * copies that document into a Performance. WriteTableFile builds the document from a Performance,
 * and LoadTableFile and SaveTableFile wrap reading and writing with JSON file I/O. The kKinds
 * table, indexed by TableKind, ties each kind to its file name, extension and user-facing label,
 * and KindInfo guards that index.
 */
#include "patch/TableFile.h"

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "platform/Utf8.h"

namespace tarn {

namespace {

using nlohmann::json;

// One row per kind: the "kind" string written into files, the file extension, and the label used
// in error messages.
struct TableKindInfo {
  const char* name;
  const char* extension;
  const char* label;
};

// Row order must match the kind numbers 0..3, because KindInfo indexes by kind and
// TableKindFromName returns the row index.
constexpr TableKindInfo kKinds[] = {
    {"octave", ".twocttune", "Octave tuning"},
    {"full", ".twfulltune", "Full keyboard tuning"},
    {"chord", ".twchord", "Chord"},
    {"program", ".twpctable", "Program Change"},
};

// Null for any kind outside 0..3, kTableKindNone (-1) included. ReadTableFile dereferences the
// result unchecked, which holds only because it passes a kind TableKindFromName has already found.
const TableKindInfo* KindInfo(TableKind kind) {
  if (kind < 0 || kind >= static_cast<TableKind>(std::size(kKinds))) return nullptr;
  return &kKinds[kind];
}

// Stores the message and returns false, so each check can report and leave in a single return.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Needs exactly TuningTableSize values (12 octave, 128 full), each an integer within the
// micro-tune pitch limits. A bad entry part-way returns false with values partly appended.
bool ReadTuningValues(const json& document, TableKind kind, TableDocument& out, std::string& error) {
  const size_t size = static_cast<size_t>(TuningTableSize(kind));
  const json* values = FindJsonMember(document, "values");
  if (values == nullptr || !values->is_array() || values->size() != size) {
    return Fail(error, "The tuning table file must hold " + std::to_string(size) + " values");
  }
  for (const json& value : *values) {
    int64_t pitch = 0;
    if (!JsonIntegerInRange(value, kMinMicroTunePitch, kMaxMicroTunePitch, pitch)) {
      return Fail(error, "The tuning table file holds a value outside C#-1 .. C7");
    }
    out.values.push_back(static_cast<int32_t>(pitch));
  }
  return true;
}

// JSON null stores kChordNoNote; an integer -24..24 stores semitones + 24, so -5 becomes 19 and
// +12 becomes 36.
bool ReadChords(const json& document, TableDocument& out, std::string& error) {
  const json* chords = FindJsonMember(document, "chords");
  if (chords == nullptr || !chords->is_array() || chords->size() != kChordKeyCount) {
    return Fail(error, "The chord table file must hold 12 keys");
  }
  // Flat index is key x 4 + note, so key 3's third note (note 2) lands at 14.
  for (size_t key = 0; key < kChordKeyCount; ++key) {
    const json& notes = (*chords)[key];
    if (!notes.is_array() || notes.size() != kChordNotesPerKey) return Fail(error, "Each chord key needs 4 notes");
    for (size_t note = 0; note < kChordNotesPerKey; ++note) {
      const json& value = notes[note];
      int64_t semitones = 0;
      uint8_t stored = kChordNoNote;
      if (!value.is_null()) {
        if (!JsonIntegerInRange(value, -24, 24, semitones)) return Fail(error, "A chord note is outside -24 .. +24 semitones");
        stored = static_cast<uint8_t>(semitones + 24);
      }
      out.chordNotes[key * kChordNotesPerKey + note] = stored;
    }
  }
  return true;
}

// Entries stay int32 here; they are narrowed to uint8 only when applied.
bool ReadProgramEntries(const json& document, TableDocument& out, std::string& error) {
  const json* entries = FindJsonMember(document, "entries");
  if (entries == nullptr || !entries->is_array() || entries->size() != kProgramTableSize) {
    return Fail(error, "The Program Change table file must hold 128 entries");
  }
  for (const json& value : *entries) {
    int64_t program = 0;
    if (!JsonIntegerInRange(value, 0, kMaxProgramTableEntry, program)) {
      return Fail(error, "A Program Change entry is outside I01 .. PF24");
    }
    out.values.push_back(static_cast<int32_t>(program));
  }
  return true;
}

}  // namespace

bool ReadTableFile(const json& document, TableKind expectedKind, TableDocument& out, std::string& error) {
  // Reset first, so nothing of an earlier document survives in out after a failed read.
  out = TableDocument();
  if (!document.is_object()) return Fail(error, "Not a Tarnwick table file");

  const json* format = FindJsonMember(document, "format");
  int64_t formatNumber = 0;
  // Minimum and maximum are both kTableFileFormat, so only that exact integer passes; a missing or
  // non-integer member fails too.
  if (format == nullptr || !JsonIntegerInRange(*format, kTableFileFormat, kTableFileFormat, formatNumber)) {
    return Fail(error, "Unsupported table file format");
  }

  const json* kindName = FindJsonMember(document, "kind");
  // A missing member, a non-string, or an unknown name all become kTableKindNone.
  const TableKind kind = kindName != nullptr && kindName->is_string() ? TableKindFromName(kindName->get<std::string>())
                                                                      : kTableKindNone;
  if (kind == kTableKindNone) return Fail(error, "The table file has no valid kind (octave / full / chord / program)");
  out.kind = kind;

  // Checked only for a non-negative expectedKind; out.kind is already set when this fails.
  if (expectedKind >= 0 && expectedKind != kind) {
    const std::string label = KindInfo(kind)->label;
    return Fail(error, "This file holds a " + label + " table; open it from the " + label + " editor");
  }

  // The name is optional and defaults to empty.
  out.name = GetJsonString(document, "name", "");

  switch (kind) {
    case kTableKindOctave:
    case kTableKindFull:
      return ReadTuningValues(document, kind, out, error);
    case kTableKindChord:
      return ReadChords(document, out, error);
    // Only the program kind reaches here, since kind is one of the four.
    default:
      return ReadProgramEntries(document, out, error);
  }
}

// Writes format, kind, name and one table member, the same members ReadTableFile looks for.
bool WriteTableFile(const Performance& performance, TableKind kind, const std::string& name, json& out) {
  const TableKindInfo* info = KindInfo(kind);
  if (info == nullptr) return false;
  json document = json::object();
  document["format"] = kTableFileFormat;
  document["kind"] = info->name;
  document["name"] = name;

  const MicroTuneTables& tuning = performance.tuning;
  switch (kind) {
    case kTableKindOctave:
      // A tuning table whose valid flag is false writes nothing; SaveTableFile turns that into its
      // user message.
      if (!tuning.octaveValid) return false;
      document["values"] = json(std::vector<int>(tuning.microTuneOctave.begin(), tuning.microTuneOctave.end()));
      break;
    case kTableKindFull:
      if (!tuning.fullValid) return false;
      document["values"] = json(std::vector<int>(tuning.microTuneFull.begin(), tuning.microTuneFull.end()));
      break;
    case kTableKindChord: {
      json chords = json::array();
      for (const auto& key : performance.effectData.chordNotes) {
        json notes = json::array();
        // Inverse of ReadChords: stored 19 becomes -5, and any value at or above kChordNoNote
        // becomes null.
        for (const uint8_t note : key) notes.push_back(note < kChordNoNote ? json(static_cast<int>(note) - 24) : json(nullptr));
        chords.push_back(std::move(notes));
      }
      document["chords"] = std::move(chords);
      break;
    }
    // Only the program kind gets here, because KindInfo has already refused the others.
    default:
      document["entries"] = json(std::vector<int>(performance.programTable.begin(), performance.programTable.end()));
      break;
  }
  out = std::move(document);
  return true;
}

// An unknown kind changes nothing.
void ApplyTableDocument(const TableDocument& document, Performance& performance) {
  switch (document.kind) {
    case kTableKindOctave:
    case kTableKindFull: {
      // Resetting first is what lets skipped indices keep their equal-temperament defaults.
      ResetMicroTuneTable(performance.tuning, document.kind);
      const size_t size = static_cast<size_t>(TuningTableSize(document.kind));
      // Values beyond the table size are ignored, and out-of-range ones are skipped by the next
      // check.
      for (size_t i = 0; i < document.values.size() && i < size; ++i) {
        const int32_t value = document.values[i];
        if (value < kMinMicroTunePitch || value > kMaxMicroTunePitch) continue;
        if (document.kind == kTableKindOctave) {
          performance.tuning.microTuneOctave[i] = static_cast<int16_t>(value);
        } else {
          performance.tuning.microTuneFull[i] = static_cast<int16_t>(value);
        }
      }
      break;
    }
    case kTableKindChord:
      for (size_t i = 0; i < kChordNoteCount; ++i) {
        // Unflattens the 48 entries, so entry 14 goes to key 3, note 2.
        performance.effectData.chordNotes[i / kChordNotesPerKey][i % kChordNotesPerKey] = document.chordNotes[i];
      }
      break;
    case kTableKindProgram:
      // No range check here; each value is cast straight to uint8.
      for (size_t i = 0; i < document.values.size() && i < kProgramTableSize; ++i) {
        performance.programTable[i] = static_cast<uint8_t>(document.values[i]);
      }
      break;
    default:
      break;
  }
}

bool LoadTableFile(const std::filesystem::path& path, TableKind expectedKind, TableDocument& out, std::string& error) {
  json document;
  // A file read error comes back in error as ReadJsonFile set it.
  if (!ReadJsonFile(path, document, error)) return false;
  return ReadTableFile(document, expectedKind, out, error);
}

bool SaveTableFile(const std::filesystem::path& path, const Performance& performance, TableKind kind, std::string& error) {
  json document;
  // The stored name is the file stem shown as UTF-8, so "Just.twocttune" gives "Just".
  if (!WriteTableFile(performance, kind, platform::ShownUtf8(path.stem().native()), document)) {
    error = "This table has not been received or edited yet";
    return false;
  }
  return WriteJsonFile(path, document, error);
}

std::string TableFileExtension(TableKind kind) {
  const TableKindInfo* info = KindInfo(kind);
  return info != nullptr ? info->extension : "";
}

int TuningTableSize(TableKind kind) {
  if (kind == kTableKindOctave) return kMicroTuneOctaveSize;
  if (kind == kTableKindFull) return kMicroTuneFullSize;
  return 0;
}

// Exact, case-sensitive match against each row; the row index is the kind.
TableKind TableKindFromName(const std::string& name) {
  for (TableKind kind = 0; kind < static_cast<TableKind>(std::size(kKinds)); ++kind) {
    if (name == kKinds[kind].name) return kind;
  }
  return kTableKindNone;
}

std::string TableKindName(TableKind kind) {
  const TableKindInfo* info = KindInfo(kind);
  return info != nullptr ? info->name : "";
}

}  // namespace tarn
