// The hardware link's port menus in the standalone on a private JACK dummy
// server, as a musician finds them with a keyboard played through the
// program's merged inputs, its MIDI output on a synthesizer and the link on
// a MIDI interface: the server lists the program's own ends beside the
// devices ("Tarnwick MIDI in:in", "Tarnwick MIDI out:out" and the link's
// two), the menus offer none of them, and choosing one joins nothing. On
// its own input the link's output would play the unit's messages into the
// instrument (one edit left the link's port again and again).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppHost.h"
#include "editor/bridge/Base64.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/JackTestClient.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Names = std::vector<std::string>;

std::string Tagged(int tag, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  return json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", editor::Base64Encode(bytes, payload.size())}}
      .dump();
}

// The MIDI ports the server lists whose names begin with prefix.
Names ListedMidiPorts(const std::string& prefix) {
  test::JackTestClient probe("probe");
  Names names;
  const char** ports = jack_get_ports(probe.Get(), nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    if (std::string(*port).rfind(prefix, 0) == 0) names.emplace_back(*port);
  }
  if (ports != nullptr) jack_free(ports);
  std::sort(names.begin(), names.end());
  return names;
}

Names Strings(const json& array) {
  Names names;
  for (const json& name : array) names.push_back(name.get<std::string>());
  return names;
}

bool AnyOwn(const Names& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("Tarnwick", 0) == 0; });
}

TEST(LinkPortsJack, TheLinksMenusLeaveOutTheProgramsOwnPortsAndNeverJoinThem) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  ASSERT_TRUE(keys.Ok());
  test::JackKeyboardActivatedLater synth("synth", "", "in");
  ASSERT_TRUE(synth.ReceivingOk());
  ASSERT_TRUE(synth.Activate());
  test::JackKeyboardActivatedLater interface("interface", "out", "in");
  ASSERT_TRUE(interface.Ok());
  ASSERT_TRUE(interface.Activate());

  const fs::path root = fs::temp_directory_path() / ("tarnwick-link-menus-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const platform::FakeUserFolders folders(root);
  AppOptions options;
  options.userFolders = &folders;
  {
    AppHost host(options);
    host.Init();
    ASSERT_TRUE(host.Midi().Select(MidiDevices::Direction::kInput, "keys:out"));
    ASSERT_TRUE(host.Midi().Select(MidiDevices::Direction::kOutput, "synth:in"));
    platform::FakeWebView view;
    editor::EditorSession session;
    session.view = &view;
    host.Plug().OpenEditor(std::move(session));
    view.FinishLoading();
    view.PostFromPage(Tagged(209, R"({"direction":"in","name":"interface:out"})"));
    view.PostFromPage(Tagged(209, R"({"direction":"out","name":"interface:in"})"));
    ASSERT_TRUE(host.Plug().MidiPorts().IsInOpen());
    ASSERT_TRUE(host.Plug().MidiPorts().IsOutOpen());
    ASSERT_EQ(ListedMidiPorts("Tarnwick"),
              (Names{"Tarnwick MIDI in:in", "Tarnwick MIDI out:out", "Tarnwick link in:in", "Tarnwick link out:out"}))
        << "the program's own ends, as another program sees them";

    std::size_t seen = view.scripts.size();
    view.PostFromPage(Tagged(210, ""));
    const std::vector<json> lists = test::TaggedDocumentsSince(view.scripts, seen, 208);
    ASSERT_EQ(lists.size(), 1u);
    const Names inputs = Strings(lists[0]["inputs"]);
    const Names outputs = Strings(lists[0]["outputs"]);
    EXPECT_FALSE(AnyOwn(inputs)) << ::testing::PrintToString(inputs);
    EXPECT_FALSE(AnyOwn(outputs)) << ::testing::PrintToString(outputs);
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), "keys:out"), inputs.end());
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), "synth:in"), outputs.end());

    // Chosen all the same (a page that listed them before): joined to none.
    for (const char* own : {"Tarnwick MIDI in:in", "Tarnwick link in:in"}) {
      SCOPED_TRACE(own);
      view.PostFromPage(Tagged(209, json{{"direction", "out"}, {"name", own}}.dump()));
      EXPECT_FALSE(host.Plug().MidiPorts().IsOutOpen());
    }
    view.PostFromPage(Tagged(209, R"({"direction":"in","name":"Tarnwick MIDI out:out"})"));
    EXPECT_FALSE(host.Plug().MidiPorts().IsInOpen());
    EXPECT_EQ(ListedMidiPorts("Tarnwick link"), Names{}) << "the link holds no port";
    host.Plug().CloseEditor();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarn::app
