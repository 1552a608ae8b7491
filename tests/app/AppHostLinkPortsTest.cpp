// The hardware link's ports in the standalone, whose MIDI system lists the
// program's own ends beside the devices (its inputs, its output, the link's
// two, under a taken name's number or with an ALSA address): the link's
// menus (the port list the page shows) offer none of them, a selection that
// names one joins nothing and is not kept, and a remembered one (in
// "standalone-midi.json" or in the state the program keeps) is left out of
// the restore with a log line and forgotten. Joined, the link would send the
// unit's messages into the program's own input, or hear its own output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppHost.h"
#include "core/base/JsonIo.h"
#include "editor/bridge/Base64.h"
#include "patch/StateChunk.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/LogCapture.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

const Lines kOwnInputs = {"Tarnwick MIDI out:out", "Tarnwick link out-01:out", "Tarnwick MIDI out:out 130:0"};
const Lines kOwnOutputs = {"Tarnwick MIDI in:in", "Tarnwick MIDI in-02:in", "Tarnwick link in:in"};

std::string Tagged(int tag, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  return json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", editor::Base64Encode(bytes, payload.size())}}
      .dump();
}

// A chunk text: its signed 32-bit length, then its bytes.
void AppendText(std::vector<uint8_t>& chunk, const std::string& text) {
  const auto length = static_cast<uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<uint8_t>(length >> shift));
  chunk.insert(chunk.end(), text.begin(), text.end());
}

// The standalone over fake MIDI ports that list the program's own ends too,
// with the editor open over a fake page.
struct Standalone {
  explicit Standalone(const fs::path& root) : folders(root) {
    midi.inputs = {"TX81Z MIDI 1"};
    midi.inputs.insert(midi.inputs.end(), kOwnInputs.begin(), kOwnInputs.end());
    midi.outputs = {"TX81Z MIDI 1"};
    midi.outputs.insert(midi.outputs.end(), kOwnOutputs.begin(), kOwnOutputs.end());
    AppOptions options;
    options.userFolders = &folders;
    options.midiSystem = &midi;
    host = std::make_unique<AppHost>(options);
    editor::EditorSession session;
    session.view = &view;
    host->Plug().OpenEditor(std::move(session));
    view.FinishLoading();
  }
  ~Standalone() { host->Plug().CloseEditor(); }

  Tarnwick& Plug() { return host->Plug(); }
  std::vector<json> PortLists() { return test::TaggedDocumentsSince(view.scripts, seen, 208); }
  json Remembered() const {
    json document;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(folders.AppDataFolder() / "standalone-midi.json", document, error)) << error;
    return document;
  }

  platform::FakeUserFolders folders;
  platform::FakeMidiSystem midi;
  platform::FakeWebView view;
  std::unique_ptr<AppHost> host;
  std::size_t seen = 0;
};

TEST(AppHostLinkPorts, TheLinksMenusNeverOfferOrJoinTheProgramsOwnPorts) {
  const fs::path root = fs::temp_directory_path() / ("tarnwick-link-own-" + std::to_string(::getpid()));
  fs::remove_all(root);
  Standalone app(root);
  app.PortLists();
  app.view.PostFromPage(Tagged(210, ""));
  const std::vector<json> lists = app.PortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["inputs"], json::array({"TX81Z MIDI 1"}));
  EXPECT_EQ(lists[0]["outputs"], json::array({"TX81Z MIDI 1"}));

  struct Case {
    const char* direction;
    std::string name;
  };
  std::vector<Case> cases;
  for (const std::string& name : kOwnInputs) cases.push_back({"in", name});
  for (const std::string& name : kOwnOutputs) cases.push_back({"out", name});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool input = std::string(c.direction) == "in";
    // A port of the unit's open first: the choice replaces it, as any choice does.
    app.view.PostFromPage(Tagged(209, json{{"direction", c.direction}, {"name", "TX81Z MIDI 1"}}.dump()));
    ASSERT_TRUE(input ? app.Plug().MidiPorts().IsInOpen() : app.Plug().MidiPorts().IsOutOpen());
    app.PortLists();
    const test::LogCapture log;
    app.view.PostFromPage(Tagged(209, json{{"direction", c.direction}, {"name", c.name}}.dump()));
    EXPECT_FALSE(input ? app.Plug().MidiPorts().IsInOpen() : app.Plug().MidiPorts().IsOutOpen());
    const std::vector<json> after = app.PortLists();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["openFailed"], (json{{"direction", c.direction}, {"name", c.name}}));
    EXPECT_EQ(after[0][input ? "selectedIn" : "selectedOut"], "");
    EXPECT_EQ(log.Lines("MidiPortSelect"),
              (Lines{"MidiPortSelect[" + std::string(c.direction) + "]: '" + c.name +
                         "' is one of this program's own ports: left out",
                     "MidiPortSelect[" + std::string(c.direction) + "]: '" + c.name + "' -> open=0"}));
    EXPECT_EQ(app.Remembered()[c.direction], "") << "kept for the next start";
  }
  fs::remove_all(root);
}

// What a start restores: the link's ports as "standalone-midi.json" names
// them (read as the plug-in object is made), or as the state the program
// keeps (the host state chunk) does.
TEST(AppHostLinkPorts, ARememberedOwnPortIsLeftOutWithALogLine) {
  const fs::path root = fs::temp_directory_path() / ("tarnwick-link-own-restore-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    bool inFile;  // else in the state
  };
  const Case cases[] = {{"in standalone-midi.json", true}, {"in the state", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    const test::LogCapture log;
    if (c.inFile) {
      const platform::FakeUserFolders folders(root);
      fs::create_directories(folders.AppDataFolder());
      std::ofstream(folders.AppDataFolder() / "standalone-midi.json")
          << json{{"in", "Tarnwick MIDI out:out"}, {"out", "Tarnwick MIDI in-02:in"}}.dump();
    }
    auto app = std::make_unique<Standalone>(root);
    if (!c.inFile) {
      // A state of the layout that ends after the link's ports.
      std::vector<uint8_t> chunk;
      ASSERT_TRUE(app->Plug().SerializeState(chunk));
      chunk.resize(kStateChunkParamCount * kStateChunkDoubleBytes);
      AppendText(chunk, "");
      AppendText(chunk, "Tarnwick MIDI out:out");
      AppendText(chunk, "Tarnwick MIDI in-02:in");
      ASSERT_EQ(app->Plug().UnserializeState(chunk, 0), static_cast<int>(chunk.size()));
    }
    app->Plug().OnIdle();
    EXPECT_FALSE(app->Plug().MidiPorts().IsInOpen());
    EXPECT_FALSE(app->Plug().MidiPorts().IsOutOpen());
    EXPECT_EQ(log.Lines("MidiPortRestore"),
              (Lines{"MidiPortRestore: 'Tarnwick MIDI out:out' is one of this program's own ports: left out",
                     "MidiPortRestore: 'Tarnwick MIDI in-02:in' is one of this program's own ports: left out",
                     "MidiPortRestore: in='' -> open=0, out='' -> open=0"}));
    EXPECT_EQ(app->Remembered(), (json{{"in", ""}, {"out", ""}}));
    std::vector<uint8_t> state;
    ASSERT_TRUE(app->Plug().SerializeState(state));
    EXPECT_EQ(std::string(state.begin(), state.end()).find("Tarnwick MIDI"), std::string::npos)
        << "kept in the state";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarn::app
