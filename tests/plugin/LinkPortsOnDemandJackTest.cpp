// The hardware link's ports in plug-in objects made as a host makes them,
// over the machine's MIDI system: nothing connects to the MIDI system until
// a port is chosen or a remembered one is restored, and without a JACK
// server a restore writes nothing on the terminal that a host shares with
// its plug-ins (the MIDI stack's complaints go to the log).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin/Tarnwick.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StderrCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A plug-in object over the machine's MIDI system; a standalone one with
// the link's input remembered as "keys:out".
std::unique_ptr<Tarnwick> MakeLinkedPlug(bool rememberedPorts) {
  static const test::FakeUserFolders remembering(fs::temp_directory_path() /
                                                 ("tarnwick-link-on-demand-" + std::to_string(::getpid())));
  InstanceInfo info = test::TestInstanceInfo();
  if (rememberedPorts) {
    fs::create_directories(remembering.AppDataFolder());
    std::ofstream(remembering.AppDataFolder() / "standalone-midi.json") << R"({"in":"keys:out","out":""})";
    info.userFolders = &remembering;
    info.standalone = true;
  }
  return MakePlug(info);
}

bool ClientExists(const char* name) {
  jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
  if (probe == nullptr) return false;
  char* uuid = jack_get_uuid_for_client_name(probe, name);
  const bool exists = uuid != nullptr;
  if (uuid != nullptr) jack_free(uuid);
  jack_client_close(probe);
  return exists;
}

TEST(LinkPortsOnDemandJack, NoClientUntilAPortIsRestored) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  ASSERT_TRUE(keys.Ok());
  {
    // Made, given a state (as a host restores a session) and idle.
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug(false);
    std::vector<uint8_t> state;
    ASSERT_TRUE(plug->SerializeState(state));
    EXPECT_EQ(plug->UnserializeState(state, 0), static_cast<int>(state.size()));
    for (int tick = 0; tick < 3; ++tick) plug->OnIdle();
    for (const char* client : {kLinkInClient, kLinkOutClient, "Tarnwick watch"}) {
      EXPECT_FALSE(ClientExists(client)) << client;
    }
  }
  std::unique_ptr<Tarnwick> plug = MakeLinkedPlug(true);
  EXPECT_FALSE(ClientExists(kLinkInClient)) << "made with the plug-in object";
  plug->OnIdle();
  EXPECT_TRUE(plug->MidiPorts().IsInOpen());
  EXPECT_TRUE(ClientExists(kLinkInClient));
  EXPECT_FALSE(ClientExists(kLinkOutClient)) << "no output was remembered";
}

TEST(LinkPortsOnDemandJack, WithoutAServerARestoreWritesNothingOnTheTerminal) {
  ::setenv("JACK_DEFAULT_SERVER", "tarn-no-such-server", 1);
  const test::LogCapture log;
  test::StderrCapture terminal;
  {
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug(true);
    plug->OnIdle();
    EXPECT_FALSE(plug->MidiPorts().IsInOpen());
  }
  EXPECT_EQ(terminal.Release(), "");
  ::unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(log.Lines("MidiPortRestore"), std::vector<std::string>{"MidiPortRestore: in='keys:out' -> open=0, out='' -> open=0"});
}

}  // namespace
}  // namespace tarn
