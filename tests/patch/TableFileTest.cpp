// Table files: the four kinds written and read back through real files,
// the exact documents, and every refusal with the message the user sees.
#include "patch/TableFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/FileIo.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

using nlohmann::json;

using test::ReadText;

// A document of the given kind whose table member holds `table`.
json Document(const char* kind, const char* member, json table) {
  // Every document shares format 1 and the name "T", so each refusal case below can change a
  // single member and leave the rest valid.
  return json{{"format", 1}, {"kind", kind}, {"name", "T"}, {member, std::move(table)}};
}

// Counts of 11, 12, 127 and 128 built with this helper land just on or just off the lengths that
// the octave, full and program tables need.
json Repeated(json value, size_t count) { return json(std::vector<json>(count, value)); }

// Keys 1 to 11 stay {0, 4, 7, null}, so each chord case tests only what key 0 holds.
json TwelveKeys(json firstKey) {
  json keys = Repeated(json{0, 4, 7, nullptr}, 12);
  keys[0] = std::move(firstKey);
  return keys;
}

// Every table gets distinct values, so a round trip that dropped, swapped or reordered entries
// would fail. The values stay inside the limits that the refusal test checks: octave 832 + 500 x
// 11 = 6332, full 6975 down to 6975 - 48 x 127 = 879, program 183 down to 56, chord notes at most
// 48.
Performance PerformanceWithTables() {
  Performance performance;
  // A default Performance has unwritten tuning tables, which WriteTableFile refuses. Without this
  // reset, saving kinds 0 and 1 would fail.
  ResetMicroTuneTable(performance.tuning, kTableKindOctave);
  ResetMicroTuneTable(performance.tuning, kTableKindFull);
  for (int i = 0; i < 12; ++i) performance.tuning.microTuneOctave[i] = static_cast<int16_t>(832 + 500 * i);
  for (int i = 0; i < 128; ++i) performance.tuning.microTuneFull[i] = static_cast<int16_t>(6975 - 48 * i);
  for (int key = 0; key < 12; ++key) performance.effectData.chordNotes[key] = {0, static_cast<uint8_t>(key * 4), 48, 49};
  for (int i = 0; i < 128; ++i) performance.programTable[i] = static_cast<uint8_t>(183 - i);
  return performance;
}

TEST(TableFile, EachKindRoundTripsThroughAFile) {
  test::TempDir folder;
  const Performance source = PerformanceWithTables();
  // Kinds 0 to 3 are octave, full, chord and program, as KindHelpers checks.
  for (TableKind kind = 0; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    // The document name is expected to come from the file stem, so "My Table" must survive the
    // blank in it.
    const std::filesystem::path path = folder.Path() / ("My Table" + TableFileExtension(kind));
    std::string error;
    ASSERT_TRUE(SaveTableFile(path, source, kind, error)) << error;

    TableDocument document;
    ASSERT_TRUE(LoadTableFile(path, kind, document, error)) << error;
    EXPECT_EQ(document.kind, kind);
    EXPECT_EQ(document.name, "My Table");

    // A fresh target means each equality below can only hold if the values came from the file.
    Performance target;
    ApplyTableDocument(document, target);
    switch (kind) {
      case kTableKindOctave:
        EXPECT_TRUE(target.tuning.octaveValid);
        EXPECT_EQ(target.tuning.microTuneOctave, source.tuning.microTuneOctave);
        break;
      case kTableKindFull:
        EXPECT_TRUE(target.tuning.fullValid);
        EXPECT_EQ(target.tuning.microTuneFull, source.tuning.microTuneFull);
        break;
      case kTableKindChord:
        EXPECT_EQ(target.effectData.chordNotes, source.effectData.chordNotes);
        break;
      default:
        EXPECT_EQ(target.programTable, source.programTable);
        break;
    }
  }
  // Written through a temporary file that was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 4);
}

// The expected text shows the layout exactly: members in alphabetical order, two-space indents,
// null for an empty note and a final newline.
TEST(TableFile, ChordFileIsTheDocumentByteForByte) {
  test::TempDir folder;
  Performance performance;
  // Notes are stored as semitones + 24: 24, 28 and 31 are written as 0, 4 and 7, and 49 is written
  // as null.
  performance.effectData.chordNotes[0] = {24, 28, 31, 49};
  // Stored 0 gives -24 and 48 gives +24, the two ends of the range. 50 is also written as null,
  // and 23 gives -1.
  performance.effectData.chordNotes[1] = {0, 48, 50, 23};
  const std::filesystem::path path = folder.Path() / "Triads.twchord";
  std::string error;
  ASSERT_TRUE(SaveTableFile(path, performance, kTableKindChord, error)) << error;

  std::string expected = "{\n  \"chords\": [\n    [\n      0,\n      4,\n      7,\n      null\n    ],\n"
                         "    [\n      -24,\n      24,\n      null,\n      -1\n    ],\n";
  // Keys 2 to 11 hold the default chord notes, which write as four nulls. Only the last key has no
  // trailing comma.
  for (int key = 2; key < 12; ++key) {
    expected += "    [\n      null,\n      null,\n      null,\n      null\n    ]";
    expected += key < 11 ? ",\n" : "\n";
  }
  expected += "  ],\n  \"format\": 1,\n  \"kind\": \"chord\",\n  \"name\": \"Triads\"\n}\n";
  EXPECT_EQ(ReadText(path), expected);
}

TEST(TableFile, ReadsAndStoresExactValues) {
  std::string error;
  TableDocument document;
  // Reading reverses the offset: 0, 4 and 7 become 24, 28 and 31, and null becomes 49.
  ASSERT_TRUE(ReadTableFile(Document("chord", "chords", TwelveKeys({0, 4, 7, nullptr})), kTableKindChord, document, error));
  EXPECT_EQ(std::vector<uint8_t>(document.chordNotes.begin(), document.chordNotes.begin() + 4),
            (std::vector<uint8_t>{24, 28, 31, 49}));

  json identity = json::array();
  for (int i = 0; i < 128; ++i) identity.push_back(i);
  // Expected kind -1 asks for no particular kind. Every refusal case that is not about the editor
  // passes it too.
  ASSERT_TRUE(ReadTableFile(Document("program", "entries", identity), -1, document, error));
  Performance performance;
  // Filling with 7 first shows that Apply replaces the whole program table with the identity
  // table.
  performance.programTable.fill(7);
  ApplyTableDocument(document, performance);
  EXPECT_EQ(performance.programTable, MakeIdentityProgramTable());

  // An octave file replaces whatever the table held, and makes it valid.
  const json octave = Document("octave", "values", {832, 900, 1000, 2000, 3000, 3840, 4000, 4544, 5000, 6000, 6900, 6975});
  ASSERT_TRUE(ReadTableFile(octave, kTableKindOctave, document, error)) << error;
  EXPECT_EQ(document.name, "T");
  // Filling with 5000 shows that Apply replaces the whole octave table.
  performance.tuning.microTuneOctave.fill(5000);
  ApplyTableDocument(document, performance);
  EXPECT_TRUE(performance.tuning.octaveValid);
  EXPECT_EQ(performance.tuning.microTuneOctave,
            (std::array<int16_t, 12>{832, 900, 1000, 2000, 3000, 3840, 4000, 4544, 5000, 6000, 6900, 6975}));
}

TEST(TableFile, RefusesInvalidFilesWithTheirMessage) {
  json twelve = Repeated(3840, 12);
  json full = Repeated(3840, 128);
  json entries = Repeated(5, 128);
  const std::string tuningRange = "The tuning table file holds a value outside C#-1 .. C7";
  const std::string chordRange = "A chord note is outside -24 .. +24 semitones";
  const std::string programRange = "A Program Change entry is outside I01 .. PF24";

  // Each of these lambdas takes its json by value, so the octave base shared by many cases is
  // never changed.
  auto withValue = [](json table, size_t index, json value) {
    table[index] = std::move(value);
    return table;
  };
  auto without = [](json document, const char* key) {
    document.erase(key);
    return document;
  };
  auto with = [](json document, const char* key, json value) {
    document[key] = std::move(value);
    return document;
  };
  const json octave = Document("octave", "values", twelve);

  struct Case {
    const char* name;
    json document;
    TableKind expected;
    std::string message;
  };
  // The cases fix the rules and their order. The format must be the integer 1, so 1.0 and "1" are
  // refused. A kind name must match exactly. A missing values member is reported as a wrong count.
  // A float, a string or 2^64 - 1 gets the range message, not a type message.
  const Case cases[] = {
      {"array as document", json::array({1, 2}), -1, "Not a Tarnwick table file"},
      {"format missing", without(octave, "format"), -1, "Unsupported table file format"},
      {"format 1.0", with(octave, "format", 1.0), -1, "Unsupported table file format"},
      {"format 2", with(octave, "format", 2), -1, "Unsupported table file format"},
      {"format as text", with(octave, "format", "1"), -1, "Unsupported table file format"},
      {"kind missing", without(octave, "kind"), -1, "The table file has no valid kind (octave / full / chord / program)"},
      {"kind Octave", with(octave, "kind", "Octave"), -1, "The table file has no valid kind (octave / full / chord / program)"},
      {"kind as number", with(octave, "kind", 0), -1, "The table file has no valid kind (octave / full / chord / program)"},
      {"full file in the octave editor", Document("full", "values", full), kTableKindOctave,
       "This file holds a Full keyboard tuning table; open it from the Full keyboard tuning editor"},
      {"chord file in the octave editor", Document("chord", "chords", TwelveKeys({0, 4, 7, nullptr})), kTableKindOctave,
       "This file holds a Chord table; open it from the Chord editor"},
      {"11 octave values", Document("octave", "values", Repeated(3840, 11)), -1, "The tuning table file must hold 12 values"},
      {"12 full values", Document("full", "values", twelve), -1, "The tuning table file must hold 128 values"},
      {"values missing", without(octave, "values"), -1, "The tuning table file must hold 12 values"},
      {"value 831", Document("octave", "values", withValue(twelve, 3, 831)), -1, tuningRange},
      {"value 6976", Document("full", "values", withValue(full, 127, 6976)), -1, tuningRange},
      {"value 3840.0", Document("octave", "values", withValue(twelve, 0, 3840.0)), -1, tuningRange},
      {"value as text", Document("octave", "values", withValue(twelve, 0, "3840")), -1, tuningRange},
      {"11 keys", Document("chord", "chords", Repeated(json{0, 4, 7, nullptr}, 11)), -1, "The chord table file must hold 12 keys"},
      {"key of 3 notes", Document("chord", "chords", TwelveKeys({0, 4, 7})), -1, "Each chord key needs 4 notes"},
      {"key not an array", Document("chord", "chords", TwelveKeys(0)), -1, "Each chord key needs 4 notes"},
      {"note 25", Document("chord", "chords", TwelveKeys({0, 4, 25, nullptr})), -1, chordRange},
      {"note -25", Document("chord", "chords", TwelveKeys({-25, 4, 7, nullptr})), -1, chordRange},
      {"note 3.5", Document("chord", "chords", TwelveKeys({0, 3.5, 7, nullptr})), -1, chordRange},
      {"note as text", Document("chord", "chords", TwelveKeys({0, "4", 7, nullptr})), -1, chordRange},
      {"127 entries", Document("program", "entries", Repeated(5, 127)), -1, "The Program Change table file must hold 128 entries"},
      {"entry 184", Document("program", "entries", withValue(entries, 9, 184)), -1, programRange},
      {"entry -1", Document("program", "entries", withValue(entries, 0, -1)), -1, programRange},
      {"entry of 2^64 - 1", Document("program", "entries", withValue(entries, 0, json(UINT64_MAX))), -1, programRange},
  };
  // Each case gets a fresh document and error string, so no message can carry over from the case
  // before.
  for (const Case& c : cases) {
    TableDocument document;
    std::string error;
    EXPECT_FALSE(ReadTableFile(c.document, c.expected, document, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(TableFile, UnwrittenTablesAreRefusedAndKeepTheOldFile) {
  test::TempDir folder;
  const std::filesystem::path path = folder.Path() / "Keep.twocttune";
  {
    // The braces close the stream, so "old" is flushed to disk before the refused save runs.
    std::ofstream(path) << "old";
  }
  Performance performance;  // both tuning tables hold no values yet
  json document;
  EXPECT_FALSE(WriteTableFile(performance, kTableKindOctave, "x", document));
  EXPECT_FALSE(WriteTableFile(performance, kTableKindFull, "x", document));
  // Kind 4 is refused, and the three refusals leave the output document null.
  EXPECT_FALSE(WriteTableFile(performance, 4, "x", document));
  EXPECT_TRUE(document.is_null());
  // The program table has no unwritten state, so a default Performance still writes one.
  EXPECT_TRUE(WriteTableFile(performance, kTableKindProgram, "x", document));

  std::string error;
  EXPECT_FALSE(SaveTableFile(path, performance, kTableKindOctave, error));
  EXPECT_EQ(error, "This table has not been received or edited yet");
  EXPECT_EQ(ReadText(path), "old");

  // The file still holds the text "old", which is not JSON, so loading it fails. The error names
  // the file's path.
  TableDocument read;
  EXPECT_FALSE(LoadTableFile(path, kTableKindOctave, read, error));
  EXPECT_EQ(error, "Failed to parse JSON: " + PathToUtf8(path));
}

TEST(TableFile, ApplySkipsOutOfRangeTuningValues) {
  TableDocument document;
  document.kind = kTableKindFull;
  // Values past the end of the document leave the rest of the table as reset, and the out-of-range
  // entry 0 is skipped.
  document.values = {831, 6975, 5000};  // short, and entry 0 out of range
  Performance performance;
  ApplyTableDocument(document, performance);
  EXPECT_TRUE(performance.tuning.fullValid);
  // The expected untouched entries fit key x 64 with the key held within 13 to 108: key 0 gives 13
  // x 64 = 832, key 60 gives 3840, and key 127 gives 108 x 64 = 6912.
  EXPECT_EQ(performance.tuning.microTuneFull[0], 832);  // key 0 clamped to note 13
  EXPECT_EQ(performance.tuning.microTuneFull[1], 6975);
  EXPECT_EQ(performance.tuning.microTuneFull[2], 5000);
  EXPECT_EQ(performance.tuning.microTuneFull[60], 3840);
  EXPECT_EQ(performance.tuning.microTuneFull[127], 6912);
}

// Kinds 4 and -1 give an empty name, an empty extension and a tuning size of 0. Only the two
// tuning kinds have a nonzero size.
TEST(TableFile, KindHelpers) {
  struct Case {
    TableKind kind;
    const char* name;
    const char* extension;
    int tuningSize;
  };
  const Case cases[] = {
      {0, "octave", ".twocttune", 12}, {1, "full", ".twfulltune", 128}, {2, "chord", ".twchord", 0},
      {3, "program", ".twpctable", 0}, {4, "", "", 0},                  {-1, "", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableKindName(c.kind), c.name) << c.kind;
    EXPECT_EQ(TableFileExtension(c.kind), c.extension) << c.kind;
    EXPECT_EQ(TuningTableSize(c.kind), c.tuningSize) << c.kind;
    if (*c.name != '\0') {
      EXPECT_EQ(TableKindFromName(c.name), c.kind);
    }
  }
  EXPECT_EQ(TableKindFromName("Octave"), -1);
  EXPECT_EQ(TableKindFromName(""), -1);
}

}  // namespace
}  // namespace tarn
