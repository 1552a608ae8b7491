// MIDI learn end to end in the standalone's host, on a private JACK dummy
// server with the real MIDI and audio devices: the editor page (a fake web
// view speaking the page's messages) selects master volume, a controller
// moved on a JACK MIDI port is captured and assigned, then drives the
// parameter from the audio thread; the map is saved through the editor's
// file dialog and a new host loads it, after which the same controller
// drives the parameter there too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppHost.h"
#include "app/AudioDevices.h"
#include "core/plugin/ParameterTable.h"
#include "editor/bridge/Base64.h"
#include "platform/fakes/FakeFileDialogs.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

int JackDriverType() {
  const std::vector<std::string> names = AudioDevices::DriverNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Jack") return static_cast<int>(i);
  }
  return -1;
}

// The standalone's host with its audio and MIDI on the JACK server and the
// editor open over a fake web view with its own file dialogs.
class Standalone {
 public:
  explicit Standalone(const platform::FakeUserFolders& folders) {
    AppOptions options;
    options.userFolders = &folders;
    host = std::make_unique<AppHost>(options);
    host->Init();
    audioRuns = host->ApplyAudioSettings();
    editor::EditorSession session;
    session.view = &view;
    session.dialogs = &dialogs;
    host->Plug().OpenEditor(std::move(session));
    view.FinishLoading();
  }
  ~Standalone() { host->Plug().CloseEditor(); }

  // A request of the page's MIDI learn panel.
  void PageSays(const json& request) {
    const std::string payload = request.dump();
    view.PostFromPage(json{{"msg", "SAMFUI"},
                           {"msgTag", 218},
                           {"ctrlTag", -1},
                           {"data", editor::Base64Encode(reinterpret_cast<const uint8_t*>(payload.data()), payload.size())}}
                          .dump());
  }
  // The documents of a tag the page received since the last call.
  std::vector<json> Received(int tag) { return test::TaggedDocumentsSince(view.scripts, mSeen[tag], tag); }

  double MasterVolume() { return host->Plug().Params().At(param::kMasterVolume).Normalized(); }

  // Sends the control change until the condition holds, ticking the idle
  // handler as the program's timer does. A new JACK connection carries MIDI
  // only from the server's next graph change on, which a loaded machine
  // delays: the message goes again while nothing has arrived.
  template <typename Condition>
  bool SendUntil(test::JackKeyboard& controller, unsigned char cc, unsigned char value, Condition condition) {
    const std::vector<unsigned char> message = {0xB0, cc, value};
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < giveUp) {
      controller.Send(message);
      for (int tick = 0; tick < 25; ++tick) {
        std::this_thread::sleep_for(20ms);
        host->OnIdle();
        if (condition()) return true;
      }
    }
    return false;
  }

  std::unique_ptr<AppHost> host;
  platform::FakeWebView view;
  platform::FakeFileDialogs dialogs;
  bool audioRuns = false;

 private:
  std::map<int, std::size_t> mSeen;
};

TEST(MidiLearnJack, AControllerOnAJackPortIsLearnedDrivesItsParameterAndComesBackWithTheMap) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ASSERT_GE(JackDriverType(), 0);
  const fs::path root = fs::temp_directory_path() / ("tarnwick-learn-jack-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const platform::FakeUserFolders folders(root);
  fs::create_directories(folders.localData);
  fs::create_directories(folders.appData);
  fs::create_directories(root / "maps");
  std::ofstream(folders.localData / kSettingsFileName)
      << "[audio]\ndriver=" << JackDriverType() << "\nsr=48000\nbuffer=256\n[midi]\nindev=controller:out\noutdev=off\n";
  std::ofstream(folders.appData / "preferences.json") << R"({"knobMode":"jump"})";

  // The player's controller: a JACK MIDI port of this process.
  test::JackKeyboard controller("controller");
  ASSERT_TRUE(controller.Ok());
  const fs::path mapFile = root / "maps" / "jack.twm";
  {
    Standalone first(folders);
    ASSERT_TRUE(first.audioRuns) << first.host->AudioProblem();
    ASSERT_EQ(first.host->Midi().OpenInputNames(), std::vector<std::string>{"controller:out"});

    first.PageSays({{"op", "setActive"}, {"active", true}});
    first.PageSays({{"op", "selectTarget"}, {"paramIdx", param::kMasterVolume}});
    ASSERT_EQ(first.Received(219).back(), json::parse(R"({"active":true,"selectedParamIdx":104,"assignments":{}})"));

    // Turning the knob while learning assigns it and moves nothing.
    const double before = first.MasterVolume();
    std::vector<json> states;
    ASSERT_TRUE(first.SendUntil(controller, 7, 0, [&] {
      for (json& state : first.Received(219)) states.push_back(std::move(state));
      return !states.empty();
    })) << "the controller was never captured";
    EXPECT_EQ(states.back(), json::parse(R"({"active":true,"selectedParamIdx":null,"assignments":{"104":7}})"));
    EXPECT_EQ(first.MasterVolume(), before);

    // Learning off, the knob drives the parameter.
    first.PageSays({{"op", "setActive"}, {"active", false}});
    ASSERT_TRUE(first.SendUntil(controller, 7, 0, [&] { return first.MasterVolume() == 0.0; }));
    ASSERT_TRUE(first.SendUntil(controller, 7, 127, [&] { return first.MasterVolume() == 1.0; }));

    first.dialogs.answers.push_back(root / "maps" / "jack");
    first.PageSays({{"op", "save"}});
    const json saved = {{"op", "save"}, {"status", "ok"}, {"filePath", mapFile.string()}};
    EXPECT_EQ(first.Received(220), std::vector<json>{saved});
    ASSERT_EQ(first.dialogs.shown.size(), 1u);
    EXPECT_EQ(first.dialogs.shown[0].request.defaultExtension, "twm");
  }

  // A new host starts without the assignment and takes it from the file.
  Standalone second(folders);
  ASSERT_TRUE(second.audioRuns) << second.host->AudioProblem();
  second.Received(219);
  second.dialogs.answers.push_back(mapFile);
  second.PageSays({{"op", "load"}});
  EXPECT_EQ(second.Received(219).back()["assignments"], json::parse(R"({"104":7})"));
  const json loaded = {{"op", "load"}, {"status", "ok"}, {"filePath", mapFile.string()}};
  EXPECT_EQ(second.Received(220), std::vector<json>{loaded});
  ASSERT_TRUE(second.SendUntil(controller, 7, 0, [&] { return second.MasterVolume() == 0.0; }))
      << "the loaded map does not drive the parameter";
  ASSERT_TRUE(second.SendUntil(controller, 7, 127, [&] { return second.MasterVolume() == 1.0; }));
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarn::app
