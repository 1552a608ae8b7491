// The hardware link's ports chosen from the page: the port list sent back
// (with the failed selection), the unit forgotten and the probe started on
// a selection, the standalone build's remembered ports reopened at the first
// idle tick and rewritten under the names actually opened, and the host
// state's port names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/JsonIo.h"
#include "editor/bridge/Base64.h"
#include "patch/StateChunk.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

std::string Tagged(int tag, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  return nlohmann::json{
      {"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", editor::Base64Encode(bytes, payload.size())}}
      .dump();
}

struct PortsRig {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-link-ports-" + std::to_string(::getpid()));
  test::FakeUserFolders folders{folder};
  platform::FakeMidiSystem system;
  platform::FakeWebView view;
  std::unique_ptr<HeadlessHost> host;

  explicit PortsRig(bool standalone, const std::string& rememberedPorts = {}) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!rememberedPorts.empty()) std::ofstream(folder / "standalone-midi.json") << rememberedPorts;
    system.inputs = {"TX81Z MIDI 1"};
    system.outputs = {"TX81Z MIDI 1"};
    InstanceInfo info;
    info.standalone = standalone;
    info.userFolders = &folders;
    info.midiSystem = &system;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
    editor::EditorSession session;
    session.view = &view;
    Plug().OpenEditor(std::move(session));
    view.FinishLoading();
  }
  ~PortsRig() {
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Tarnwick& Plug() { return host->Plug(); }
  // The port lists (tag 208) sent since the last call.
  std::vector<nlohmann::json> TakePortLists() {
    return test::TaggedDocumentsSince(view.scripts, seen, 208);
  }
  nlohmann::json SavedPorts() const {
    nlohmann::json document;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(folder / "standalone-midi.json", document, error)) << error;
    return document;
  }
  std::size_t seen = 0;
};

TEST(HardwareLinkPorts, SelectionsAnswerWithThePortListAndForgetTheUnit) {
  struct Case {
    const char* name;
    std::string payload;
    const char* selectedIn;
    const char* selectedOut;
    nlohmann::json openFailed;  // null: none
  };
  const Case cases[] = {
      {"output opened", R"({"direction":"out","name":"TX81Z MIDI 1"})", "", "TX81Z MIDI 1", nullptr},
      {"input opened too", R"({"direction":"in","name":"TX81Z MIDI 1"})", "TX81Z MIDI 1", "TX81Z MIDI 1", nullptr},
      {"no such input", R"({"direction":"in","name":"UM-ONE"})", "", "TX81Z MIDI 1",
       {{"direction", "in"}, {"name", "UM-ONE"}}},
      {"not JSON", "in=UM-ONE", "", "TX81Z MIDI 1", nullptr},
      {"output closed", R"({"direction":"out","name":""})", "", "", nullptr},
  };
  PortsRig rig(false);
  rig.TakePortLists();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Plug().Link().SetLearnedChannel(4);
    rig.view.PostFromPage(Tagged(209, c.payload));
    const std::vector<nlohmann::json> lists = rig.TakePortLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["inputs"], nlohmann::json::array({"TX81Z MIDI 1"}));
    EXPECT_EQ(lists[0]["outputs"], nlohmann::json::array({"TX81Z MIDI 1"}));
    EXPECT_EQ(lists[0]["selectedIn"], c.selectedIn);
    EXPECT_EQ(lists[0]["selectedOut"], c.selectedOut);
    EXPECT_EQ(lists[0].contains("openFailed"), !c.openFailed.is_null());
    if (!c.openFailed.is_null()) {
      EXPECT_EQ(lists[0]["openFailed"], c.openFailed);
    }
    EXPECT_EQ(rig.Plug().Link().LearnedChannel(), -1);
    EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kUnknown);
  }
  // A refresh, and a selection without a request, only send the list.
  rig.Plug().Link().SetLearnedChannel(4);
  rig.view.PostFromPage(Tagged(210, ""));
  rig.view.PostFromPage(Tagged(209, ""));
  EXPECT_EQ(rig.TakePortLists().size(), 2u);
  EXPECT_EQ(rig.Plug().Link().LearnedChannel(), 4);
  // The failed input is still the selection the host state keeps.
  std::vector<uint8_t> chunk;
  ASSERT_TRUE(rig.Plug().SerializeState(chunk));
  const std::string text(chunk.begin(), chunk.end());
  EXPECT_NE(text.find("UM-ONE"), std::string::npos);
}

// A plug-in's link has two ends of its own in the MIDI system ("Tarnwick
// link in:in" takes what is sent, "Tarnwick link out:out" sends), listed
// beside the devices, also under a taken name's number when a second
// instance runs: its menus offer none of them, and neither a selection nor
// a host's state joins one (the link would hear what it sends).
TEST(HardwareLinkPorts, APlugInsLinkNeverOffersOrJoinsItsOwnEnds) {
  PortsRig rig(false);
  rig.system.inputs.push_back("Tarnwick link out:out");
  rig.system.inputs.push_back("Tarnwick link out-01:out");
  rig.system.outputs.push_back("Tarnwick link in:in");
  rig.system.outputs.push_back("Tarnwick link in-01:in");
  rig.TakePortLists();
  rig.view.PostFromPage(Tagged(210, ""));
  std::vector<nlohmann::json> lists = rig.TakePortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["inputs"], nlohmann::json::array({"TX81Z MIDI 1"}));
  EXPECT_EQ(lists[0]["outputs"], nlohmann::json::array({"TX81Z MIDI 1"}));

  const test::LogCapture log;
  rig.view.PostFromPage(Tagged(209, R"({"direction":"out","name":"Tarnwick link in:in"})"));
  EXPECT_FALSE(rig.Plug().MidiPorts().IsOutOpen());
  lists = rig.TakePortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["openFailed"], (nlohmann::json{{"direction", "out"}, {"name", "Tarnwick link in:in"}}));
  EXPECT_EQ(log.Lines("MidiPortSelect"),
            (Lines{"MidiPortSelect[out]: 'Tarnwick link in:in' is one of this program's own ports: left out",
                   "MidiPortSelect[out]: 'Tarnwick link in:in' -> open=0"}));

  // A host's state that names them: left out at the restore.
  std::vector<uint8_t> chunk;
  ASSERT_TRUE(rig.Plug().SerializeState(chunk));
  chunk.resize(kStateChunkParamCount * kStateChunkDoubleBytes);
  for (const std::string text : {"", "Tarnwick link out-01:out", "Tarnwick link in:in"}) {
    const auto length = static_cast<uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<uint8_t>(length >> shift));
    chunk.insert(chunk.end(), text.begin(), text.end());
  }
  ASSERT_EQ(rig.Plug().UnserializeState(chunk, 0), static_cast<int>(chunk.size()));
  rig.Plug().OnIdle();
  EXPECT_FALSE(rig.Plug().MidiPorts().IsInOpen());
  EXPECT_FALSE(rig.Plug().MidiPorts().IsOutOpen());
  EXPECT_EQ(log.Lines("MidiPortRestore"),
            (Lines{"MidiPortRestore: 'Tarnwick link out-01:out' is one of this program's own ports: left out",
                   "MidiPortRestore: 'Tarnwick link in:in' is one of this program's own ports: left out",
                   "MidiPortRestore: in='' -> open=0, out='' -> open=0"}));
  std::vector<uint8_t> state;
  ASSERT_TRUE(rig.Plug().SerializeState(state));
  EXPECT_EQ(std::string(state.begin(), state.end()).find("Tarnwick link"), std::string::npos) << "kept in the state";
}

TEST(HardwareLinkPorts, BothPortsOpenStartTheProbe) {
  PortsRig rig(false);
  const test::LogCapture log;
  rig.view.PostFromPage(Tagged(209, R"({"direction":"out","name":"TX81Z MIDI 1"})"));
  rig.view.PostFromPage(Tagged(209, R"({"direction":"in","name":"TX81Z MIDI 1"})"));
  // The first request waits until the port has had time to connect.
  const std::vector<uint8_t> request{0xF0, 0x43, 0x20, 0x7E, 0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x53, 0x30,
                                     0xF7};
  for (const auto& sent : rig.system.sent) EXPECT_NE(sent.bytes, request);
  EXPECT_TRUE(rig.Plug().Link().ProbeRunning());
  EXPECT_EQ(log.Lines("MidiPortSelect"), (Lines{"MidiPortSelect[out]: 'TX81Z MIDI 1' -> open=1",
                                                "MidiPortSelect[in]: 'TX81Z MIDI 1' -> open=1"}));
}

TEST(HardwareLinkPorts, TheStandaloneReopensItsPortsAndKeepsTheirActualNames) {
  PortsRig rig(true, R"({"in":"TX81Z MIDI 2","out":"TX81Z MIDI 1"})");
  rig.TakePortLists();
  const test::LogCapture log;
  rig.Plug().OnIdle();
  EXPECT_TRUE(rig.Plug().MidiPorts().IsInOpen());
  EXPECT_TRUE(rig.Plug().MidiPorts().IsOutOpen());
  EXPECT_EQ(log.Lines("MidiPortRestore"),
            (Lines{"MidiPortRestore: in='TX81Z MIDI 2' -> open=1, out='TX81Z MIDI 1' -> open=1"}));
  EXPECT_EQ(rig.SavedPorts(), (nlohmann::json{{"in", "TX81Z MIDI 1"}, {"out", "TX81Z MIDI 1"}}));
  EXPECT_EQ(rig.TakePortLists().size(), 1u);
  EXPECT_TRUE(rig.Plug().Link().ProbeRunning());
  // A selection is saved at once.
  rig.view.PostFromPage(Tagged(209, R"({"direction":"in","name":""})"));
  EXPECT_EQ(rig.SavedPorts(), (nlohmann::json{{"in", ""}, {"out", "TX81Z MIDI 1"}}));
}

TEST(HardwareLinkPorts, AnUnreadableRememberedFileIsLoggedAndChangesNothing) {
  const test::LogCapture log;
  PortsRig rig(true, "{not json");
  rig.Plug().OnIdle();
  EXPECT_FALSE(rig.Plug().MidiPorts().IsInOpen());
  ASSERT_EQ(log.Lines("StandaloneMidi").size(), 1u);
  EXPECT_EQ(log.Lines("StandaloneMidi")[0].rfind("StandaloneMidi: load failed/invalid (", 0), 0u);
  std::ifstream in(rig.folder / "standalone-midi.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
}

// The remembered ports that could not be used stay until a selection is
// saved, and are then kept beside it; the page is told at the next tick.
TEST(HardwareLinkPorts, AnUnreadableRememberedFileIsSetAsideBeforeASelectionIsSaved) {
  PortsRig rig(true, "{not json");
  rig.Plug().OnIdle();
  const std::vector<nlohmann::json> told = test::TaggedDocumentsSince(rig.view.scripts, rig.seen, 203);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["operation"], "filesSetAside");
  ASSERT_EQ(told[0]["files"].size(), 1u);
  EXPECT_EQ(told[0]["files"][0].get<std::string>().rfind("Failed to parse JSON: " + (rig.folder / "standalone-midi.json").string(), 0), 0u);
  rig.view.PostFromPage(Tagged(209, R"({"direction":"out","name":"TX81Z MIDI 1"})"));
  EXPECT_EQ(rig.SavedPorts(), (nlohmann::json{{"in", ""}, {"out", "TX81Z MIDI 1"}}));
  std::ifstream in(rig.folder / "standalone-midi.damaged.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
}

}  // namespace
}  // namespace tarn
