// The library document the page gets, and the factory sync it starts.
#include "editor/library/PresetLibrary.h"

#include <gtest/gtest.h>

#include "editor/library/FactoryPresets.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LogCapture;
using test::TempDir;
using test::WriteFile;

// A single row, so the sync's effect on the listing is easy to see.
constexpr FactoryPresetRow kRows[] = {
    {"Voices/Bass/Fat Bass.twv", "{}\n"},
};

// The five built-in performances, in the order the document lists them. All sit under `-
// Initialize/` and are flagged `isBuiltin`.
const json kInitPerformances = json::parse(R"([
  {"isBuiltin": true, "name": "Init DUAL", "path": "- Initialize/Init DUAL.twp"},
  {"isBuiltin": true, "name": "Init MONO8", "path": "- Initialize/Init MONO8.twp"},
  {"isBuiltin": true, "name": "Init POLY4", "path": "- Initialize/Init POLY4.twp"},
  {"isBuiltin": true, "name": "Init SINGLE", "path": "- Initialize/Init SINGLE.twp"},
  {"isBuiltin": true, "name": "Init SPLIT", "path": "- Initialize/Init SPLIT.twp"}])");

// With no factory rows and no files, the document holds the root path, the built-in `Init` voice
// and the built-in performances. The same entries are available as structs.
TEST(PresetLibrary, AnEmptyLibraryListsTheBuiltInsOnly) {
  TempDir temp;
  std::once_flag once;
  PresetLibrary library(temp.Path() / "Documents", temp.Path() / "AppData", once, {});
  const json document = library.BuildDocument();
  EXPECT_EQ(document, (json{{"presetRoot", (temp.Path() / "Documents" / "Tarnwick").string()},
                            {"voices", json::array({{{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}}})},
                            {"performances", kInitPerformances}}));
  EXPECT_EQ(library.VoiceEntries(), (std::vector<PresetLibraryEntry>{{"builtin:init", "Init", true}}));
  ASSERT_EQ(library.PerformanceEntries().size(), 5u);
  EXPECT_EQ(library.PerformanceEntries()[3], (PresetLibraryEntry{"- Initialize/Init SINGLE.twp", "Init SINGLE", true}));
}

// The listing holds files before built-ins: `Gig` plus the five built-ins make 6 performances. By
// the first `BuildDocument` the factory sync has run, as the presence of `Fat Bass` shows.
TEST(PresetLibrary, ListsTheFilesBeforeTheBuiltInsAndSyncsTheFactoryOnce) {
  TempDir temp;
  std::once_flag once;
  PresetLibrary library(temp.Path() / "Documents", temp.Path() / "AppData", once, kRows);
  const LibraryFolders folders = library.Folders();
  WriteFile(folders.performances, "Live/Gig.twp");
  const json first = library.BuildDocument();
  EXPECT_EQ(first["voices"][0], (json{{"name", "Fat Bass"}, {"path", "Bass/Fat Bass.twv"}}));
  EXPECT_EQ(first["voices"][1]["path"], "builtin:init");
  EXPECT_EQ(first["performances"].size(), 6u);
  EXPECT_EQ(first["performances"][0]["path"], "Live/Gig.twp");
  EXPECT_EQ(library.VoiceEntries().front(), (PresetLibraryEntry{"Bass/Fat Bass.twv", "Fat Bass", false}));

  // Within the same process a deleted factory preset stays deleted even
  // without the state file: the sync does not run again.
  fs::remove(folders.voices / "Bass" / "Fat Bass.twv");
  fs::remove(temp.Path() / "AppData" / kFactoryPresetStateFile);
  // The second library shares the `once` flag, so it does not sync again. With the preset deleted
  // and no state file, only `Init` remains.
  PresetLibrary second(temp.Path() / "Documents", temp.Path() / "AppData", once, kRows);
  EXPECT_EQ(second.BuildDocument()["voices"].size(), 1u);
}

// The root is a file, so the document carries `accessError` and the system message, and still
// lists the built-ins. Two calls log the failure once. The factory sync waits until the root can
// be used.
TEST(PresetLibrary, AnUnreadableRootIsReportedWithTheBuiltInsAndDefersTheSync) {
  TempDir temp;
  std::once_flag once;
  WriteFile(temp.Path(), "Documents/Tarnwick", "a file, not a folder");
  PresetLibrary library(temp.Path() / "Documents", temp.Path() / "AppData", once, kRows);
  LogCapture log;
  const json document = library.BuildDocument();
  library.BuildDocument();
  EXPECT_EQ(document["accessError"], true);
  EXPECT_EQ(document["accessErrorDetail"], std::error_code(ENOTDIR, std::generic_category()).message());
  EXPECT_EQ(document["voices"].size(), 1u);
  EXPECT_EQ(document["performances"], kInitPerformances);
  const std::vector<std::string> lines = log.Lines("PresetLibrary access error:");
  ASSERT_EQ(lines.size(), 1u) << "a repeated failure is logged once";
  EXPECT_EQ(lines[0], "PresetLibrary access error: Not a directory (20) root=" +
                          (temp.Path() / "Documents" / "Tarnwick").string());

  // With the blocking file gone, the next `BuildDocument` can make the folders and run the
  // deferred sync.
  fs::remove(temp.Path() / "Documents" / "Tarnwick");
  const json recovered = library.BuildDocument();
  EXPECT_FALSE(recovered.contains("accessError"));
  EXPECT_EQ(recovered["voices"][0]["path"], "Bass/Fat Bass.twv");
}

}  // namespace
}  // namespace tarn
