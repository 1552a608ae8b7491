// The five compiled-in Init Performances against the values they are meant
// to hold, typed in here part by part, and the lookups by path.
#include "patch/InitPerformances.h"

#include <gtest/gtest.h>

#include "patch/PerformanceFile.h"

namespace tarn {
namespace {

using nlohmann::json;

// Expected values for one Init Performance, one array entry per part. channel is written 1-based
// and checked against receiveChannel plus one, and name includes its trailing spaces.
struct ExpectedInit {
  const char* path;
  const char* stem;
  const char* name;  // ten characters
  int maxNotes[8];
  int channel[8];  // 1..16
  int voiceNumber[8];
  int lowNote[8];
  int highNote[8];
  int detune[8];
};

// Listed in the table's own order. DUAL and SPLIT put parts 1 and 2 both on channel 1, and DUAL
// detunes part 2 to 9 against 7 elsewhere. SPLIT gives part 1 notes 60 to 127 and part 2 notes 0
// to 59.
const ExpectedInit kExpected[] = {
    {"- Initialize/Init DUAL.twp", "Init DUAL", "Init DUAL ",
     {4, 4, 0, 0, 0, 0, 0, 0}, {1, 1, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0}, {127, 127, 127, 127, 127, 127, 127, 127}, {7, 9, 7, 7, 7, 7, 7, 7}},
    {"- Initialize/Init MONO8.twp", "Init MONO8", "Init MONO8",
     {1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7},
     {0, 0, 0, 0, 0, 0, 0, 0}, {127, 127, 127, 127, 127, 127, 127, 127}, {7, 7, 7, 7, 7, 7, 7, 7}},
    {"- Initialize/Init POLY4.twp", "Init POLY4", "Init POLY4",
     {2, 2, 2, 2, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7},
     {0, 0, 0, 0, 0, 0, 0, 0}, {127, 127, 127, 127, 127, 127, 127, 127}, {7, 7, 7, 7, 7, 7, 7, 7}},
    {"- Initialize/Init SINGLE.twp", "Init SINGLE", "Init      ",
     {8, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0}, {127, 127, 127, 127, 127, 127, 127, 127}, {7, 7, 7, 7, 7, 7, 7, 7}},
    {"- Initialize/Init SPLIT.twp", "Init SPLIT", "Init SPLIT",
     {4, 4, 0, 0, 0, 0, 0, 0}, {1, 1, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
     {60, 0, 0, 0, 0, 0, 0, 0}, {127, 59, 127, 127, 127, 127, 127, 127}, {7, 7, 7, 7, 7, 7, 7, 7}},
};

TEST(InitPerformancesTest, RowsHoldTheStatedPerformances) {
  const auto& table = InitPerformanceTable();
  for (int row = 0; row < 5; ++row) {
    const ExpectedInit& e = kExpected[row];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(table[row].path, e.path);

    // With exceptions off, malformed text yields a discarded value instead of a throw, which the
    // assertion catches.
    const json document = json::parse(table[row].text, nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    // dump() without indent is compact and the default json object keeps keys sorted, so equality
    // shows the stored text is already in that form.
    EXPECT_EQ(document.dump(), table[row].text);  // compact, keys sorted
    EXPECT_FALSE(document.contains("effects"));
    EXPECT_FALSE(document.contains("patch"));
    EXPECT_FALSE(document["layer"]["voices"][0].contains("hardwareName"));
    Performance p;
    ASSERT_TRUE(ReadPerformanceJson(document, p));

    EXPECT_EQ(std::string(p.common.name.begin(), p.common.name.end()), e.name);
    for (int part = 0; part < 8; ++part) {
      SCOPED_TRACE(part + 1);
      const PerformancePart& pp = p.common.parts[part];
      EXPECT_EQ(pp.maxNotes, e.maxNotes[part]);
      EXPECT_EQ(pp.receiveChannel, e.channel[part] - 1);
      EXPECT_EQ(pp.voiceNumber, e.voiceNumber[part]);
      EXPECT_EQ(pp.lowNote, e.lowNote[part]);
      EXPECT_EQ(pp.highNote, e.highNote[part]);
      EXPECT_EQ(pp.detune, e.detune[part]);
      EXPECT_EQ(pp.noteShift, 24);
      EXPECT_EQ(pp.volume, 99);
      EXPECT_EQ(pp.outputAssign, 3);
      // Parts 1 and 2 select LFO 1 and 2 and every later part selects 3; the other part values
      // checked here are the same for all parts.
      EXPECT_EQ(pp.lfoSelect, part == 0 ? 1 : part == 1 ? 2 : 3);
      EXPECT_EQ(pp.microTune, 0);
      EXPECT_EQ(p.partVoices[part], VoiceParams());
      EXPECT_EQ(PartSourcePath(p.sources[part]), "builtin:init");
      EXPECT_EQ(PartSourceHardwareName(p.sources[part]), "");
      EXPECT_FALSE(p.sources[part].edited);
      EXPECT_TRUE(p.lfoOwn[part]);
      EXPECT_EQ(p.pan[part], 0);
    }
    EXPECT_EQ(p.common.microTuneTable, 0);
    EXPECT_EQ(p.common.assignMode, 0);
    EXPECT_EQ(p.common.effectSelect, 0);
    EXPECT_EQ(p.common.microTuneKey, 0);
    EXPECT_EQ(p.effectData, EffectData{});
    EXPECT_EQ(p.controlChangeReceive, 1);
    EXPECT_EQ(p.pitchBendReceive, 1);
    EXPECT_FALSE(p.tuning.octaveValid);
    EXPECT_FALSE(p.tuning.fullValid);
    EXPECT_FALSE(p.multiTimbral);
    // An identity table: entry i holds program i.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(p.programTable[i], i);
  }
}

// Matching is exact and case sensitive and needs the folder. Both "builtin:init" and "-
// Initialize/Init.twp" resolve to the SINGLE row 3.
TEST(InitPerformancesTest, PathsFindTheirRows) {
  struct Case {
    const char* path;
    int row;  // -1: none
  };
  const Case cases[] = {
      {"- Initialize/Init DUAL.twp", 0},   {"- Initialize/Init MONO8.twp", 1}, {"- Initialize/Init POLY4.twp", 2},
      {"- Initialize/Init SINGLE.twp", 3}, {"- Initialize/Init SPLIT.twp", 4}, {"builtin:init", 3},
      {"- Initialize/Init.twp", 3},        {"- initialize/init single.twp", -1}, {"Init SINGLE.twp", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    const std::optional<int> row = FindInitPerformance(c.path);
    EXPECT_EQ(row.value_or(-1), c.row) << c.path;
  }
}

// A null json becomes an array of five entries in table order, each named by its row's stem. An
// existing array keeps its items in front, and an object is refused and left as it was.
TEST(InitPerformancesTest, LibraryEntriesFollowTheTable) {
  json entries;
  ASSERT_TRUE(InitPerformanceEntries(entries));
  ASSERT_EQ(entries.size(), 5u);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(entries[row], json({{"isBuiltin", true}, {"name", kExpected[row].stem}, {"path", kExpected[row].path}}));
  }
  json existing = json::array({json::object({{"name", "Mine"}})});
  ASSERT_TRUE(InitPerformanceEntries(existing));
  EXPECT_EQ(existing.size(), 6u);
  EXPECT_EQ(existing[0]["name"], "Mine");

  json object = json::object();
  EXPECT_FALSE(InitPerformanceEntries(object));
  EXPECT_EQ(object, json::object());
}

// Either slash separates folders and the extension is dropped. A name with no extension stays
// whole, and an empty remainder after a trailing slash gives "Init".
TEST(PresetStemTest, FileNameWithoutFoldersAndExtension) {
  EXPECT_EQ(PresetStem("Bass/Deep Bass.twv"), "Deep Bass");
  EXPECT_EQ(PresetStem("a\\b\\Pad.twv"), "Pad");
  EXPECT_EQ(PresetStem("Plain"), "Plain");
  EXPECT_EQ(PresetStem("Folder/"), "Init");
}

}  // namespace
}  // namespace tarn
