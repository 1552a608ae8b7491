/*
 * Test doubles and a fixture for driving an `EditorBridge` without a real web view or plug-in.
 * `BridgeFixture` builds its fakes in declaration order, the private temporary folder first so the
 * user folders lie inside it, and then creates the bridge over a `RecordingHost` in its
 * constructor. `RecordingHost` turns each request into one text line in `calls`, so a test can
 * compare whole call sequences. `TakeTagged` parses the scripts the fake web view recorded with
 * `ParseTaggedScript`, decoding each `SAMFD` payload, and clears the record so the next check
 * starts empty.
 */
#pragma once
// A bridge over fakes: a web view that records scripts, a plug-in that
// records what the bridge asked of it, and folders in a private temporary
// folder.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bridge/Base64.h"
#include "editor/bridge/EditorBridge.h"
#include "platform/fakes/FakeClipboard.h"
#include "platform/fakes/FakeKeyForwarder.h"
#include "platform/fakes/FakeNativeWindows.h"
#include "platform/fakes/FakeUrlOpener.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/fakes/FakeWebView.h"

namespace tarn::editor::test {

// A folder of its own, removed with the object.
class TempFolder {
 public:
  // A name such as `tarn-bridge-bridge-4242-0`: the static counter separates folders within one
  // process, and the process id separates concurrently running test processes.
  explicit TempFolder(const std::string& name) {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("tarn-bridge-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears whatever an earlier run with the same process id and counter left behind.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    // Owner permissions are added back first, so a folder a test made unwritable can still be
    // removed. The `error_code` overloads keep the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// The plug-in's side, as a list of what it was asked.
class RecordingHost final : public EditorBridgeHost {
 public:
  std::vector<std::string> calls;
  std::string bankState;
  int knobMode = -1;

  void SetParameterFromEditor(int index, double normalized) override {
    char line[64];
    // `%g` prints 0.25 as `0.25` and 1.0 as `1`, which the dispatch cases' expected lines rely on.
    std::snprintf(line, sizeof line, "param %d %g", index, normalized);
    calls.emplace_back(line);
  }
  void BeginParameterGesture(int index) override { calls.push_back("begin " + std::to_string(index)); }
  void EndParameterGesture(int index) override { calls.push_back("end " + std::to_string(index)); }
  void MidiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) override {
    calls.push_back("midi " + std::to_string(status) + " " + std::to_string(data1) + " " + std::to_string(data2));
  }
  void SetBankState(std::string text) override {
    // The text is recorded before it is moved into `bankState`; an empty text still records `bank
    // ` with a trailing space.
    calls.push_back("bank " + text);
    bankState = std::move(text);
  }
  std::string BankState() override { return bankState; }
  void HandlePresetAction(const std::string& request) override { calls.push_back("preset " + request); }
  void HandleMidiPortSelect(const std::string& request) override { calls.push_back("portselect " + request); }
  void SendMidiPortList() override { calls.push_back("portlist"); }
  void HandleMidiLearnRequest(const std::string& request) override { calls.push_back("learn " + request); }
  void SetKnobMode(int mode) override {
    knobMode = mode;
    calls.push_back("knob " + std::to_string(mode));
  }
  // Fixed answers, so any state the bridge builds from them is the same in every test.
  std::string ParameterSchemaJson() override { return R"({"id":"params","params":[]})"; }
  std::vector<double> ParameterNormalizedValues() override { return {0.25, 0.0, 1.0}; }
  std::vector<double> ParameterRealValues() override { return {0.5, -12.0, 3.0}; }
  void SendPresetLibrary() override { calls.push_back("library"); }
  void SendMidiLearnState() override { calls.push_back("learnstate"); }
};

// A "SAMFD(tag, len, 'base64')" script taken apart.
struct TaggedScript {
  int tag = 0;
  // The length the script claims. Nothing here compares it with the decoded byte count.
  int length = -1;
  std::string base64;
  std::vector<uint8_t> bytes;
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline bool ParseTaggedScript(const std::string& script, TaggedScript& out) {
  // The script must start with `SAMFD(` and end with `')`. The size test comes before `substr` so
  // a one-character script cannot make it throw.
  if (script.rfind("SAMFD(", 0) != 0 || script.size() < 2 || script.substr(script.size() - 2) != "')") return false;
  int consumed = 0;
  // `%n` stores the offset just past the opening quote and is not counted in the return value. For
  // `SAMFD(203, 3, 'YWJj')` this gives tag 203, length 3 and offset 15.
  if (std::sscanf(script.c_str(), "SAMFD(%d, %d, '%n", &out.tag, &out.length, &consumed) != 2 || consumed == 0) {
    return false;
  }
  // Takes the text between the quote and the closing `')`; in the example above, size 21 − 2 − 15
  // leaves the 4 characters `YWJj`.
  out.base64 = script.substr(static_cast<std::size_t>(consumed), script.size() - 2 - static_cast<std::size_t>(consumed));
  // Undecodable base64 makes the whole script count as not tagged.
  return Base64Decode(out.base64, out.bytes);
}

// What the page is sent as a "SAMFUI" object.
inline std::string TaggedFromPage(int tag, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  // The payload is wrapped the way the page sends it, with `ctrlTag` -1 and the bytes in base64.
  return nlohmann::json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", Base64Encode(bytes, payload.size())}}
      .dump();
}

struct BridgeFixture {
  // Declared first because `folders` is built from its path. Members are destroyed in reverse
  // order, so the bridge goes before the fakes it points to and the folder goes last.
  TempFolder temp{"bridge"};
  platform::FakeUserFolders folders{temp.path};
  platform::FakeUrlOpener urls;
  platform::FakeWebView view;
  platform::FakeClipboard clipboard;
  platform::FakeKeyForwarder keys;
  platform::FakeNativeWindows windows;
  RecordingHost host;
  std::unique_ptr<EditorBridge> bridge;

  explicit BridgeFixture(EditorBridgeSetup setup = {}) {
    // The folders and URL opener always come from the fixture, whatever the caller's setup held.
    setup.appDataFolder = folders.appData;
    setup.documentsFolder = folders.documents;
    setup.urls = &urls;
    bridge = std::make_unique<EditorBridge>(host, std::move(setup));
  }
  EditorSession Session(platform::NativeWindow parent = 0x51) {
    EditorSession session;
    session.view = &view;
    session.parent = parent;
    session.clipboard = &clipboard;
    session.keys = &keys;
    return session;
  }
  void Open() { bridge->Open(Session()); }
  // Opens the editor on a page that has loaded; what the load sent (the
  // initial state and the plug-in calls behind it) is forgotten.
  void OpenLoaded() {
    Open();
    view.FinishLoading();
    // The load sends the initial state and asks the host for several things; both lists are
    // cleared so each test sees only its own traffic.
    view.scripts.clear();
    host.calls.clear();
  }

  // The tagged scripts sent since the last call, and forget every script.
  std::vector<TaggedScript> TakeTagged() {
    std::vector<TaggedScript> tagged;
    for (const std::string& script : view.scripts) {
      TaggedScript parsed;
      // Scripts that are not `SAMFD` calls are skipped here but still discarded by the clear
      // below.
      if (ParseTaggedScript(script, parsed)) tagged.push_back(parsed);
    }
    view.scripts.clear();
    return tagged;
  }
};

}  // namespace tarn::editor::test
