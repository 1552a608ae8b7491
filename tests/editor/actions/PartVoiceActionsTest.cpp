// Whole voices between the parts, voice files and the Single, end to end on
// the real plug-in object and a temporary library: what the render loop's
// Performance holds after each, the parts' sources, the names the Single
// takes, and saves that are refused, cancelled or only half done.
#include <gtest/gtest.h>

#include <mutex>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "patch/PerformanceEdit.h"
#include "patch/VoiceFile.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/plugin/PerformanceModeSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

// The Init voice renamed Bright, with two operator-2 values changed. It is written as a file and
// also used as the expected voice.
json BrightVoice() {
  json document = json::parse(BuiltinInitVoiceText());
  document["name"] = "Bright";
  document["voice"]["op2.output_level"] = 92;
  document["voice"]["op2.frequency"] = 4;
  return document;
}

class PartVoiceActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Bright goes under Keys. Other.twv holds a Performance document under a voice extension, for
  // the refusal case. Loading Init POLY4 makes a Performance active for every test.
  void SetUp() override {
    WriteFile(Voices(), "Keys/Bright.twv", BrightVoice().dump());
    WriteFile(Voices(), "Other.twv", R"({"format": "com.tarnwick.performance", "kind": "performance"})");
    ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init POLY4.twp"})")["status"], "ok");
  }
  // The pending edit generation, read under the plug-in's state mutex and returned as a string,
  // the form the requests here send.
  std::string Generation() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return std::to_string(Plug().PerformanceUi().mPendingGeneration);
  }
  // Renders 2048 frames first, so queued Performance edits reach the render loop, then returns the
  // Performance the loop plays.
  const Performance& Played() {
    host->Render(2048);
    return Plug().Playback().Active();
  }
  // The part's source path as the played Performance records it.
  std::string Source(int part) { return std::string(PartSourcePath(Played().sources[static_cast<std::size_t>(part)])); }
  // The plug-in parameter's current value, used to see which voice the Single holds.
  double Param(int index) { return Plug().Params().At(index).Value(); }
};

TEST_F(PartVoiceActionsTest, AVoiceFileOrTheInitVoiceGoesIntoAPart) {
  // With the current generation the edit is accepted and mirrored to the link as a LoadPartVoice
  // edit.
  const json loaded = SendOne(json{{"operation", "loadPartVoice"}, {"part", 2}, {"path", "Keys/Bright.twv"},
                                   {"generation", Generation()}}.dump());
  EXPECT_EQ(loaded, (json{{"operation", "loadPartVoice"}, {"status", "ok"}}));
  EXPECT_EQ(Played().partVoices[2], ReadVoiceJson(BrightVoice()["voice"]));
  EXPECT_EQ(Source(2), "Keys/Bright.twv");
  ASSERT_FALSE(link->editMirrors.empty());
  EXPECT_EQ(link->editMirrors.back().kind, static_cast<int32_t>(PerformanceEditKind::LoadPartVoice));

  // No generation: accepted whenever a Performance is active.
  ASSERT_EQ(SendOne(R"({"operation": "loadPartVoice", "part": 2, "path": "builtin:init"})")["status"], "ok");
  EXPECT_EQ(Played().partVoices[2], ReadVoiceJson(json::parse(BuiltinInitVoiceText())["voice"]));
  EXPECT_EQ(Source(2), "builtin:init");

  struct Case {
    json request;
    const char* message;  // null: the reader's own words
  };
  // Every request is refused. Part 8, a string part and a missing part are invalid. A parent path
  // and an empty path are invalid. A missing file gives the reader's message. A Performance
  // document is not a voice. An old generation is stale.
  const Case refused[] = {
      {{{"part", 8}, {"path", "Keys/Bright.twv"}}, "Invalid part"},
      {{{"part", "1"}, {"path", "Keys/Bright.twv"}}, "Invalid part"},
      {{{"path", "Keys/Bright.twv"}}, "Invalid part"},
      {{{"part", 1}, {"path", "../Bright.twv"}}, "Invalid voice path"},
      {{{"part", 1}, {"path", ""}}, "Invalid voice path"},
      {{{"part", 1}, {"path", "Missing.twv"}}, nullptr},
      {{{"part", 1}, {"path", "Other.twv"}}, "Not a Tarnwick voice file (.twv)"},
      {{{"part", 1}, {"path", "Keys/Bright.twv"}, {"generation", "999999"}}, "Stale or unsupported Performance edit"},
  };
  for (const Case& c : refused) {
    json request = c.request;
    request["operation"] = "loadPartVoice";
    const json result = SendOne(request.dump());
    EXPECT_EQ(result["status"], "error") << request.dump();
    // A null message in a case means any non-empty message is enough.
    if (c.message != nullptr) {
      EXPECT_EQ(result["message"], c.message) << request.dump();
    }
    if (c.message == nullptr) {
      EXPECT_FALSE(result.value("message", std::string()).empty());
    }
  }
  // None of the refusals touched part 1.
  EXPECT_EQ(Played().partVoices[1], InitPerformance("- Initialize/Init POLY4.twp").partVoices[1]);

  // Once the Single plays, a part voice load is refused as stale even without a generation.
  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  EXPECT_EQ(SendOne(R"({"operation": "loadPartVoice", "part": 1, "path": "builtin:init"})")["message"],
            "Stale or unsupported Performance edit");
}

TEST_F(PartVoiceActionsTest, TheSinglesVoiceIsCapturedWithTheSourceThePageNames) {
  // Parameter 26 of the Single is set to 77, so it can be found in part 1 after the capture.
  Plug().SetVoiceParamRaw(26, 77);
  ASSERT_EQ(SendOne(R"({"operation": "capturePartVoice", "part": 1, "sourcePath": "Leads/Mine.twv"})")["status"], "ok");
  EXPECT_EQ(Played().partVoices[1].values[26], 77);
  EXPECT_EQ(Source(1), "Leads/Mine.twv");

  // 224 characters do not fit the source record. The capture still succeeds, but the part is left
  // with no source, while 223 characters fit.
  const std::string tooLong(224, 'x');
  ASSERT_EQ(SendOne(json{{"operation", "capturePartVoice"}, {"part", 1}, {"sourcePath", tooLong}}.dump())["status"],
            "ok");
  EXPECT_EQ(Source(1), "") << "a path the record cannot hold leaves the part without a source";
  const std::string longest(223, 'y');
  ASSERT_EQ(SendOne(json{{"operation", "capturePartVoice"}, {"part", 1}, {"sourcePath", longest}}.dump())["status"],
            "ok");
  EXPECT_EQ(Source(1), longest);
}

TEST_F(PartVoiceActionsTest, APartsVoiceGoesToTheSingleUnderItsSourcesName) {
  // Part 0 gets a file, part 3 a captured Single with no source, and part 2 the builtin Init
  // voice, giving one case for each kind of source.
  ASSERT_EQ(SendOne(R"({"operation": "loadPartVoice", "part": 0, "path": "Keys/Bright.twv"})")["status"], "ok");
  ASSERT_EQ(SendOne(R"({"operation": "capturePartVoice", "part": 3})")["status"], "ok");
  ASSERT_EQ(SendOne(R"({"operation": "loadPartVoice", "part": 2, "path": "builtin:init"})")["status"], "ok");

  struct Case {
    int part;
    json fileRef;
    const char* patchName;
  };
  // A captured voice without a source takes the part's name, Inst 4, and a null path.
  const Case cases[] = {
      {0, {{"name", "Bright"}, {"path", "Keys/Bright.twv"}}, "Bright"},
      {3, {{"name", "Inst 4"}, {"path", nullptr}}, "Inst 4"},
      {2, {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}}, "Init"},
  };
  for (const Case& c : cases) {
    // Each edit in the Single leaves the Performance, so each case selects it again.
    ASSERT_EQ(SendOne(R"({"operation": "selectPerformance"})")["status"], "ok");
    const std::vector<json> results =
        Send(json{{"operation", "editPartVoiceInSingle"}, {"part", c.part}}.dump());
    ASSERT_EQ(results.size(), 1u);
    const json& result = results[0];
    ASSERT_EQ(result["status"], "ok") << result.dump();
    EXPECT_EQ(result["fileRef"], c.fileRef) << c.part;
    EXPECT_GE(result["values"].size(), 104u);
    EXPECT_EQ(Plug().CurrentVoiceName(), c.patchName);
    EXPECT_FALSE(link->PerformanceActive()) << "the Single plays";
    EXPECT_EQ(link->unitMirrors.back(), "part voice edited in Single");
    EXPECT_EQ(page.Tagged(204).size(), 1u);
  }
  EXPECT_EQ(Param(26), 0.0) << "the Init voice of part 3";
  // Going back to part 0 puts Bright's value back in parameter 26, and the voice path used for
  // stepping stays empty.
  ASSERT_EQ(SendOne(R"({"operation": "selectPerformance"})")["status"], "ok");
  ASSERT_EQ(SendOne(R"({"operation": "editPartVoiceInSingle", "part": 0})")["status"], "ok");
  EXPECT_EQ(Param(26), 92.0) << "Bright's operator 2";
  EXPECT_TRUE(actions->CurrentVoicePath().empty()) << "stepping still walks from the last voice file";

  // The last edit left the Single playing, so no Performance is active.
  EXPECT_EQ(SendOne(R"({"operation": "editPartVoiceInSingle", "part": 0})")["message"], "No Performance is active");
  EXPECT_EQ(SendOne(R"({"operation": "editPartVoiceInSingle", "part": 9})")["message"], "Invalid part");
}

TEST_F(PartVoiceActionsTest, SavingAPartsVoiceMakesTheFileItsSource) {
  ASSERT_EQ(SendOne(R"({"operation": "loadPartVoice", "part": 1, "path": "Keys/Bright.twv"})")["status"], "ok");
  // The answered path has no extension. The save adds .twv and takes the voice's name from the
  // file name.
  dialogs.answers.push_back(Voices() / "Saved" / "Part Two");
  const std::vector<json> results = Send(R"({"operation": "savePartVoice", "part": 1})");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (json{{"operation", "savePartVoice"}, {"status", "ok"},
                              {"fileRef", {{"name", "Part Two"}, {"path", "Saved/Part Two.twv"}}}}));
  EXPECT_EQ(page.Tagged(204).size(), 1u);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // The dialog proposes Voice.twv in the voice library's root.
  EXPECT_EQ(dialogs.shown[0].request.proposedName, "Voice.twv");
  EXPECT_EQ(dialogs.shown[0].request.initialFolder, Voices());
  json written;
  std::string error;
  ASSERT_TRUE(LoadVoiceFile(Voices() / "Saved" / "Part Two.twv", written, error)) << error;
  EXPECT_EQ(written["name"], "Part Two");
  EXPECT_EQ(ReadVoiceJson(written["voice"]), ReadVoiceJson(BrightVoice()["voice"]));
  // A save inside the library becomes the part's source, given relative to the library.
  EXPECT_EQ(Source(1), "Saved/Part Two.twv");

  // Outside the library: written, external, and the part keeps no source.
  TempDir elsewhere;
  // A save outside the library gives a fileRef with the full path and isExternal, and the part's
  // source is emptied.
  dialogs.answers.push_back(elsewhere.Path() / "Away.twv");
  const json away = SendOne(R"({"operation": "savePartVoice", "part": 1, "defaultName": "Away"})");
  EXPECT_EQ(away["fileRef"], (json{{"name", "Away"}, {"path", PathToUtf8(elsewhere.Path() / "Away.twv")},
                                   {"isExternal", true}}));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "Away.twv"));
  EXPECT_EQ(Source(1), "");

  // A dismissed dialog cancels the save.
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(SendOne(R"({"operation": "savePartVoice", "part": 1})")["status"], "cancelled");

  // In the Single the save is refused before any dialog opens.
  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  const std::size_t shown = dialogs.shown.size();
  EXPECT_EQ(SendOne(R"({"operation": "savePartVoice", "part": 1})")["message"], "No Performance is active");
  EXPECT_EQ(dialogs.shown.size(), shown) << "no dialog";
}

TEST_F(PartVoiceActionsTest, ASaveWhoseSourceEditCannotBeQueuedIsNotOk) {
  // The queue is full: nothing has drained it since 256 edits.
  PerformanceEdit volume;
  volume.kind = static_cast<int32_t>(PerformanceEditKind::Volume);
  volume.part = 0;
  for (int i = 0; i < 256; ++i) {
    volume.value = i % 100;
    ASSERT_EQ(Plug().QueuePerformanceEdit(volume, ""), PerformanceEditPushResult::Accepted) << i;
  }
  // The file is written first. The source edit that follows is refused, so the answer is an error
  // that still carries the written fileRef.
  dialogs.answers.push_back(Voices() / "Full.twv");
  const json result = SendOne(R"({"operation": "savePartVoice", "part": 0})");
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["message"],
            "The voice was saved, but the part could not take the file as its source: Performance edit queue is full");
  EXPECT_EQ(result["fileRef"]["path"], "Full.twv");
  EXPECT_TRUE(std::filesystem::exists(Voices() / "Full.twv"));
}

TEST_F(PartVoiceActionsTest, ASaveWhosePartChangedDuringTheDialogWritesNothing) {
  // Runs while the save dialog is open. The page's load request is held until the save ends, while
  // the unit's parameter edit to part 0 is queued at once.
  link->duringDialog = [this] {
    // The page's own request waits; the unit's edit does not.
    actions->HandlePresetAction(R"({"operation": "loadPartVoice", "part": 0, "path": "Keys/Bright.twv"})");
    PerformanceEdit edit;
    edit.kind = static_cast<int32_t>(PerformanceEditKind::PartVoiceParam);
    edit.part = 0;
    edit.index = 26;
    edit.value = 50;
    ASSERT_EQ(Plug().QueuePerformanceEdit(edit, ""), PerformanceEditPushResult::Accepted);
  };
  dialogs.answers.push_back(Voices() / "Stale.twv");
  const std::vector<json> results = Send(R"({"operation": "savePartVoice", "part": 0})");
  // The save sees that part 0 changed, writes nothing and answers first. The held load then runs
  // and answers second.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["message"], kPerformanceChangedMessage);
  EXPECT_EQ(results[1], (json{{"operation", "loadPartVoice"}, {"status", "ok"}})) << "then the waiting request runs";
  EXPECT_FALSE(std::filesystem::exists(Voices() / "Stale.twv"));
}

}  // namespace
}  // namespace tarn::test
