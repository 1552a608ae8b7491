// MIDI map files through the plug-in object: saving, loading (a file that
// is no map changes nothing and says so), the default map made from the
// page and applied by every new instance, whose learned controllers then
// drive their targets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/plugin/ParameterTable.h"
#include "platform/fakes/FakeWebView.h"
#include "platform/fakes/FakeFileDialogs.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using nlohmann::json;

// Stands in for the editor's message sink. It keeps only tag 219 and 220 messages, each parsed as
// JSON, in the order they arrive, so a test can check both their content and their order.
class DocumentRecorder final : public EditorMessages {
 public:
  // The payload is read as exactly size bytes of JSON text, with no terminator assumed. If the
  // text is malformed, json::parse throws and the test fails.
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override {
    if (tag != 219 && tag != 220) return;  // the learn state and the map results
    sent.emplace_back(tag, json::parse(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))));
  }
  void EvaluateJavaScript(const char* /*script*/) override {}
  // Returns the documents with the given tag in send order, then empties the whole record, other
  // tags included. Each call therefore sees only what was sent since the previous Take or clear.
  std::vector<json> Take(int tag) {
    std::vector<json> taken;
    for (const auto& [sentTag, document] : sent) {
      if (sentTag == tag) taken.push_back(document);
    }
    sent.clear();
    return taken;
  }
  // Every kept message as a (tag, document) pair in arrival order. Tests read or clear it directly
  // when the order across tags matters.
  std::vector<std::pair<int, json>> sent;
};

// Instances sharing one application-data folder of the test's own.
struct MapFolder {
  // The process id in the folder name keeps test processes apart. The constructor's remove_all
  // wipes anything left under the same name by an earlier run.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tarn-midi-maps-" + std::to_string(::getpid()));
  test::FakeUserFolders folders{folder};
  platform::FakeMidiStack stack;
  platform::FakeFileDialogs dialogs;
  MapFolder() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Each instance reads this preferences file, so learned controllers run in the jump knob mode.
    std::ofstream(folder / "preferences.json") << R"({"knobMode":"jump"})";
  }
  ~MapFolder() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // All instances share these folders, this MIDI stack and these dialogs, so a map saved or set as
  // default by one is found by the next. Reset prepares the instance at 48 kHz with 64-sample
  // blocks before any Render.
  std::unique_ptr<HeadlessHost> NewInstance() {
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    info.fileDialogs = &dialogs;
    auto host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 64);
    return host;
  }
  // Overwrites the named file in the folder and returns its full path. It is used to stage map
  // files and default maps.
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return folder / name;
  }
};

struct Instance {
  std::unique_ptr<HeadlessHost> host;
  DocumentRecorder editor;
  // The recorder is attached after construction, so messages sent while the instance is being
  // built are not recorded.
  explicit Instance(MapFolder& maps) : host(maps.NewInstance()) { Plug().SetEditorMessages(&editor); }
  Tarnwick& Plug() { return host->Plug(); }
  // Sends a request holding only op and expects exactly one tag-220 reply. If none came, it
  // returns a null json so the test can go on after the failed EXPECT. The Take also drops any
  // tag-219 messages.
  json Result(const char* op) {
    Plug().HandleMidiLearnRequest(json{{"op", op}}.dump());
    const std::vector<json> results = editor.Take(220);
    EXPECT_EQ(results.size(), 1u) << op;
    return results.empty() ? json() : results.front();
  }
};

// Assigns CC 7, 21, 40 and 12 to four targets. kLearnedState is the same set, keyed by target
// index.
void Learn(Instance& instance) {
  for (const char* request : {R"({"op":"assign","paramIdx":104,"cc":7})", R"({"op":"assign","paramIdx":110,"cc":21})",
                              R"({"op":"assign","paramIdx":10001,"cc":40})", R"({"op":"assign","paramIdx":20009,"cc":12})"}) {
    instance.Plug().HandleMidiLearnRequest(request);
  }
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys are strings because JSON object keys are. This is the assignments object that
// learn-state messages carry.
const json kLearnedState = json::parse(R"({"104": 7, "110": 21, "10001": 40, "20009": 12})");

TEST(MidiMapPlug, ASavedMapLoadsIntoANewInstanceAndDrivesItsTargets) {
  MapFolder maps;
  {
    Instance first(maps);
    Learn(first);
    // The dialog's answer has no extension, yet the reply names mymap.twm, so saving appends the
    // twm extension.
    maps.dialogs.answers.push_back(maps.folder / "mymap");
    const json saved = first.Result("save");
    EXPECT_EQ(saved, (json{{"op", "save"}, {"status", "ok"}, {"filePath", (maps.folder / "mymap.twm").string()}}));
    ASSERT_EQ(maps.dialogs.shown.size(), 1u);
    EXPECT_EQ(maps.dialogs.shown[0].request.proposedName, "MidiMap.twm");
    std::ifstream in(maps.folder / "mymap.twm");
    const json document = json::parse(in);
    EXPECT_EQ(document["assignments"][0], (json{{"paramIdx", 104}, {"cc", 7}, {"paramName", "Master Volume"}}));
    EXPECT_EQ(document["assignments"].size(), 4u);
  }
  Instance second(maps);
  // This pair is not in kLearnedState, so the later equality shows that a load replaces
  // assignments rather than merging them.
  second.Plug().HandleMidiLearnRequest(R"({"op":"assign","paramIdx":3,"cc":9})");  // cleared by the load
  // Drops the learn-state message from that assign, so the two messages counted next come from the
  // load alone.
  second.editor.sent.clear();
  maps.dialogs.answers.push_back(maps.folder / "mymap.twm");
  second.Plug().HandleMidiLearnRequest(R"({"op":"load"})");
  // The load sends the new learn state (219) before its result (220).
  ASSERT_EQ(second.editor.sent.size(), 2u);
  EXPECT_EQ(second.editor.sent[0].first, 219);
  EXPECT_EQ(second.editor.sent[0].second["assignments"], kLearnedState);
  EXPECT_EQ(second.editor.sent[1].second,
            (json{{"op", "load"}, {"status", "ok"}, {"filePath", (maps.folder / "mymap.twm").string()}}));
  // One block is rendered before the controller is queued. The next block then carries CC 7 at
  // 127, which drives Master Volume, the name saved for target 104, to normalized 1.0.
  second.host->Render(64);
  second.host->AddControlChange(0, 7, 127);
  second.host->Render(64);
  EXPECT_EQ(second.Plug().Params().At(param::kMasterVolume).Normalized(), 1.0);
}

TEST(MidiMapPlug, AFileThatIsNoMapChangesNothingAndSaysWhy) {
  MapFolder maps;
  Instance instance(maps);
  Learn(instance);
  // A truncated object, so it fails in the parser rather than in the map check.
  const std::filesystem::path broken = maps.Write("broken.twm", "{\"kind\": ");
  const std::filesystem::path missing = maps.folder / "missing.twm";
  // A JSON array, an object with only a format field, text that does not parse, and a file that
  // does not exist. Only the last two messages include the path.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {maps.Write("array.twm", "[1, 2]"), "Not a Tarnwick MIDI map file (.twm)"},
      {maps.Write("format.twm", R"({"format": 5})"), "Not a Tarnwick MIDI map file (.twm)"},
      {broken, "Failed to parse JSON: " + broken.string()},
      {missing, "Failed to open file: " + missing.string()},
  };
  for (const auto& [path, message] : cases) {
    maps.dialogs.answers.push_back(path);
    EXPECT_EQ(instance.Result("load"), (json{{"op", "load"}, {"status", "error"}, {"message", message}})) << path;
    // After each refused load, the controller learned for target 104 is still 7, read through its
    // CC map parameter.
    EXPECT_EQ(instance.Plug().Params().At(param::CcMapParam(104)).Value(), 7.0);
  }
  // With no answer queued the fake dialogs cancel, and both operations reply with status cancel
  // and no path.
  EXPECT_EQ(instance.Result("load"), (json{{"op", "load"}, {"status", "cancel"}}));
  EXPECT_EQ(instance.Result("save"), (json{{"op", "save"}, {"status", "cancel"}}));

  // An empty map clears every assignment.
  maps.dialogs.answers.push_back(maps.Write("empty.twm", R"({"kind": "midi-map", "assignments": []})"));
  EXPECT_EQ(instance.Result("load")["status"], "ok");
  // -1 marks a target with no learned controller.
  EXPECT_EQ(instance.Plug().LearnedControllersNow().params[104], -1);
  EXPECT_EQ(instance.Plug().LearnedControllersNow().presetNav[1], -1);
}

// The save and open dialogs of a map offer map files first, then every file;
// while the editor is open they are its own, over its window.
TEST(MidiMapPlug, TheMapDialogsOfferMapFilesOverTheEditorsWindow) {
  MapFolder maps;
  Instance instance(maps);
  platform::FakeWebView view;
  platform::FakeFileDialogs editorDialogs;
  const std::vector<platform::FileFilter> mapFiles = {{"Tarnwick MIDI Map (*.twm)", {"*.twm"}},
                                                      {"All Files (*.*)", {"*.*"}}};
  struct Case {
    const char* op;
    platform::FakeFileDialogs::Kind kind;
    const char* proposedName;
  };
  const Case cases[] = {{"save", platform::FakeFileDialogs::Kind::kSave, "MidiMap.twm"},
                        {"load", platform::FakeFileDialogs::Kind::kOpen, ""}};
  // The first pass has no editor and must use the instance's dialogs. The second opens a session
  // whose dialogs and parent window must be used instead. The editor stays open until the end of
  // the test.
  for (bool editorOpen : {false, true}) {
    if (editorOpen) {
      editor::EditorSession session;
      session.view = &view;
      // This handle must then appear as the owner of every dialog shown.
      session.parent = 0x5a17;
      session.dialogs = &editorDialogs;
      instance.Plug().OpenEditor(std::move(session));
    }
    platform::FakeFileDialogs& shownBy = editorOpen ? editorDialogs : maps.dialogs;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.op) + (editorOpen ? " with the editor open" : ""));
      // Cleared for each case, so a count of 1 is this request's dialog alone.
      shownBy.shown.clear();
      instance.Plug().HandleMidiLearnRequest(json{{"op", c.op}}.dump());  // cancelled: no answer queued
      ASSERT_EQ(shownBy.shown.size(), 1u);
      const platform::FileDialogRequest& request = shownBy.shown[0].request;
      EXPECT_EQ(shownBy.shown[0].kind, c.kind);
      ASSERT_EQ(request.filters.size(), mapFiles.size());
      for (std::size_t i = 0; i < mapFiles.size(); ++i) {
        EXPECT_EQ(request.filters[i].label, mapFiles[i].label);
        EXPECT_EQ(request.filters[i].patterns, mapFiles[i].patterns);
      }
      EXPECT_EQ(request.defaultExtension, "twm");
      EXPECT_EQ(request.proposedName, c.proposedName);
      EXPECT_EQ(request.owner, editorOpen ? platform::NativeWindow{0x5a17} : platform::kNoWindow);
    }
  }
  // maps.dialogs was last cleared before the editor-less load, so one entry means no dialog
  // reached it while the editor was open.
  EXPECT_EQ(maps.dialogs.shown.size(), 1u) << "the instance's own dialogs were asked while the editor was open";
  instance.Plug().CloseEditor();
}

TEST(MidiMapPlug, TheDefaultMapIsAppliedByEveryNewInstance) {
  MapFolder maps;
  {
    test::LogCapture log;
    Instance plain(maps);  // no default map yet: nothing said
    // With no default map file present, construction logs nothing under MidiMap.
    EXPECT_TRUE(log.Lines("MidiMap:").empty());
    Learn(plain);
    // No dialog answer is queued, yet the result is ok with a fixed path in the user folder.
    const json result = plain.Result("setDefault");
    const std::string path = (maps.folder / "default-midi-map.twm").string();
    EXPECT_EQ(result, (json{{"op", "setDefault"}, {"status", "ok"}, {"filePath", path}}));
    EXPECT_EQ(log.Lines("MidiMap:"), std::vector<std::string>{"MidiMap: saved default map to " + path});
  }
  test::LogCapture log;
  Instance next(maps);
  const std::string path = (maps.folder / "default-midi-map.twm").string();
  // The new instance applies the default map during construction and logs its 4 assignments.
  EXPECT_EQ(log.Lines("MidiMap:"),
            std::vector<std::string>{"MidiMap: applied default map (4 assignments) from " + path});
  // Used here to obtain a learn-state message carrying the assignments. at(0) throws if none was
  // sent.
  next.Plug().HandleMidiLearnRequest(R"({"op":"setActive","active":false})");
  EXPECT_EQ(next.editor.Take(219).at(0)["assignments"], kLearnedState);
  // After one render, the controller tables show CC 7 on target 104, and the CC 12 learned for
  // target 20009 in part-field slot 9.
  next.host->Render(64);
  EXPECT_EQ(next.Plug().Controllers().ccMap[104].controller, 7);
  EXPECT_EQ(next.Plug().Controllers().partFieldCc[9].controller, 12);

  // A default map that does not parse is logged and the instance starts without assignments.
  maps.Write("default-midi-map.twm", "{");
  test::LogCapture broken;
  Instance plain(maps);
  EXPECT_EQ(broken.Lines("MidiMap:"),
            std::vector<std::string>{"MidiMap: default map load failed (Failed to parse JSON: " + path + ")"});
  EXPECT_EQ(plain.Plug().LearnedControllersNow().params[104], -1);
}

// A default map that could not be used stays until "Set as default" saves
// a new one, and is then kept beside it.
TEST(MidiMapPlug, ARefusedDefaultMapIsSetAsideBeforeANewOneIsSaved) {
  MapFolder maps;
  const std::filesystem::path path = maps.folder / "default-midi-map.twm";
  // One default map that does not parse and one that parses but is no map.
  for (const std::string& content : {std::string("{"), std::string(R"({"not":"a map"})")}) {
    SCOPED_TRACE(content);
    // Removes the previous round's set-aside copy, so the check below sees this round's content.
    std::filesystem::remove(maps.folder / "default-midi-map.damaged.twm");
    maps.Write("default-midi-map.twm", content);
    Instance instance(maps);
    // Refusing the default leaves its file untouched.
    EXPECT_EQ(ReadText(path), content);
    Learn(instance);
    EXPECT_EQ(instance.Result("setDefault")["status"], "ok");
    // Before writing the new default, setDefault keeps the refused content under the damaged name.
    EXPECT_EQ(ReadText(maps.folder / "default-midi-map.damaged.twm"), content);
    Instance next(maps);
    // The next instance applies the newly saved default, so target 104 has CC 7.
    EXPECT_EQ(next.Plug().LearnedControllersNow().params[104], 7) << "the new default map is applied";
  }
}

}  // namespace
}  // namespace tarn
