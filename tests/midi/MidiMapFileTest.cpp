// MIDI map documents: what is written for each kind of assignment, which
// documents count as maps, and which elements the readers take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/MidiLearnDocuments.h"
#include "midi/MidiMapFile.h"

namespace tarn::midi_learn {
namespace {

using nlohmann::json;

// Reduces entries to (slot, controller) pairs so reader results compare as plain lists in document
// order.
std::vector<std::pair<int, int>> Pairs(const std::vector<MapEntry>& entries) {
  std::vector<std::pair<int, int>> pairs;
  for (const MapEntry& entry : entries) pairs.emplace_back(entry.slot, entry.controller);
  return pairs;
}

TEST(MidiMapFile, DocumentListsParametersThenPresetStepsThenPartFields) {
  LearnedControllers controllers;
  controllers.params[104] = 7;
  controllers.params[3] = 119;
  controllers.presetNav[1] = 40;
  controllers.presetNav[0] = 41;
  controllers.partFields[9] = 12;  // part 3 volume
  // The name callback gets the parameter index. Parameters come out in ascending index order (3
  // before 104) whatever order they were set in, presetNav[0] is written as presetPrev, and part
  // field 9 becomes part 3 volume.
  const json document = MidiMapDocument(controllers, [](int i) { return i == 104 ? "Master Volume" : "OP1 Rate"; });
  const json expected = json::parse(R"({
    "format": "com.tarnwick.midi-map", "kind": "midi-map", "version": 1, "pluginVersion": "1.0.0",
    "assignments": [
      {"paramIdx": 3, "cc": 119, "paramName": "OP1 Rate"},
      {"paramIdx": 104, "cc": 7, "paramName": "Master Volume"},
      {"action": "presetPrev", "cc": 41, "paramName": "Preset Prev"},
      {"action": "presetNext", "cc": 40, "paramName": "Preset Next"},
      {"perfPart": 3, "perfField": "volume", "cc": 12, "paramName": "Part 3 Volume"}
    ]})");
  EXPECT_EQ(document, expected);
  // No learned controllers still gives an assignments array, just an empty one.
  EXPECT_EQ(MidiMapDocument(LearnedControllers{}, [](int) { return ""; })["assignments"], json::array());
}

TEST(MidiMapFile, WhatCountsAsAMap) {
  // Either kind "midi-map" or the map format string is enough. A format of another type counts
  // only together with the kind, and arrays and bare numbers never count.
  const std::pair<const char*, bool> cases[] = {
      {R"({"kind": "midi-map", "assignments": []})", true},
      {R"({"format": "com.tarnwick.midi-map"})", true},
      {R"({"format": 5, "kind": "midi-map"})", true},
      {R"({"format": 5})", false},
      {R"({"kind": "voice"})", false},
      {R"([1, 2])", false},
      {R"(7)", false},
  };
  for (const auto& [text, isMap] : cases) EXPECT_EQ(IsMidiMapDocument(json::parse(text)), isMap) << text;
}

TEST(MidiMapFile, ReadersTakeOnlyWellFormedElementsInDocumentOrder) {
  // Judging by the expected results: cc 7.0 and the string index are skipped, index 160 and cc 128
  // are rejected while 159 and 127 are taken, and duplicates are kept. The action with a trailing
  // space, parts 9 and 0, and the capitalised "Pan" are rejected, as are the array, the number and
  // null.
  const json document = json::parse(R"({"assignments": [
    {"paramIdx": 3, "cc": 7.0},
    {"paramIdx": 3, "cc": 7},
    {"paramIdx": 3, "cc": 9},
    {"paramIdx": "4", "cc": 9},
    {"paramIdx": 160, "cc": 9},
    {"paramIdx": 159, "cc": 127},
    {"paramIdx": 5, "cc": 128},
    {"action": "presetNext ", "cc": 1},
    {"action": "presetPrev", "cc": 125},
    {"action": "presetNext", "cc": 2, "paramIdx": 6},
    {"perfPart": 9, "perfField": "pan", "cc": 1},
    {"perfPart": 0, "perfField": "pan", "cc": 1},
    {"perfPart": 8, "perfField": "solo", "cc": 3},
    {"perfPart": 1, "perfField": "Pan", "cc": 3},
    {"perfPart": 2, "perfField": "pan", "cc": 4},
    [1, 2], 5, null
  ]})");
  // The presetNext element that also has paramIdx 6 is read as a parameter too, giving the pair
  // (6, 2).
  EXPECT_EQ(Pairs(ReadMapParamAssignments(document)),
            (std::vector<std::pair<int, int>>{{3, 7}, {3, 9}, {159, 127}, {6, 2}}));
  // presetPrev reads as slot 0 and presetNext as slot 1, the same order as presetNav when writing.
  EXPECT_EQ(Pairs(ReadMapActions(document)), (std::vector<std::pair<int, int>>{{0, 125}, {1, 2}}));
  // Part 8 solo becomes slot 31 and part 2 pan slot 4, consistent with part 3 volume at 9 above.
  EXPECT_EQ(Pairs(ReadMapPartFieldAssignments(document)), (std::vector<std::pair<int, int>>{{31, 3}, {4, 4}}));
  // An assignments value that is an object, not an array, gives nothing.
  EXPECT_TRUE(ReadMapParamAssignments(json::parse(R"({"assignments": {"paramIdx": 3, "cc": 7}})")).empty());
}

TEST(MidiMapFile, SavedNamesGetTheExtensionOnlyWhenTheyHaveNone) {
  // A path without an extension gets .twm, while an existing .json extension is kept unchanged.
  EXPECT_EQ(WithMidiMapExtension("/maps/mymap"), std::filesystem::path("/maps/mymap.twm"));
  EXPECT_EQ(WithMidiMapExtension("/maps/mymap.json"), std::filesystem::path("/maps/mymap.json"));
  EXPECT_EQ(DefaultMidiMapPath("/data"), std::filesystem::path("/data/default-midi-map.twm"));
}

TEST(MidiMapFile, AWriteThatFailsSaysWhyAndLeavesTheOldFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-midi-map-" + std::to_string(::getpid()));
  // Only the outer folder is made. The first write must create "sub" itself.
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "sub" / "map.twm";
  std::string error;
  ASSERT_TRUE(WriteMidiMapFile(path, MidiMapDocument(LearnedControllers{}, [](int) { return ""; }), error)) << error;
  EXPECT_TRUE(error.empty());
  // Leaving "sub" readable and searchable but not writable makes a second write into it fail for a
  // non-root user.
  std::filesystem::permissions(folder / "sub", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  LearnedControllers controllers;
  controllers.params[0] = 1;
  const bool written = WriteMidiMapFile(path, MidiMapDocument(controllers, [](int) { return "x"; }), error);
  // Full rights come back right after the write, before any check, so the folder can be removed at
  // the end.
  std::filesystem::permissions(folder / "sub", std::filesystem::perms::owner_all);
  if (::geteuid() != 0) {  // root writes anyway
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    std::ifstream in(path);
    // The file still holds the first, empty document, so the failed write left the old content in
    // place.
    EXPECT_EQ(json::parse(in)["assignments"], json::array());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarn::midi_learn
