// The listing: what the page's menus get from the folders, and the stepping
// order.
#include "editor/library/LibraryListing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/library/LibraryFolders.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::WriteFile;

// Collects each entry's `path` in listing order, so the tests can check the order directly.
std::vector<std::string> Paths(const json& entries) {
  std::vector<std::string> paths;
  for (const json& entry : entries) paths.push_back(entry["path"]);
  return paths;
}

// Paths compare as raw bytes. `Pads/Warm/...` comes before `Pads/x.TWV` because 'W' (0x57) < 'x'
// (0x78). Capital 'P' sorts before lowercase 'b'. The UTF-8 lead byte of 'Ü' (0xC3) puts that path
// last. Left out are `notes.txt`, `p.twp`, the directory named `folder.twv` and `.twv`.
TEST(ListVoiceFiles, SortsByPathByteForByteAcrossNestedCategories) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path());
  WriteFile(folders.voices, "b.twv");
  WriteFile(folders.voices, "Pads/x.TWV");
  WriteFile(folders.voices, "bass/y.twv");
  WriteFile(folders.voices, "Pads/Warm/Deep/z.twv");
  WriteFile(folders.voices, "Pads/notes.txt");
  WriteFile(folders.voices, "Pads/p.twp");
  WriteFile(folders.voices, "Ünïcode – ピアノ/Flûte [1] ; \"q\".twv");
  WriteFile(folders.voices, "Pads/.twv");
  fs::create_directories(folders.voices / "folder.twv");

  const json voices = ListVoiceFiles(folders.voices);
  // ".twv" is a name without an extension, so it is no voice file.
  EXPECT_EQ(Paths(voices), (std::vector<std::string>{"Pads/Warm/Deep/z.twv", "Pads/x.TWV", "b.twv", "bass/y.twv",
                                                     "Ünïcode – ピアノ/Flûte [1] ; \"q\".twv"}));
  // An entry holds only `name` (the file stem) and `path` (relative to the voices folder, with
  // forward slashes).
  EXPECT_EQ(voices[1], (json{{"name", "x"}, {"path", "Pads/x.TWV"}}));
  EXPECT_EQ(voices[4]["name"], "Flûte [1] ; \"q\"");
}

// `Keys/loop` links back to the voices folder, yet `Keys/e.twv` appears once. The dangling link is
// skipped. `alias.twv`, a link to a file, is listed under its own name. A linked outside folder is
// listed as part of the library. A missing folder gives an empty list rather than an error.
TEST(ListVoiceFiles, SkipsWhatCannotBeReadAndScansALinkedFolderOnce) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path());
  WriteFile(folders.voices, "Keys/e.twv");
  fs::create_directory_symlink(folders.voices, folders.voices / "Keys" / "loop");
  fs::create_symlink(folders.voices / "missing.twv", folders.voices / "dangling.twv");
  fs::create_symlink(folders.voices / "Keys" / "e.twv", folders.voices / "alias.twv");
  // Files outside the library reached through a link inside it belong to it.
  WriteFile(temp.Path(), "Shared/s.twv");
  fs::create_directory_symlink(temp.Path() / "Shared", folders.voices / "Shared");

  EXPECT_EQ(Paths(ListVoiceFiles(folders.voices)),
            (std::vector<std::string>{"Keys/e.twv", "Shared/s.twv", "alias.twv"}));
  EXPECT_EQ(Paths(ListVoiceFiles(temp.Path() / "no such folder")), std::vector<std::string>{});
}

// The third argument caps how many folders are scanned. With 1 only `top.twv` is found, and with 2
// `A/a.twv` is added. Without a limit, `A/Deeper` is reached too.
TEST(ScanPresetFolder, StopsAfterTheFolderLimit) {
  TempDir temp;
  WriteFile(temp.Path(), "top.twv");
  WriteFile(temp.Path(), "A/a.twv");
  WriteFile(temp.Path(), "A/Deeper/d.twv");
  EXPECT_EQ(ScanPresetFolder(temp.Path(), {".twv"}, 1).size(), 1u);
  EXPECT_EQ(ScanPresetFolder(temp.Path(), {".twv"}, 2).size(), 2u);
  EXPECT_EQ(ScanPresetFolder(temp.Path(), {".twv"}).size(), 3u);
}

// Only `- Initialize` directly under the performances folder is skipped. The same name one level
// down, and `- Initialized`, are listed. A `.twv` here is no performance file.
TEST(ListPerformanceFiles, LeavesOutOnlyTheTopLevelInitializeFolder) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path());
  WriteFile(folders.performances, "- Initialize/Custom.twp");
  WriteFile(folders.performances, "Sub/- Initialize/x.twp");
  WriteFile(folders.performances, "- Initialized/y.twp");
  WriteFile(folders.performances, "Split/v.twv");
  EXPECT_EQ(Paths(ListPerformanceFiles(folders.performances)),
            (std::vector<std::string>{"- Initialized/y.twp", "Sub/- Initialize/x.twp"}));
}

// Entries that are not built in come first. Names are then compared case-folded: `_x` leads
// because '_' (0x5F) < 'a' (0x61), and `Áir` comes after the ASCII names. `BASS` and `bass` fold
// alike, so their paths decide: `a/BASS.twv` before `b/bass.twv`.
TEST(LessPresetEntry, PutsFilesFirstThenFoldedNamesThenPaths) {
  std::vector<PresetLibraryEntry> entries = {
      {"builtin:init", "Init", true}, {"Z/Bass 2.twv", "Bass 2", false}, {"b/bass.twv", "bass", false},
      {"a/BASS.twv", "BASS", false},   {"a/Áir.twv", "Áir", false},        {"a/_x.twv", "_x", false},
      {"Z/Air.twv", "Air", false},
  };
  std::sort(entries.begin(), entries.end(), LessPresetEntry);
  std::vector<std::string> order;
  for (const PresetLibraryEntry& entry : entries) order.push_back(entry.path);
  EXPECT_EQ(order, (std::vector<std::string>{"a/_x.twv", "Z/Air.twv", "a/BASS.twv", "b/bass.twv", "Z/Bass 2.twv",
                                             "a/Áir.twv", "builtin:init"}));
}

// The list is replaced, so the old entry goes. Only objects with a non-empty `path` are kept. A
// `name` of the wrong type reads as "" and an `isBuiltin` of the wrong type as false. Input that
// is not an array leaves the list empty.
TEST(ParseLibraryEntries, KeepsObjectsWithAPathAndReadsTheirFields) {
  std::vector<PresetLibraryEntry> list = {{"old", "Old", false}};
  ParseLibraryEntries(list, json::parse(R"([
      {"path": "a.twv", "name": "a"},
      {"path": "builtin:init", "name": "Init", "isBuiltin": true},
      {"name": "no path"}, {"path": ""}, 42, "text",
      {"path": "b.twv", "name": 7, "isBuiltin": "yes"}])"));
  EXPECT_EQ(list, (std::vector<PresetLibraryEntry>{
                      {"a.twv", "a", false}, {"builtin:init", "Init", true}, {"b.twv", "", false}}));
  ParseLibraryEntries(list, json::object());
  EXPECT_TRUE(list.empty());
}

// `B` (0x42) is less than `a` (0x61), a prefix is less than a longer path, and equal paths are not
// less. This keeps the strict ordering that `std::sort` requires.
TEST(LessByPath, ComparesBytesWithCapitalsFirst) {
  EXPECT_TRUE(LessByPath(json{{"path", "B/x.twv"}}, json{{"path", "a/x.twv"}}));
  EXPECT_TRUE(LessByPath(json{{"path", "a"}}, json{{"path", "a/b"}}));
  EXPECT_FALSE(LessByPath(json{{"path", "a"}}, json{{"path", "a"}}));
}

}  // namespace
}  // namespace tarn
