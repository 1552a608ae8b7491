// The Performance's file actions end to end on the real plug-in object and
// a temporary library: what the render loop plays after a load, the Init
// Performances, files written, refused and cancelled, the effect settings
// that travel with a Performance, and requests that arrive while a save
// dialog is open.
#include <gtest/gtest.h>

#include <mutex>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/plugin/ParameterTable.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/plugin/PerformanceModeSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

// A Performance document as a file holds it; effects only when given.
std::string PerformanceText(const Performance& performance, const json& effects = nullptr, double volumeDb = 0.0) {
  // WritePerformanceJson fills the document. A failure is reported as a test failure, but the
  // partial document is still returned.
  json document;
  EXPECT_TRUE(WritePerformanceJson(performance, document));
  // volumeDb is written only together with effects. Without effects the file has neither "effects"
  // nor "patch", which is what the load test relies on for its defaults case.
  if (!effects.is_null()) {
    document["effects"] = effects;
    document["patch"] = {{"volumeDb", volumeDb}};
  }
  return document.dump(2);
}

// Init DUAL with a recognisable name and a louder second part.
Performance MarkedDual() {
  Performance performance = InitPerformance("- Initialize/Init DUAL.twp");
  // Ten characters, padded with blanks, as the name array holds them.
  performance.common.name = {'M', 'A', 'R', 'K', 'E', 'D', ' ', ' ', ' ', ' '};
  performance.common.parts[1].volume = 80;
  return performance;
}

class PerformanceFileActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Returns the parameter's plain value, not its normalised one. That is why the patch volume is
  // compared in decibels and fx1.type against its plain Default().
  double Param(int index) { return Plug().Params().At(index).Value(); }
  // What the render loop plays once it has taken the last publication in.
  const PerformancePlayback& Played() {
    // Returns the whole playback object by reference, so Enabled(), Generation() and Active() are
    // read after this render.
    host->Render(2048);
    return Plug().Playback();
  }
  uint64_t Generation() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    // Unlike the edit tests, the generation is returned as a number here, since it is only
    // compared and never sent.
    return Plug().PerformanceUi().mPendingGeneration;
  }
  std::string PerformancePath() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mPerformancePath;
  }
  bool DormantHeld() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mDormantPerformance.held;
  }
  // A failed load is recorded with its error text, and a default-constructed Performance is
  // returned, so following comparisons fail visibly.
  Performance ReadBack(const std::filesystem::path& file, json& document) {
    Performance performance;
    std::string error;
    EXPECT_TRUE(LoadPerformanceFile(file, performance, document, error)) << error;
    return performance;
  }
};

TEST_F(PerformanceFileActionsTest, SelectPerformanceComesBackToInitSingleOrLeavesAnActiveOneAlone) {
  // The fixture starts with no Performance active, so this select has to load one.
  ASSERT_FALSE(link->PerformanceActive());
  const json selected = SendOne(R"({"operation": "selectPerformance"})");
  ASSERT_EQ(selected["status"], "ok") << selected.dump();
  EXPECT_EQ(selected["values"].size(), 46u) << "the Performance's effect slots and patch volume";
  EXPECT_TRUE(link->PerformanceActive());
  EXPECT_EQ(PerformancePath(), "- Initialize/Init SINGLE.twp");
  // Exactly one unit message: the select itself.
  EXPECT_EQ(link->unitMirrors, (std::vector<std::string>{"Performance selected"}));
  const PerformancePlayback& played = Played();
  EXPECT_TRUE(played.Enabled());
  EXPECT_EQ(played.Generation(), Generation());
  EXPECT_EQ(played.Active(), InitPerformance("- Initialize/Init SINGLE.twp"));

  const uint64_t generation = Generation();
  // A second select while a Performance is active answers "ok" with an empty values object.
  EXPECT_EQ(SendOne(R"({"operation": "selectPerformance"})"),
            (json{{"operation", "selectPerformance"}, {"status", "ok"}, {"values", json::object()}}));
  EXPECT_EQ(Generation(), generation) << "nothing published";
  // No second unit message is sent for the repeated select.
  EXPECT_EQ(link->unitMirrors.size(), 1u);
}

TEST_F(PerformanceFileActionsTest, EveryInitPerformanceLoadsUnderEachOfItsNames) {
  struct Case {
    const char* request;
    const char* row;
  };
  // "builtin:init" and "- Initialize/Init.twp" are aliases that load Init SINGLE. Every other name
  // loads its own row.
  const Case cases[] = {
      {"builtin:init", "- Initialize/Init SINGLE.twp"},      {"- Initialize/Init.twp", "- Initialize/Init SINGLE.twp"},
      {"- Initialize/Init SINGLE.twp", "- Initialize/Init SINGLE.twp"},
      {"- Initialize/Init DUAL.twp", "- Initialize/Init DUAL.twp"},
      {"- Initialize/Init SPLIT.twp", "- Initialize/Init SPLIT.twp"},
      {"- Initialize/Init MONO8.twp", "- Initialize/Init MONO8.twp"},
      {"- Initialize/Init POLY4.twp", "- Initialize/Init POLY4.twp"},
  };
  for (const Case& c : cases) {
    const json result = SendOne(json{{"operation", "loadPerformance"}, {"path", c.request}}.dump());
    ASSERT_EQ(result["status"], "ok") << c.request << ": " << result.dump();
    EXPECT_EQ(result["fileRef"],
              (json{{"isBuiltin", true}, {"name", std::string(c.row).substr(13, std::string(c.row).size() - 17)},
                    {"path", c.row}}))
        << c.request;
    EXPECT_EQ(PerformancePath(), c.row);
    EXPECT_EQ(Played().Active(), InitPerformance(c.row)) << c.request;
    EXPECT_EQ(link->unitMirrors.back(), "Performance loaded");
  }
}

TEST_F(PerformanceFileActionsTest, ALoadedFilePlaysWithItsEffectsOrTheDefaultsNeverTheLiveOnes) {
  // Starts from the default effect settings and changes only fx1.type. The file's effects then
  // differ from the defaults in exactly one place.
  json effects = DefaultEffectsToJson(Plug().EffectParams());
  effects["fx1.type"] = 4.0 / 15.0;  // a step of the slot's type
  WriteFile(Performances(), "Layers/Marked.twp", PerformanceText(MarkedDual(), effects, -3.0));
  WriteFile(Performances(), "Plain.twp", PerformanceText(MarkedDual()));
  // Read before any load, so it is the default the Plain.twp case must return to.
  const double defaultType = Plug().Params().At(107).Default();

  const json loaded = SendOne(R"({"operation": "loadPerformance", "path": "Layers/Marked.twp"})");
  ASSERT_EQ(loaded["status"], "ok") << loaded.dump();
  // A library file's fileRef has no isBuiltin flag, and its path is relative to the Performances
  // folder.
  EXPECT_EQ(loaded["fileRef"], (json{{"name", "Marked"}, {"path", "Layers/Marked.twp"}}));
  EXPECT_EQ(loaded["values"].size(), 46u);
  // Parameter 107 takes the file's fx1.type value.
  EXPECT_NEAR(Plug().Params().At(107).Normalized(), 4.0 / 15.0, 1e-9);
  EXPECT_NEAR(Param(param::kPatchVolume), -3.0, 1e-9);
  // For a library file, the stored path is the full path, whereas built-ins keep their row name.
  EXPECT_EQ(PerformancePath(), PathToUtf8(Performances() / "Layers" / "Marked.twp"));
  // A fresh load is not marked as changed.
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(Played().Active(), MarkedDual());

  // No "effects": the defaults, not what was live.
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "Plain.twp"})")["status"], "ok");
  EXPECT_EQ(Param(107), defaultType);
  EXPECT_NEAR(Param(param::kPatchVolume), 0.0, 1e-9);

  // With the chain locked the live settings stay.
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "Layers/Marked.twp"})")["status"], "ok");
  Plug().Params().At(param::kFxChainLock).Set(1.0);
  const json locked = SendOne(R"({"operation": "loadPerformance", "path": "Plain.twp"})");
  // With the chain locked, the load returns no effect values, and parameter 107 keeps Marked's
  // setting.
  EXPECT_EQ(locked["values"], json::object());
  EXPECT_NEAR(Plug().Params().At(107).Normalized(), 4.0 / 15.0, 1e-9);
}

TEST_F(PerformanceFileActionsTest, AFailedLoadAnswersWhyAndChangesNothing) {
  WriteFile(Performances(), "NotJson.twp", "{\"data\": ");
  json incomplete;
  ASSERT_TRUE(WritePerformanceJson(MarkedDual(), incomplete));
  incomplete.erase("data");
  WriteFile(Performances(), "Incomplete.twp", incomplete.dump());
  WriteFile(Performances(), "Good.twp", PerformanceText(MarkedDual()));
  // Init POLY4 is the state each failing case must leave untouched: same generation, same path.
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init POLY4.twp"})")["status"], "ok");
  const uint64_t generation = Generation();

  struct Case {
    json request;
    const char* status;
    const char* message;  // null: any non-empty message
  };
  // The failures cover a path climbing out of the library, an absolute path, a missing file,
  // broken JSON, a document without "data" and an unknown Init name. No path at all opens the
  // dialog, which has no answer queued and so cancels.
  const Case cases[] = {
      {{{"path", "../Outside.twp"}}, "error", "Invalid performance path"},
      {{{"path", "/etc/passwd"}}, "error", "Invalid performance path"},
      {{{"path", "Missing.twp"}}, "error", nullptr},
      {{{"path", "NotJson.twp"}}, "error", nullptr},
      {{{"path", "Incomplete.twp"}}, "error", "Invalid or incomplete Performance state"},
      {{{"path", "- Initialize/Init QUAD.twp"}}, "error", nullptr},
      {json::object(), "cancelled", ""},
  };
  for (const Case& c : cases) {
    json request = c.request;
    request["operation"] = "loadPerformance";
    const json result = SendOne(request.dump());
    EXPECT_EQ(result["status"], c.status) << request.dump() << " -> " << result.dump();
    // A null expected message accepts any non-empty text. An empty one requires the reply to have
    // no message at all.
    if (c.message == nullptr) {
      EXPECT_FALSE(result.value("message", std::string()).empty()) << result.dump();
    } else if (*c.message == '\0') {
      EXPECT_FALSE(result.contains("message")) << result.dump();
    } else {
      EXPECT_EQ(result["message"], c.message) << request.dump();
    }
    EXPECT_EQ(Generation(), generation) << request.dump();
    EXPECT_EQ(PerformancePath(), "- Initialize/Init POLY4.twp");
  }
  // Only the request without a path opened a dialog. It was an open dialog starting in the
  // Performances folder.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kOpen);
  EXPECT_EQ(dialogs.shown[0].request.initialFolder, Performances());

  // The dialog's choice loads.
  dialogs.answers.push_back(Performances() / "Good.twp");
  EXPECT_EQ(SendOne(R"({"operation": "loadPerformance"})")["fileRef"]["path"], "Good.twp");
}

TEST_F(PerformanceFileActionsTest, LoadingWhileTheSinglePlaysDropsTheDormantPerformance) {
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init SPLIT.twp"})")["status"], "ok");
  // Selecting the Single while Init SPLIT is loaded keeps SPLIT dormant.
  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  ASSERT_TRUE(DormantHeld());
  // Loading a Performance while the Single plays replaces the dormant one instead of keeping it.
  // The new one becomes active.
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
  EXPECT_FALSE(DormantHeld());
  EXPECT_TRUE(link->PerformanceActive());
  EXPECT_EQ(Played().Active(), InitPerformance("- Initialize/Init DUAL.twp"));
}

TEST_F(PerformanceFileActionsTest, SaveWritesTheFileNamesThePerformanceAfterItAndClearsTheChangedMark) {
  WriteFile(Performances(), "Marked.twp", PerformanceText(MarkedDual()));
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "Marked.twp"})")["status"], "ok");
  {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    // The changed mark is set directly under the state mutex, so the save must be what clears it.
    Plug().PerformanceUi().mPerformanceDirty = true;
  }
  // Changes the live fx1.type after the load. The saved file must carry this value, not the one
  // loaded.
  Plug().Params().At(107).SetNormalized(8.0 / 15.0);
  // The dialog answer has no extension. The fileRef shows ".twp" added to it.
  dialogs.answers.push_back(Performances() / "Pads" / "Warm Layer Pad");
  const json saved = SendOne(R"({"operation": "savePerformance", "defaultName": "Marked"})");
  ASSERT_EQ(saved["status"], "ok") << saved.dump();
  EXPECT_EQ(saved["fileRef"], (json{{"name", "Warm Layer Pad"}, {"path", "Pads/Warm Layer Pad.twp"}}));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kSave);
  // The proposed name is the defaultName with ".twp" added.
  EXPECT_EQ(dialogs.shown[0].request.proposedName, "Marked.twp");
  // Two page messages: the reply and, second, the library update tagged 204.
  ASSERT_EQ(page.messages.size(), 2u);
  EXPECT_EQ(page.messages[1].tag, 204) << "the library follows the result";

  const std::filesystem::path file = Performances() / "Pads" / "Warm Layer Pad.twp";
  json document;
  const Performance written = ReadBack(file, document);
  // Ten characters for the unit: blanks go first, then the rest is cut.
  const std::array<char, 10> name{'W', 'a', 'r', 'm', 'L', 'a', 'y', 'e', 'r', 'P'};
  EXPECT_EQ(written.common.name, name);
  EXPECT_EQ(written.common.parts, MarkedDual().common.parts);
  EXPECT_NEAR(document["effects"]["fx1.type"].get<double>(), 8.0 / 15.0, 1e-9) << "the live settings are the Performance's";
  EXPECT_EQ(PerformancePath(), PathToUtf8(file));
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(Pending().common.name, name);
  // The UI side and the render loop both carry the new name.
  EXPECT_EQ(Played().Active().common.name, name) << "renamed through edits the render loop applies";
}

TEST_F(PerformanceFileActionsTest, SaveIsRefusedForTooManyVoicesTheInitializeFolderAndNoPerformance) {
  // Nothing loaded yet: the constructor keeps Init SINGLE dormant, which saves.
  dialogs.answers.push_back(Performances() / "From Single.twp");
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})")["status"], "ok");

  // Parts asking for 8 + 1 notes are published straight to the plug-in, bypassing the edit checks.
  // The save has to catch the count itself.
  Performance greedy = InitPerformance("- Initialize/Init DUAL.twp");
  greedy.common.parts[0].maxNotes = 8;
  greedy.common.parts[1].maxNotes = 1;
  Publish(Plug(), greedy);
  Plug().Params().At(param::kPolyphony).Set(0.0);
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})")["message"],
            "The Performance assigns more voices than the Polyphony setting allows");
  Plug().Params().At(param::kPolyphony).Set(1.0);
  dialogs.answers.push_back(Performances() / "Greedy.twp");
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})")["status"], "ok") << "16 voices hold 8 + 1";

  const std::string readOnly = "Initialize is read-only. Save in another folder.";
  // Built-in rows, including the "builtin:init" alias, are refused before any dialog opens.
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance", "path": "- Initialize/Init DUAL.twp"})")["message"], readOnly);
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance", "path": "builtin:init"})")["message"], readOnly);
  dialogs.answers.push_back(Performances() / "- Initialize" / "Mine.twp");
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})")["message"], readOnly);
  // A dialog path that reaches Initialize through "Sub/.." is refused as well, so the folder is
  // checked after the path is resolved.
  dialogs.answers.push_back(Performances() / "Sub" / ".." / "- Initialize" / "Mine.twp");
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})")["message"], readOnly);
  // None of the refused saves left a file in the Initialize folder.
  EXPECT_FALSE(std::filesystem::exists(Performances() / "- Initialize" / "Mine.twp"));

  // An empty dialog answer cancels. The reply then has no fileRef and no message.
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(SendOne(R"({"operation": "savePerformance"})"),
            (json{{"operation", "savePerformance"}, {"status", "cancelled"}}));
}

TEST_F(PerformanceFileActionsTest, SaveOutsideTheLibraryIsExternalAndAFailedWriteKeepsTheOldFile) {
  TempDir elsewhere;
  dialogs.answers.push_back(elsewhere.Path() / "Gig.twp");
  const json saved = SendOne(R"({"operation": "savePerformance"})");
  ASSERT_EQ(saved["status"], "ok");
  // A file outside the library is marked isExternal, and its fileRef carries the full path.
  EXPECT_EQ(saved["fileRef"],
            (json{{"name", "Gig"}, {"path", PathToUtf8(elsewhere.Path() / "Gig.twp")}, {"isExternal", true}}));

  // A plain file named NotAFolder makes the chosen folder impossible to use, so the write fails.
  WriteFile(Performances(), "NotAFolder", "x");
  WriteFile(Performances(), "Keep.twp", "old contents");
  const std::string before = PerformancePath();
  dialogs.answers.push_back(Performances() / "NotAFolder" / "x.twp");
  const json failed = SendOne(R"({"operation": "savePerformance"})");
  EXPECT_EQ(failed["status"], "error");
  // rfind with position 0 tests that the message begins with "Failed to ".
  EXPECT_EQ(failed["message"].get<std::string>().rfind("Failed to ", 0), 0u) << failed.dump();
  EXPECT_EQ(PerformancePath(), before);
  // Keep.twp is not the save target; the check shows it is left as written.
  EXPECT_EQ(ReadText(Performances() / "Keep.twp"), "old contents");
}

TEST_F(PerformanceFileActionsTest, SavingWhileTheSinglePlaysWritesTheDormantPerformanceWithItsOwnEffects) {
  json effects = DefaultEffectsToJson(Plug().EffectParams());
  effects["fx2.type"] = 11.0 / 15.0;
  WriteFile(Performances(), "Marked.twp", PerformanceText(MarkedDual(), effects, -4.0));
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "Marked.twp"})")["status"], "ok");
  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  // The Single's own settings are changed after the switch. The save must write the dormant
  // Performance's effects and volume instead.
  Plug().Params().At(116).SetNormalized(0.125);  // the Single's own fx2.type
  Plug().SetPatchVolumeDb(6.0, nullptr);

  dialogs.answers.push_back(Performances() / "Dormant.twp");
  ASSERT_EQ(SendOne(R"({"operation": "savePerformance"})")["status"], "ok");
  json document;
  const Performance written = ReadBack(Performances() / "Dormant.twp", document);
  EXPECT_EQ(written.common.parts, MarkedDual().common.parts);
  EXPECT_NEAR(document["effects"]["fx2.type"].get<double>(), 11.0 / 15.0, 1e-9);
  // The -4 dB comes from the loaded file, not the 6 dB set on the Single.
  EXPECT_NEAR(document["patch"]["volumeDb"].get<double>(), -4.0, 1e-9);
  EXPECT_FALSE(link->PerformanceActive()) << "the Single still plays";
  // Held to the end of the test, while the dormant Performance is read.
  std::lock_guard<std::mutex> lock(Plug().StateMutex());
  const std::array<char, 10> name{'D', 'o', 'r', 'm', 'a', 'n', 't', ' ', ' ', ' '};
  // Saving renamed the dormant Performance after the file, padded to ten characters.
  EXPECT_EQ(Plug().PerformanceUi().mDormantPerformance.performance.common.name, name);
}

TEST_F(PerformanceFileActionsTest, ARequestArrivingDuringTheSaveDialogWaitsUntilTheSaveHasAnswered) {
  WriteFile(Performances(), "Marked.twp", PerformanceText(MarkedDual()));
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "Marked.twp"})")["status"], "ok");
  // A preset step lands while the dialog is open.
  link->duringDialog = [this] {
    actions->HandlePresetAction(R"({"operation": "loadPerformance", "path": "- Initialize/Init MONO8.twp"})");
    EXPECT_EQ(actions->DeferredCount(), 1u);
  };
  dialogs.answers.push_back(Performances() / "Copy.twp");
  const std::vector<json> results = Send(R"({"operation": "savePerformance"})");
  // The save answers first, then the deferred load answers.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["operation"], "savePerformance");
  EXPECT_EQ(results[0]["status"], "ok");
  EXPECT_EQ(results[1]["operation"], "loadPerformance");
  EXPECT_EQ(results[1]["status"], "ok");
  json document;
  EXPECT_EQ(ReadBack(Performances() / "Copy.twp", document).common.parts, MarkedDual().common.parts)
      << "the Performance that was there when the user chose to save";
  EXPECT_EQ(PerformancePath(), "- Initialize/Init MONO8.twp");
  EXPECT_EQ(actions->DeferredCount(), 0u);
}

TEST_F(PerformanceFileActionsTest, ASaveWhosePerformanceChangedDuringTheDialogIsRefused) {
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
  // A learned controller moves part 1's volume meanwhile.
  link->duringDialog = [this] {
    PerformanceEdit edit;
    edit.kind = static_cast<int32_t>(PerformanceEditKind::Volume);
    edit.part = 0;
    edit.value = 50;
    ASSERT_EQ(Plug().QueuePerformanceEdit(edit, ""), PerformanceEditPushResult::Accepted);
  };
  dialogs.answers.push_back(Performances() / "Stale.twp");
  const json result = SendOne(R"({"operation": "savePerformance"})");
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["message"], kPerformanceChangedMessage);
  // The refused save writes no file and leaves the loaded path as it was.
  EXPECT_FALSE(std::filesystem::exists(Performances() / "Stale.twp"));
  EXPECT_EQ(PerformancePath(), "- Initialize/Init DUAL.twp");
}

}  // namespace
}  // namespace tarn::test
