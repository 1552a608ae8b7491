// Delivering factory presets into a user's library across processes: what
// is copied, kept and remembered as removed.
#include "editor/library/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "editor/library/LibraryListing.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LogCapture;
using test::ReadText;
using test::TempDir;
using test::WriteFile;

constexpr FactoryPresetRow kRows[] = {
    {"Performances/Split/Piano Bass.twp", "{\"p\": 1}\n"},
    {"Voices/Bass/Fat Bass.twv", "{\"v\": 1}\n"},
    {"Voices/Keys/E. Piano.twv", "{\"v\": 2}\n"},
};

class FactorySync : public ::testing::Test {
 protected:
  FactorySyncCounts Sync(std::span<const FactoryPresetRow> rows = kRows) {
    return FactoryPresets(folders, appData, rows);
  }
  json State() const {
    json state;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(appData / kFactoryPresetStateFile, state, error)) << error;
    return state;
  }

  TempDir temp;
  LibraryFolders folders = GetLibraryFolders(temp.Path() / "Documents");
  fs::path appData = temp.Path() / "AppData";
};

void ExpectCounts(const FactorySyncCounts& counts, int copied, int kept, int removed) {
  EXPECT_EQ(counts.copied, copied);
  EXPECT_EQ(counts.kept, kept);
  EXPECT_EQ(counts.removed, removed);
}

TEST_F(FactorySync, CopiesOnceKeepsAfterwardsAndNeverBringsBackWhatTheUserDeleted) {
  LogCapture log;
  ExpectCounts(Sync(), 3, 0, 0);
  EXPECT_EQ(ReadText(folders.voices / "Keys" / "E. Piano.twv"), "{\"v\": 2}\n");
  EXPECT_EQ(ReadText(folders.performances / "Split" / "Piano Bass.twp"), "{\"p\": 1}\n");
  EXPECT_EQ(State(), (json{{"Performances/Split/Piano Bass.twp", "validated"},
                           {"Voices/Bass/Fat Bass.twv", "validated"},
                           {"Voices/Keys/E. Piano.twv", "validated"}}));
  const std::string statePath = (appData / kFactoryPresetStateFile).string();
  EXPECT_EQ(log.Lines("FactoryPresets:"),
            std::vector<std::string>{"FactoryPresets: synced (copied=3 kept=0 removed=0) -> " + statePath});

  ExpectCounts(Sync(), 0, 3, 0);

  fs::remove(folders.voices / "Bass" / "Fat Bass.twv");
  ExpectCounts(Sync(), 0, 2, 1);
  EXPECT_FALSE(fs::exists(folders.voices / "Bass" / "Fat Bass.twv"));
  EXPECT_EQ(State()["Voices/Bass/Fat Bass.twv"], "removed");
  ExpectCounts(Sync(), 0, 2, 1);

  // The user puts it back: it counts as delivered again.
  WriteFile(folders.voices, "Bass/Fat Bass.twv", "mine");
  ExpectCounts(Sync(), 0, 3, 0);
  EXPECT_EQ(State()["Voices/Bass/Fat Bass.twv"], "validated");
}

TEST_F(FactorySync, NeverOverwritesTheUsersEditsOrAnythingElseAtThePlace) {
  WriteFile(folders.voices, "Bass/Fat Bass.twv", "edited by the user");
  fs::create_directories(folders.voices / "Keys" / "E. Piano.twv");
  ExpectCounts(Sync(), 1, 2, 0);
  EXPECT_EQ(ReadText(folders.voices / "Bass" / "Fat Bass.twv"), "edited by the user");
  EXPECT_TRUE(fs::is_directory(folders.voices / "Keys" / "E. Piano.twv"));
}

TEST_F(FactorySync, ReadsAnOlderStateFileInTheCurrentLayoutAndDropsStaleKeys) {
  WriteFile(appData, kFactoryPresetStateFile,
            R"({"Voice/Bass/Fat Bass.twv": "validated", "Voices/Gone/Old.twv": "validated",
                "Performance/Split/Piano Bass.json": "removed", "Voices/Keys/E. Piano.twv": "unknown"})");
  ExpectCounts(Sync(), 1, 0, 2);
  EXPECT_FALSE(fs::exists(folders.voices / "Bass" / "Fat Bass.twv"));
  EXPECT_TRUE(fs::exists(folders.voices / "Keys" / "E. Piano.twv"));
  EXPECT_EQ(State(), (json{{"Performances/Split/Piano Bass.twp", "removed"},
                           {"Voices/Bass/Fat Bass.twv", "removed"},
                           {"Voices/Keys/E. Piano.twv", "validated"}}));
}

// A factory preset renamed by a new version: the user's copy under the old
// name is the user's file now and stays; the new name is delivered beside it
// and the old key leaves the state.
TEST_F(FactorySync, ARenamedFactoryPresetArrivesBesideTheUsersCopyOfTheOldOne) {
  constexpr FactoryPresetRow before[] = {{"Voices/Plucked/Old Name.twv", "{\"v\": 1}\n"}};
  constexpr FactoryPresetRow after[] = {{"Voices/Plucked/New Name.twv", "{\"v\": 1}\n"}};
  ExpectCounts(Sync(before), 1, 0, 0);
  ExpectCounts(Sync(after), 1, 0, 0);
  EXPECT_EQ(ReadText(folders.voices / "Plucked" / "Old Name.twv"), "{\"v\": 1}\n");
  EXPECT_EQ(ReadText(folders.voices / "Plucked" / "New Name.twv"), "{\"v\": 1}\n");
  EXPECT_EQ(State(), (json{{"Voices/Plucked/New Name.twv", "validated"}}));
}

TEST_F(FactorySync, TreatsABrokenStateFileAsEmpty) {
  WriteFile(appData, kFactoryPresetStateFile, "{ not json");
  ExpectCounts(Sync(), 3, 0, 0);
  WriteFile(appData, kFactoryPresetStateFile, "[\"Voices/Bass/Fat Bass.twv\"]");
  fs::remove_all(folders.root);
  folders = GetLibraryFolders(temp.Path() / "Documents");
  ExpectCounts(Sync(), 3, 0, 0);
}

// The broken record is the user's to look at: kept beside the new one,
// and said why.
TEST_F(FactorySync, KeepsABrokenStateFileBesideTheNewOne) {
  const std::string broken = "{ not json";
  WriteFile(appData, kFactoryPresetStateFile, broken);
  LogCapture log;
  const FactorySyncCounts counts = Sync();
  ExpectCounts(counts, 3, 0, 0);
  const fs::path aside = appData / "factory-presets.damaged.json";
  EXPECT_EQ(ReadText(aside), broken);
  EXPECT_EQ(State().size(), 3u);
  ASSERT_TRUE(counts.refusedState.has_value());
  EXPECT_EQ(counts.refusedState->Aside(), aside);
  EXPECT_EQ(log.Lines("FactoryPresets: Failed"),
            std::vector<std::string>{"FactoryPresets: Failed to parse JSON: " + PathToUtf8(appData / kFactoryPresetStateFile) +
                                     "; the file was set aside as " + PathToUtf8(aside)});
}

TEST_F(FactorySync, SkipsARowThatCannotBeWrittenAndTriesItAgainNextTime) {
  // A file where the row's category folder would be.
  WriteFile(folders.voices, "Keys", "not a folder");
  ExpectCounts(Sync(), 2, 0, 0);
  EXPECT_FALSE(State().contains("Voices/Keys/E. Piano.twv"));
  fs::remove(folders.voices / "Keys");
  ExpectCounts(Sync(), 1, 2, 0);
}

// A folder that cannot be read for one start says nothing about the files
// in it: their rows keep what the state file held. A category folder the
// user removed does take its presets with it.
TEST_F(FactorySync, RowsOfAFolderThatCannotBeListedAreLeftAsTheyWere) {
  struct Case {
    const char* name;
    fs::path folder;        // set aside after the first sync
    bool fileInItsPlace;    // else left missing
    int kept;
    int removed;
    const char* fatBass;    // its record after the second sync
    const char* cause;      // of the log line naming the folder, or nothing
  };
  const Case cases[] = {
      {"Voices is a file", "Voices", true, 1, 0, "validated", "not a folder"},
      {"a category is a file", "Voices/Bass", true, 2, 0, "validated", "not a folder"},
      {"Voices is missing", "Voices", false, 1, 0, "validated", "missing"},
      {"a category was removed", "Voices/Bass", false, 2, 1, "removed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp.Path());
    folders = GetLibraryFolders(temp.Path() / "Documents");
    ExpectCounts(Sync(), 3, 0, 0);
    const fs::path folder = folders.root / c.folder;
    fs::rename(folder, temp.Path() / "aside");
    if (c.fileInItsPlace) WriteFile(folders.root, c.folder.string(), "not a folder");

    LogCapture log;
    ExpectCounts(Sync(), 0, c.kept, c.removed);
    EXPECT_EQ(State()["Voices/Bass/Fat Bass.twv"], c.fatBass);
    EXPECT_EQ(State()["Performances/Split/Piano Bass.twp"], "validated");
    const std::vector<std::string> lines = log.Lines("FactoryPresets: " + folder.string());
    if (c.cause != nullptr) {
      EXPECT_EQ(lines, std::vector<std::string>{"FactoryPresets: " + folder.string() + " cannot be listed (" + c.cause +
                                                "); its factory presets are left as they were"});
    } else {
      EXPECT_TRUE(lines.empty());
    }

    // Readable again, as it was: every preset is found where it was.
    fs::remove(folder);
    fs::rename(temp.Path() / "aside", folder);
    ExpectCounts(Sync(), 0, 3, 0);
  }
}

TEST_F(FactorySync, MigratesTheLibraryFirst) {
  WriteFile(folders.root, "Voice/Bass/Fat Bass.twv", "legacy copy");
  ExpectCounts(Sync(), 2, 1, 0);
  EXPECT_EQ(ReadText(folders.voices / "Bass" / "Fat Bass.twv"), "legacy copy");
}

// The program's own table: a first start writes every row, which the log
// counts, and a second keeps them all. The listings then hold the factory's
// files alone: the built-in Init voice and Init Performances, which the menus
// add themselves, are not among them.
TEST_F(FactorySync, AFirstStartWritesTheWholeFactoryTable) {
  const std::span<const FactoryPresetRow> table = FactoryPresetTable();
  const int rows = static_cast<int>(table.size());
  const int voiceRows = static_cast<int>(std::count_if(
      table.begin(), table.end(), [](const FactoryPresetRow& row) { return row.path.starts_with("Voices/"); }));
  LogCapture log;
  ExpectCounts(FactoryPresets(folders, appData, table), rows, 0, 0);
  EXPECT_EQ(log.Lines("FactoryPresets: synced"),
            std::vector<std::string>{"FactoryPresets: synced (copied=" + std::to_string(rows) + " kept=0 removed=0) -> " +
                                     (appData / kFactoryPresetStateFile).string()});
  EXPECT_EQ(State().size(), table.size());

  const json voices = ListVoiceFiles(folders.voices);
  const json performances = ListPerformanceFiles(folders.performances);
  EXPECT_EQ(static_cast<int>(voices.size()), voiceRows);
  EXPECT_EQ(static_cast<int>(performances.size()), rows - voiceRows);
  for (const json& entry : voices) EXPECT_NE(entry["name"], "Init") << entry.dump();
  for (const json& entry : performances) {
    EXPECT_NE(entry["name"].get<std::string>().rfind("Init", 0), 0u) << entry.dump();
  }
  ExpectCounts(FactoryPresets(folders, appData, table), 0, rows, 0);
}

}  // namespace
}  // namespace tarn
