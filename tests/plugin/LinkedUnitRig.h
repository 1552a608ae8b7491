#pragma once
// A plug-in object linked to a simulated TX81Z on a fake MIDI system, in
// simulated time: the editor open on a fake web view (so the preset
// actions' results can be read), the link's ports chosen as the page
// chooses them, and idle ticks every 20 ms that also let the unit hear and
// answer. Library files go to a folder of the rig's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bridge/Base64.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn::test {

// A Performance for the unit's edit buffer: part 1 plays internal voice 3,
// part 2 preset voice 40, part 3 internal voice 3 again, on output II.
inline PerformanceCommon UnitPerformance() {
  PerformanceCommon common;
  common.parts[0].maxNotes = 4;
  common.parts[0].voiceNumber = 3;
  common.parts[1].maxNotes = 2;
  common.parts[1].voiceNumber = 40;
  common.parts[2].maxNotes = 2;
  common.parts[2].voiceNumber = 3;
  common.parts[2].outputAssign = 2;
  const char name[] = "UNIT PERF ";
  std::copy(name, name + 10, common.name.begin());
  return common;
}

class LinkedUnitRig {
 public:
  static constexpr const char* kPort = "TX81Z";

  LinkedUnitRig() {
    static int count = 0;
    folder = std::filesystem::temp_directory_path() /
             ("tarn-linked-unit-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folders = std::make_unique<FakeUserFolders>(folder);
    system.inputs = {kPort};
    system.outputs = {kPort};
    InstanceInfo info = TestInstanceInfo();
    info.userFolders = folders.get();
    info.midiSystem = &system;
    info.linkClock = [this] { return now; };
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
    editor::EditorSession session;
    session.view = &view;
    Plug().OpenEditor(std::move(session));
    view.FinishLoading();
  }
  ~LinkedUnitRig() {
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  Tarnwick& Plug() { return host->Plug(); }
  // Folders the preset actions may write to without a dialog.
  std::filesystem::path VoiceFolder(const std::string& name) { return Plug().Library().Folders().voices / name; }
  std::filesystem::path PerformanceFolder(const std::string& name) {
    return Plug().Library().Folders().performances / name;
  }

  // Both ports chosen on the page; the link finds the unit's channel and
  // brings it into the mode the plug-in plays.
  void Connect() {
    SelectPort("in", kPort);
    SelectPort("out", kPort);
    Idle(6000);
    ASSERT_NE(Plug().Link().Mode(), UnitMode::kUnknown);
    ASSERT_EQ(Plug().Link().LearnedChannel(), unit.basicChannel);
    Results();
  }
  void SelectPort(const std::string& direction, const std::string& name) {
    const std::string payload = nlohmann::json{{"direction", direction}, {"name", name}}.dump();
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    view.PostFromPage(nlohmann::json{{"msg", "SAMFUI"},
                                     {"msgTag", 209},
                                     {"ctrlTag", -1},
                                     {"data", editor::Base64Encode(bytes, payload.size())}}
                          .dump());
  }

  // Idle ticks every 20 ms for that long.
  void Idle(int64_t durationMs) {
    for (const int64_t end = now + durationMs; now < end;) Tick();
  }
  void Tick() {
    now += 20;
    unit.Step(now);
    Plug().OnIdle();
    if (afterTick) afterTick();
  }

  // The host delivers System Exclusive with a block; the next idle tick
  // takes it in (and the unit hears what that tick sent it).
  void FromHost(const std::vector<uint8_t>& message) {
    host->AddSysEx(host->Position(), message);
    host->Render(256);
    Tick();
    unit.Step(now);
  }

  // The preset-action results (tag 203) sent since the last call.
  std::vector<nlohmann::json> Results() { return TaggedDocumentsSince(view.scripts, seenScripts, 203); }
  // The port lists (tag 208) sent since the last call.
  std::vector<nlohmann::json> PortLists() { return TaggedDocumentsSince(view.scripts, seenPortLists, 208); }
  // One preset action from the page; the results it answered at once.
  std::vector<nlohmann::json> Ask(const nlohmann::json& request) {
    Plug().HandlePresetAction(request.dump());
    return Results();
  }
  // Idle until a result of this operation arrives (at most limitMs);
  // every result seen meanwhile lands in seen.
  nlohmann::json IdleUntilResult(const std::string& operation, int64_t limitMs) {
    for (const int64_t end = now + limitMs; now < end;) {
      Tick();
      for (nlohmann::json& result : Results()) {
        seen.push_back(result);
        if (result.value("operation", "") == operation) return result;
      }
    }
    return nullptr;
  }

  std::filesystem::path folder;
  std::unique_ptr<FakeUserFolders> folders;
  platform::FakeMidiSystem system;
  platform::FakeWebView view;
  SimulatedTx81z unit{system, kPort, kPort};
  int64_t now = 10000;
  std::unique_ptr<HeadlessHost> host;
  std::vector<nlohmann::json> seen;
  // Called after every idle tick (a watch of the plug-in's state).
  std::function<void()> afterTick;
  // For reading the Performance state documents (tag 204) since then.
  std::size_t seenStates = 0;

 private:
  std::size_t seenScripts = 0;
  std::size_t seenPortLists = 0;
};

}  // namespace tarn::test
