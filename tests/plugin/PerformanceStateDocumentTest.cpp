// The Performance state document (tag 204) as the idle handler sends it:
// once per change, with the Performance's keys only while it plays, the
// display names and paths (built-in rows, library paths, absolute paths
// outside the library), the capacity check against the polyphony, and
// the hardware link's ports, mode and master tune.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/plugin/ParameterTable.h"
#include "patch/PerformanceFile.h"
#include "platform/fakes/FakeFileDialogs.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TaggedDocuments.h"

namespace tarn {
namespace {

// Each test gets its own rig: a fake MIDI system that offers one input and one output port named
// "TX81Z", a fake web view and fake file dialogs, all wired into a headless host reset at 48 kHz
// with 256-frame blocks. Opening the editor, finishing the page load and running one idle come
// before any test step, and the closing Documents() call moves `seen` past whatever that opening
// produced.
struct StateRig {
  platform::FakeMidiSystem system;
  platform::FakeWebView view;
  platform::FakeFileDialogs dialogs;
  std::unique_ptr<HeadlessHost> host;
  // Where in view.scripts the next Documents() call starts reading; each call moves it past the
  // scripts it returns.
  std::size_t seen = 0;

  StateRig() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    InstanceInfo info;
    info.userFolders = &test::TestFolders();
    info.midiSystem = &system;
    info.fileDialogs = &dialogs;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
    editor::EditorSession session;
    session.view = &view;
    Plug().OpenEditor(std::move(session));
    view.FinishLoading();
    Plug().OnIdle();
    Documents();
  }
  Tarnwick& Plug() { return host->Plug(); }
  // The tag-204 documents sent since the last call.
  std::vector<nlohmann::json> Documents() {
    return test::TaggedDocumentsSince(view.scripts, seen, 204);
  }
  // Runs one idle pass and expects it to have sent exactly one tag-204 document. If none came, an
  // empty json is returned, so the caller's lookups fail as expectations instead of stopping the
  // test.
  nlohmann::json AfterIdle() {
    Plug().OnIdle();
    const std::vector<nlohmann::json> documents = Documents();
    EXPECT_EQ(documents.size(), 1u);
    return documents.empty() ? nlohmann::json() : documents.back();
  }
};

TEST(PerformanceStateDocument, PerformanceModeOffHoldsNoPerformanceKeysAndTheLinkIsUnknown) {
  StateRig rig;
  // Polyphony choice 0.0 is the 8-voice setting, which the document reports as "polyphony": 8.
  rig.Plug().SetParameterValueFromEditor(param::kPolyphony, 0.0);
  test::Publish(rig.Plug(), test::EightPartPerformance(0), false);
  {
    // The dormant Performance is changed under the plug-in's StateMutex. With `held` cleared,
    // performanceDormant is false and performanceDormantName is left out.
    std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
    rig.Plug().PerformanceUi().mDormantPerformance.held = false;
  }
  const nlohmann::json state = rig.AfterIdle();
  EXPECT_FALSE(state["performanceActive"]);
  EXPECT_FALSE(state["performanceDormant"]);
  EXPECT_EQ(state["polyphony"], 8);
  for (const char* key : {"performanceDormantName", "performanceName", "performanceParts", "performanceCommon",
                          "performanceEditableParameters", "performanceSolo"}) {
    EXPECT_FALSE(state.contains(key)) << key;
  }
  // No port has been opened and no mode switched, so the link reports "unknown", a null master
  // tune, an empty out port and basic channel 16.
  EXPECT_EQ(state["hardwareMode"], "unknown");
  EXPECT_TRUE(state["hardwareMasterTune"].is_null());
  EXPECT_EQ(state["hardwareOutPort"], "");
  EXPECT_EQ(state["hardwareBasicChannel"], 16);
  // Nothing changed: nothing is sent.
  rig.Plug().OnIdle();
  EXPECT_TRUE(rig.Documents().empty());
}

TEST(PerformanceStateDocument, APlayingPerformanceWithItsPartsCommonAndTheLinksState) {
  StateRig rig;
  Performance performance = test::EightPartPerformance(1);
  // An output assign of 0 is what the document reports for part 2 below: muted, output 0, no
  // selectable voices.
  performance.common.parts[2].outputAssign = 0;
  performance.common.parts[5].noteShift = 30;
  performance.common.microTuneKey = 7;
  performance.effectData.panSelect = 2;
  performance.effectData.panDirection = 1;
  // Ten characters; the trailing space is kept in performanceName.
  performance.common.name = {'T', 'A', 'R', 'N', ' ', 'P', 'E', 'R', 'F', ' '};
  {
    std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
    // With the path cleared, the document leaves performancePath out entirely.
    rig.Plug().PerformanceUi().mPerformancePath.clear();
  }
  rig.Plug().SetParameterValueFromEditor(param::kPolyphony, 1.0);  // 32 voices
  test::Publish(rig.Plug(), performance);
  // Only the output port is opened, so hardwareInPort stays "". SetUnitSetup's -3 comes back as
  // hardwareMasterTune, and the program-change switch gives the mode "performance".
  ASSERT_TRUE(rig.Plug().MidiPorts().OpenOut("TX81Z"));
  rig.Plug().Link().SetUnitSetup(true, -3);
  rig.Plug().Link().SwitchModeByProgramChange(UnitMode::kPerformance, "test");
  const nlohmann::json state = rig.AfterIdle();
  EXPECT_TRUE(state["performanceActive"]);
  EXPECT_EQ(state["performanceName"], "TARN PERF ");
  EXPECT_FALSE(state.contains("performancePath"));
  EXPECT_FALSE(state["performanceOverCapacity"]);  // eight parts of 4 notes in 32 voices
  EXPECT_EQ(state["performanceSolo"], -1);
  ASSERT_EQ(state["performanceParts"].size(), 8u);
  const nlohmann::json& muted = state["performanceParts"][2];
  EXPECT_TRUE(muted["mute"]);
  EXPECT_EQ(muted["output"], 0);
  EXPECT_EQ(muted["selectableVoices"], nlohmann::json::array());
  // Each part carries all 104 of its values.
  EXPECT_EQ(muted["values"].size(), 104u);
  EXPECT_EQ(state["performanceParts"][5]["noteShift"], 30);
  EXPECT_EQ(state["performanceParts"][0]["receiveChannel"], 0);
  const nlohmann::json& common = state["performanceCommon"];
  EXPECT_EQ(common["effectSelect"], 1);
  EXPECT_EQ(common["microTuneKey"], 7);
  ASSERT_EQ(common["effectData"].size(), 55u);
  EXPECT_EQ(common["effectData"][4], 2);  // the unit's order: pan select, then direction
  EXPECT_EQ(common["effectData"][5], 1);
  EXPECT_EQ(common["programTable"].size(), 128u);
  const nlohmann::json& editable = state["performanceEditableParameters"];
  // Holds 100 of the 104 part parameter indices. Slots 0 to 93 map to themselves, slot 94 holds 95
  // (so 94 is skipped), and slot 99 holds 103, so three more of 96 to 102 are left out.
  ASSERT_EQ(editable.size(), 100u);
  EXPECT_EQ(editable[93], 93);
  EXPECT_EQ(editable[94], 95);
  EXPECT_EQ(editable[99], 103);
  EXPECT_EQ(state["hardwareOutPort"], "TX81Z");
  EXPECT_EQ(state["hardwareInPort"], "");
  EXPECT_EQ(state["hardwareMode"], "performance");
  EXPECT_EQ(state["hardwareMasterTune"], -3);

  // Polyphony 8 with a part of 9 notes: over capacity.
  performance.common.parts[0].maxNotes = 9;
  // The Performance is published again after the change, so the document sees the 9-note part
  // against the 8-voice polyphony.
  rig.Plug().SetParameterValueFromEditor(param::kPolyphony, 0.0);
  test::Publish(rig.Plug(), performance);
  EXPECT_TRUE(rig.AfterIdle()["performanceOverCapacity"]);
}

TEST(PerformanceStateDocument, ThePathIsTheBuiltinRowsOrTheLibraryPathOfTheFile) {
  StateRig rig;
  namespace fs = std::filesystem;
  // One file sits in a subfolder of the library's performances folder. A second sits in a temp
  // folder outside the library, so both kinds of path are covered.
  const fs::path performances = rig.Plug().Library().Folders().performances;
  const fs::path outside = fs::temp_directory_path() / "tarnwick-plugin-tests-elsewhere";
  fs::create_directories(performances / "Splits");
  fs::create_directories(outside);
  nlohmann::json document;
  // The same Performance document is written to both files; only their paths and file names
  // differ.
  ASSERT_TRUE(WritePerformanceJson(test::EightPartPerformance(0), document));
  std::string error;
  ASSERT_TRUE(WriteJsonFile(performances / "Splits" / "Wide Split.twp", document, error)) << error;
  ASSERT_TRUE(WriteJsonFile(outside / "Far.twp", document, error)) << error;

  struct Case {
    const char* name;
    std::string load;  // a "loadPerformance" path; empty: the file chosen in the open dialog
    fs::path chosen;
    std::string path;
    std::string performanceName;
  };
  // Both "builtin:init" and "- Initialize/Init.twp" resolve to the Init SINGLE built-in row. Each
  // display name is the file name without its extension.
  const Case cases[] = {
      {"builtin:init", "builtin:init", "", "- Initialize/Init SINGLE.twp", "Init SINGLE"},
      {"the old Init path", "- Initialize/Init.twp", "", "- Initialize/Init SINGLE.twp", "Init SINGLE"},
      {"a built-in row", "- Initialize/Init DUAL.twp", "", "- Initialize/Init DUAL.twp", "Init DUAL"},
      {"a library file", "Splits/Wide Split.twp", "", "Splits/Wide Split.twp", "Wide Split"},
      {"a library file by a roundabout path", "", performances / "Splits" / ".." / "Splits" / "Wide Split.twp",
       "Splits/Wide Split.twp", "Wide Split"},
      {"a file outside the library", "", outside / "Far.twp", PathToUtf8(outside / "Far.twp"), "Far"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty load path makes loadPerformance ask the open dialog, which answers with the path
    // queued here.
    if (c.load.empty()) rig.dialogs.answers.push_back(c.chosen);
    rig.Plug().HandlePresetAction(nlohmann::json{{"operation", "loadPerformance"}, {"path", c.load}}.dump());
    const nlohmann::json state = rig.AfterIdle();
    // A library file's path is relative and uses forward slashes, even when reached through "..".
    // A file outside the library keeps its absolute path as UTF-8.
    EXPECT_EQ(state["performancePath"], c.path);
    EXPECT_EQ(state["performanceName"], c.performanceName);
  }
  // Only the outside folder is removed; the library's files stay under the test folders.
  fs::remove_all(outside);
}

}  // namespace
}  // namespace tarn
