// A table of the active Performance saved as a table file and loaded from
// one, on the real plug-in object: what is written and answered, what is
// refused with nothing written or changed, and a loaded table played,
// marked as a change and sent on to the unit.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "patch/PerformanceEdit.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class TableFileActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Each test starts with Init DUAL active, because the table actions work on the active
  // Performance.
  void SetUp() override {
    ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
  }
  // Read under the state mutex. It changes whenever a new Performance is published, which the
  // tests use to see whether anything was published.
  uint64_t Generation() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mPendingGeneration;
  }
  std::atomic<bool>& PushState() { return Plug().PublishLinks().pushPerformanceState; }
  const Performance& Played() {
    // Renders one block of 2048 so the playback side takes up any pending Performance before it is
    // read.
    host->Render(2048);
    return Plug().Playback().Active();
  }
  json Read(const fs::path& file) {
    json document;
    std::string error;
    // EXPECT rather than ASSERT, because this helper returns a value. A failed read yields a null
    // document and the test goes on.
    EXPECT_TRUE(ReadJsonFile(file, document, error)) << error;
    return document;
  }
  // The program change table as a table file: entry i selects 183 - i.
  fs::path WriteProgramFile(const std::string& name) {
    json entries = json::array();
    for (int i = 0; i < 128; ++i) entries.push_back(183 - i);
    return WriteFile(Tunings(), name, json{{"format", 1}, {"kind", "program"}, {"name", "Reversed"}, {"entries", entries}}.dump());
  }
};

TEST_F(TableFileActionsTest, SaveWritesTheTableUnderTheChosenNameWithTheKindsExtension) {
  struct Case {
    const char* table;
    const char* proposed;  // in the save dialog
    const char* chosen;
    const char* written;
  };
  // A name without an extension gets the kind's extension. A chosen name whose extension differs
  // only in case is kept as typed.
  const Case cases[] = {
      {"chord", "Chord.twchord", "My Chords", "My Chords.twchord"},
      {"program", "Program Change.twpctable", "CAPS.TWPCTABLE", "CAPS.TWPCTABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    dialogs.shown.clear();
    dialogs.answers.push_back(Tunings() / c.chosen);
    const json result = SendOne(json{{"operation", "saveTableFile"}, {"table", c.table}}.dump());
    const fs::path file = Tunings() / c.written;
    EXPECT_EQ(result, (json{{"operation", "saveTableFile"}, {"status", "ok"}, {"table", c.table},
                            {"filePath", PathToUtf8(file)}}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kSave);
    EXPECT_EQ(dialogs.shown[0].request.proposedName, c.proposed);
    EXPECT_EQ(dialogs.shown[0].request.initialFolder, Tunings());
    const json document = Read(file);
    EXPECT_EQ(document["kind"], c.table);
    // The document's name is the chosen file's stem: "My Chords" and "CAPS".
    EXPECT_EQ(document["name"], file.stem().string());
  }
  EXPECT_EQ(Read(Tunings() / "CAPS.TWPCTABLE")["entries"][5], 5) << "the Performance's own table";

  // A path the page names in the library is written without a dialog, and a
  // name the page proposes is the dialog's.
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "octave"})")["status"], "ok");
  const fs::path given = Tunings() / "Equal.twocttune";
  EXPECT_EQ(SendOne(json{{"operation", "saveTableFile"}, {"table", "octave"}, {"path", PathToUtf8(given)}}.dump())["status"],
            "ok");
  EXPECT_EQ(Read(given)["values"].size(), 12u);
  dialogs.shown.clear();
  // A proposed name gains the kind's extension in the dialog.
  SendOne(R"({"operation": "saveTableFile", "table": "octave", "name": "Werckmeister"})");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].request.proposedName, "Werckmeister.twocttune");
}

TEST_F(TableFileActionsTest, RefusalsAndCancelsWriteNothingAndChangeNothing) {
  const fs::path other = WriteFile(Tunings(), "Full.twfulltune",
                                   json{{"format", 1}, {"kind", "full"}, {"values", json::array()}}.dump());
  const fs::path program = WriteProgramFile("Reversed.twpctable");
  WriteFile(Tunings(), "Broken.twchord", "{ not json");
  WriteFile(Tunings(), "List.twchord", "[1, 2]");
  struct Case {
    const char* name;
    json request;
    bool selectSingleFirst;
    const char* status;
    std::string message;  // empty: none
  };
  const std::string missing = PathToUtf8(Tunings() / "Gone.twchord");
  // "Chord" fails because table names are case-sensitive, and a number is no table at all. File
  // errors quote the path that failed.
  const Case cases[] = {
      {"unknown table, save", {{"operation", "saveTableFile"}, {"table", "Chord"}}, false, "error", "Invalid table request"},
      {"unknown table, load", {{"operation", "loadTableFile"}, {"table", 2}}, false, "error", "Invalid table request"},
      {"octave never received", {{"operation", "saveTableFile"}, {"table", "octave"}}, false, "error",
       "This table has not been received or edited yet"},
      {"save while the Single plays", {{"operation", "saveTableFile"}, {"table", "chord"}}, true, "error",
       "No Performance is active"},
      {"load while the Single plays", {{"operation", "loadTableFile"}, {"table", "program"}, {"path", PathToUtf8(program)}},
       true, "error", "No Performance is active"},
      {"save cancelled", {{"operation", "saveTableFile"}, {"table", "chord"}}, false, "cancelled", ""},
      {"load cancelled", {{"operation", "loadTableFile"}, {"table", "chord"}}, false, "cancelled", ""},
      {"another kind's file", {{"operation", "loadTableFile"}, {"table", "octave"}, {"path", PathToUtf8(other)}}, false,
       "error", "This file holds a Full keyboard tuning table; open it from the Full keyboard tuning editor"},
      {"no such file", {{"operation", "loadTableFile"}, {"table", "chord"}, {"path", missing}}, false, "error",
       "Failed to open file: " + missing},
      {"not JSON", {{"operation", "loadTableFile"}, {"table", "chord"}, {"path", PathToUtf8(Tunings() / "Broken.twchord")}},
       false, "error", "Failed to parse JSON: " + PathToUtf8(Tunings() / "Broken.twchord")},
      {"not a table file", {{"operation", "loadTableFile"}, {"table", "chord"}, {"path", PathToUtf8(Tunings() / "List.twchord")}},
       false, "error", "Not a Tarnwick table file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Init DUAL is reloaded for each case, so a Single selected in one case cannot affect the
    // next.
    ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
    if (c.selectSingleFirst) {
      ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
    }
    // Snapshot of everything a refusal must leave alone: the pending Performance, its generation,
    // the unit messages and the folder listing.
    const Performance before = Pending();
    const uint64_t generation = Generation();
    link->unitMirrors.clear();
    dialogs.answers.clear();  // every dialog is cancelled
    const std::set<fs::path> files = [&] {
      std::set<fs::path> names;
      for (const auto& entry : fs::directory_iterator(Tunings())) names.insert(entry.path());
      return names;
    }();

    json expected = {{"operation", c.request["operation"]}, {"status", c.status}};
    if (!c.message.empty()) expected["message"] = c.message;
    // The answer must hold exactly the operation, the status and, when one is given, the message.
    EXPECT_EQ(SendOne(c.request.dump()), expected);
    std::set<fs::path> after;
    for (const auto& entry : fs::directory_iterator(Tunings())) after.insert(entry.path());
    EXPECT_EQ(after, files);
    EXPECT_EQ(Pending(), before);
    EXPECT_EQ(Generation(), generation);
    EXPECT_TRUE(link->unitMirrors.empty());
  }
}

TEST_F(TableFileActionsTest, ASaveWhosePerformanceChangedDuringTheDialogWritesNothing) {
  // Runs while the save dialog is open. It queues a program table edit, so the Performance the
  // save started from is no longer current.
  link->duringDialog = [this] {
    PerformanceEdit edit;
    edit.kind = static_cast<int32_t>(PerformanceEditKind::ProgramTableEntry);
    edit.index = 0;
    edit.value = 30;
    ASSERT_EQ(Plug().QueuePerformanceEdit(edit, ""), PerformanceEditPushResult::Accepted);
  };
  dialogs.answers.push_back(Tunings() / "Stale.twchord");
  const json result = SendOne(R"({"operation": "saveTableFile", "table": "chord"})");
  EXPECT_EQ(result["message"], kPerformanceChangedMessage);
  // The save is refused after the dialog, and the chosen file is not created.
  EXPECT_FALSE(fs::exists(Tunings() / "Stale.twchord"));
}

TEST_F(TableFileActionsTest, ALoadedTablePlaysIsMarkedAsAChangeAndGoesToTheUnit) {
  const fs::path file = WriteProgramFile("Reversed.twpctable");
  const uint64_t generation = Generation();
  // Cleared first, so each check below shows what the load itself set.
  PushState().store(false);
  link->unitMirrors.clear();

  const json result = SendOne(json{{"operation", "loadTableFile"}, {"table", "program"}, {"path", PathToUtf8(file)}}.dump());
  EXPECT_EQ(result, (json{{"operation", "loadTableFile"}, {"status", "ok"}, {"table", "program"},
                          {"filePath", PathToUtf8(file)}, {"name", "Reversed"}}));
  EXPECT_TRUE(dialogs.shown.empty()) << "an absolute path needs no dialog";
  const Performance& played = Played();
  // Traced: entries 0, 1, 64 and 127 play 183, 182, 119 and 56.
  for (int i : {0, 1, 64, 127}) EXPECT_EQ(played.programTable[static_cast<std::size_t>(i)], 183 - i) << i;
  EXPECT_EQ(Pending(), played) << "the UI side and the render loop agree";
  EXPECT_NE(Generation(), generation) << "published as a new Performance";
  EXPECT_TRUE(Dirty());
  EXPECT_TRUE(PushState().load()) << "the page is sent the new state at the next idle tick";
  EXPECT_EQ(link->unitMirrors, std::vector<std::string>{"program: table loaded from a file"});

  // Through the open dialog, started in the Tunings folder.
  json chords = json::array();
  // Every one of the 12 keys gets the same chord: 0, 4, 7 and an empty fourth note.
  for (int key = 0; key < 12; ++key) chords.push_back({0, 4, 7, nullptr});
  const fs::path triads = WriteFile(Tunings(), "Triads.twchord",
                                    json{{"format", 1}, {"kind", "chord"}, {"name", "Triads"}, {"chords", chords}}.dump());
  dialogs.answers.push_back(triads);
  EXPECT_EQ(SendOne(R"({"operation": "loadTableFile", "table": "chord"})")["name"], "Triads");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kOpen);
  EXPECT_EQ(dialogs.shown[0].request.initialFolder, Tunings());
  // Key 3's second note, 4 in the file, is stored with 24 added, as 28.
  EXPECT_EQ(Played().effectData.chordNotes[3][1], 4 + 24);
  EXPECT_EQ(Played().effectData.chordNotes[3][3], 49) << "no note";
}

}  // namespace
}  // namespace tarn::test
