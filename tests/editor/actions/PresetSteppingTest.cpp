// Stepping through presets: the neighbour in a folder in the menus' order
// with wrap-around, and the steps of the controller ring that the idle
// handler turns into voice and Performance loads on the real plug-in object.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/base/FileIo.h"
#include "editor/actions/PresetStepping.h"
#include "editor/library/PresetNeighbours.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/VoiceFile.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/plugin/PerformanceModeSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

std::vector<PresetLibraryEntry> Entries(json list) {
  std::vector<PresetLibraryEntry> entries;
  ParseLibraryEntries(entries, list);
  return entries;
}

TEST(PresetNeighbours, StepsWrapWithinTheFolderInTheMenusOrder) {
  const std::vector<PresetLibraryEntry> voices = Entries(json::array({
      {{"name", "A"}, {"path", "Bass/A.twv"}},
      {{"name", "C"}, {"path", "Bass/C.twv"}},
      {{"name", "b"}, {"path", "Bass/b.twv"}},
      {{"name", "Deep"}, {"path", "Bass/Sub/Deep.twv"}},
      {{"name", "Lead"}, {"path", "Leads/Lead.twv"}},
      {{"name", "Top"}, {"path", "Top.twv"}},
      {{"name", "Alone"}, {"path", "Alone/Alone.twv"}},
      {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}},
  }));
  struct Case {
    const char* current;
    int step;
    const char* expected;
  };
  const Case cases[] = {
      {"Bass/C.twv", 1, "Bass/A.twv"},     {"Bass/C.twv", -1, "Bass/b.twv"},
      {"Bass/C.twv", 2, "Bass/b.twv"},     {"Bass/C.twv", 3, "Bass/C.twv"},
      {"Bass/A.twv", -7, "Bass/C.twv"},    {"Bass/A.twv", 1, "Bass/b.twv"},
      {"Bass/C.twv", 0, ""},               {"Bass/Gone.twv", 1, ""},
      {"Alone/Alone.twv", 1, ""},          {"", 1, ""},
      // The Init voice is in the top-level group, after the files there.
      {"builtin:init", 1, "Top.twv"},      {"Top.twv", 1, "builtin:init"},
      {"Top.twv", -1, "builtin:init"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNeighbourPreset(voices, c.current, c.step), c.expected) << c.current << " " << c.step;
  }
  // Alone at the top, the Init voice steps among all voices in the menus'
  // order: folders before presets at each level, "- " folders after the
  // others, names without case.
  const std::vector<PresetLibraryEntry> initAlone = Entries(json::array({
      {{"name", "Warm"}, {"path", "pads/Warm.twv"}},
      {{"name", "I01"}, {"path", "- Imports/I01.twv"}},
      {{"name", "Fat"}, {"path", "Bass/Fat.twv"}},
      {{"name", "Deep"}, {"path", "Bass/Sub/Deep.twv"}},
      {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}},
  }));
  const Case alone[] = {
      {"builtin:init", 1, "Bass/Sub/Deep.twv"}, {"builtin:init", 2, "Bass/Fat.twv"},
      {"builtin:init", 3, "pads/Warm.twv"},     {"builtin:init", -1, "- Imports/I01.twv"},
      {"Bass/Fat.twv", 1, ""},                  {"Bass/Sub/Deep.twv", 1, ""},
  };
  for (const Case& c : alone) {
    EXPECT_EQ(FindNeighbourPreset(initAlone, c.current, c.step), c.expected) << c.current << " " << c.step;
  }
  const std::vector<PresetLibraryEntry> initOnly = Entries(json::array({
      {{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}},
  }));
  EXPECT_EQ(FindNeighbourPreset(initOnly, "builtin:init", 1), "") << "an empty library";
  EXPECT_EQ(FindNeighbourPreset({}, "Bass/A.twv", 1), "");

  json performances = json::array({{{"name", "Mine"}, {"path", "Mine.twp"}}});
  ASSERT_TRUE(InitPerformanceEntries(performances));
  const std::vector<PresetLibraryEntry> rows = Entries(performances);
  const char* cycle[] = {"- Initialize/Init SPLIT.twp", "- Initialize/Init DUAL.twp", "- Initialize/Init MONO8.twp",
                         "- Initialize/Init POLY4.twp", "- Initialize/Init SINGLE.twp"};
  std::string current = "- Initialize/Init SINGLE.twp";
  for (const char* expected : cycle) {
    current = FindNeighbourPreset(rows, current, 1);
    EXPECT_EQ(current, expected);
  }
  EXPECT_EQ(FindNeighbourPreset(rows, "/elsewhere/Gig.twp", 1), "") << "a file outside the library";
}

class PresetSteppingTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // The controller presses of one idle tick; the results the page got.
  std::vector<json> Press(std::initializer_list<int> steps) {
    for (int step : steps) EXPECT_TRUE(Plug().PresetSteps().Push(step));
    page.messages.clear();
    Plug().OnIdle();
    return page.Tagged(203);
  }
  std::string PerformancePath() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return Plug().PerformanceUi().mPerformancePath;
  }
  void WritePerformance(std::string_view relative, const char* initRow) {
    json document;
    ASSERT_TRUE(WritePerformanceJson(InitPerformance(initRow), document));
    WriteFile(Performances(), relative, document.dump());
  }
};

TEST_F(PresetSteppingTest, ControllerStepsLoadTheNeighbouringVoice) {
  for (const char* name : {"Zz Step/A.twv", "Zz Step/b.twv", "Zz Step/C.twv"}) {
    WriteFile(Voices(), name, BuiltinInitVoiceText());
  }
  EXPECT_TRUE(Press({1}).empty()) << "no bank state, no voice loaded: nothing to step from";

  // The page's record at its start: the Init voice, which steps into the
  // library (alone at the top of this one).
  Plug().SetBankState(R"({"patch": {"name": "Init", "path": ""}, "loadedPatchParams": {}})");
  EXPECT_EQ(StoredPatchPath(Plug().Actions()), "builtin:init");
  std::vector<json> fromInit = Press({-1});
  ASSERT_EQ(fromInit.size(), 1u);
  EXPECT_EQ(fromInit[0]["fileRef"]["path"], "Zz Step/C.twv") << "the last voice of the library";
  Plug().Actions().SetCurrentVoicePath("");

  // Before any voice action the page's bank state names the voice.
  Plug().SetBankState(R"({"patch": {"name": "C", "path": "Zz Step/C.twv"}, "loadedPatchParams": {}})");
  std::vector<json> results = Press({1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["operation"], "loadVoice");
  EXPECT_EQ(results[0]["fileRef"], (json{{"name", "A"}, {"path", "Zz Step/A.twv"}}));
  EXPECT_EQ(Plug().CurrentVoiceName(), "Init") << "the file's own name";
  EXPECT_EQ(Plug().Actions().CurrentVoicePath(), "Zz Step/A.twv");
  EXPECT_FALSE(std::filesystem::exists(Voices() / "Bass")) << "stepping brings no factory presets in";

  EXPECT_TRUE(Press({1, -1}).empty()) << "a next and a previous in one tick cancel";
  results = Press({1, 1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["fileRef"]["path"], "Zz Step/C.twv") << "two presses, two places";
  results = Press({-1, -1, -1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["fileRef"]["path"], "Zz Step/C.twv") << "three back wraps once around";
}

TEST_F(PresetSteppingTest, ControllerStepsLoadTheNeighbouringPerformance) {
  WritePerformance("Zz Gig/One.twp", "- Initialize/Init DUAL.twp");
  WritePerformance("Zz Gig/Two.twp", "- Initialize/Init SPLIT.twp");
  Plug().HandlePresetAction(R"({"operation": "loadPerformance", "path": "Zz Gig/One.twp"})");
  std::vector<json> results = Press({1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["operation"], "loadPerformance");
  EXPECT_EQ(results[0]["fileRef"], (json{{"name", "Two"}, {"path", "Zz Gig/Two.twp"}}));
  host->Render(2048);
  EXPECT_EQ(Plug().Playback().Active(), InitPerformance("- Initialize/Init SPLIT.twp"));
  EXPECT_EQ(Press({1})[0]["fileRef"]["path"], "Zz Gig/One.twp") << "wraps around";

  // The compiled-in ones step among themselves, from any of their names.
  Plug().HandlePresetAction(R"({"operation": "loadPerformance", "path": "builtin:init"})");
  EXPECT_EQ(Press({-1})[0]["fileRef"]["path"], "- Initialize/Init POLY4.twp");
  EXPECT_EQ(PerformancePath(), "- Initialize/Init POLY4.twp");

  // Saved outside the library: no neighbours.
  TempDir elsewhere;
  dialogs.answers.push_back(elsewhere.Path() / "Gig.twp");
  Plug().HandlePresetAction(R"({"operation": "savePerformance"})");
  ASSERT_EQ(PerformancePath(), PathToUtf8(elsewhere.Path() / "Gig.twp"));
  EXPECT_TRUE(Press({1}).empty());
}

// Names copied from other systems may be no UTF-8 (Latin-1 here). Such a
// file is listed, stepped to and loaded as any other: its library path
// names it exactly, its name shows replacement characters.
TEST_F(PresetSteppingTest, FileNamesThatAreNoUtf8AreListedSteppedToAndLoaded) {
  WriteFile(Voices(), "Zz Latin/a.twv", BuiltinInitVoiceText());
  WriteFile(Voices(), "Zz Latin/b\xff\xfe.twv", BuiltinInitVoiceText());
  const std::string latinPath = "Zz Latin/b\uEFFF\uEFFE.twv";  // one private-use character per byte
  Plug().HandlePresetAction(R"({"operation": "loadVoice", "path": "Zz Latin/a.twv"})");
  std::vector<json> results = Press({1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "ok") << results[0];
  EXPECT_EQ(results[0]["fileRef"], (json{{"name", "b\uFFFD\uFFFD"}, {"path", latinPath}}));
  EXPECT_EQ(Plug().Actions().CurrentVoicePath(), latinPath);

  // The menus list it under the same path, and choosing it there loads it.
  page.messages.clear();
  Plug().SendPresetLibrary();
  ASSERT_EQ(page.Tagged(204).size(), 1u);
  const json voices = page.Tagged(204)[0]["voices"];
  EXPECT_NE(std::find(voices.begin(), voices.end(), json{{"name", "b\uFFFD\uFFFD"}, {"path", latinPath}}), voices.end());
  page.messages.clear();
  Plug().HandlePresetAction(json{{"operation", "loadVoice"}, {"path", latinPath}}.dump());
  ASSERT_EQ(page.Tagged(203).size(), 1u);
  EXPECT_EQ(page.Tagged(203)[0]["status"], "ok");
  EXPECT_EQ(Press({1})[0]["fileRef"]["path"], "Zz Latin/a.twv");

  // A Performance saved under such a name steps on from it, and back.
  WritePerformance("Zz Latin/One.twp", "- Initialize/Init DUAL.twp");
  Plug().HandlePresetAction(R"({"operation": "loadPerformance", "path": "Zz Latin/One.twp"})");
  dialogs.answers.push_back(Performances() / "Zz Latin" / "\xe9t\xe9.twp");
  Plug().HandlePresetAction(R"({"operation": "savePerformance"})");
  EXPECT_EQ(PerformancePath(), PathToUtf8(Performances() / "Zz Latin") + "/\uEFE9t\uEFE9.twp");
  EXPECT_EQ(Press({1})[0]["fileRef"]["path"], "Zz Latin/One.twp");
  results = Press({1});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "ok") << results[0];
  EXPECT_EQ(results[0]["fileRef"]["path"], "Zz Latin/\uEFE9t\uEFE9.twp");
}

}  // namespace
}  // namespace tarn::test
