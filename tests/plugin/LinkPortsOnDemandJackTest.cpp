// The hardware link's ports in plug-in objects made as a host makes them,
// over the machine's MIDI system: nothing connects to the MIDI system until
// a port is chosen or a remembered one is restored, and without a JACK
// server a restore writes nothing on the terminal that a host shares with
// its plug-ins (the MIDI stack's complaints go to the log).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/Tarnwick.h"
#include "platform/JackServerWatch.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedTx81zOnJack.h"
#include "tests/support/StderrCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A plug-in object over the machine's MIDI system; given the names of the
// link's ports, a standalone one that remembers them.
std::unique_ptr<Tarnwick> MakeLinkedPlug(const std::string& in = "", const std::string& out = "") {
  static const test::FakeUserFolders remembering(fs::temp_directory_path() /
                                                 ("tarnwick-link-on-demand-" + std::to_string(::getpid())));
  InstanceInfo info = test::TestInstanceInfo();
  if (!in.empty() || !out.empty()) {
    fs::create_directories(remembering.AppDataFolder());
    std::ofstream(remembering.AppDataFolder() / "standalone-midi.json")
        << nlohmann::json{{"in", in}, {"out", out}}.dump();
    info.userFolders = &remembering;
    info.standalone = true;
  }
  return MakePlug(info);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The probe closes as the program closes its clients, but keeps no server
// watch connected as a test's own client would: the watch is one of the
// clients looked for.
bool ClientExists(const char* name) {
  jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
  if (probe == nullptr) return false;
  char* uuid = jack_get_uuid_for_client_name(probe, name);
  const bool exists = uuid != nullptr;
  if (uuid != nullptr) jack_free(uuid);
  platform::JackServerWatch::Instance().CloseOwnClient(probe, false);
  return exists;
}

TEST(LinkPortsOnDemandJack, NoClientUntilAPortIsRestored) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  ASSERT_TRUE(keys.Ok());
  {
    // Made, given a state (as a host restores a session) and idle.
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug();
    std::vector<uint8_t> state;
    ASSERT_TRUE(plug->SerializeState(state));
    EXPECT_EQ(plug->UnserializeState(state, 0), static_cast<int>(state.size()));
    for (int tick = 0; tick < 3; ++tick) plug->OnIdle();
    for (const char* client : {kLinkInClient, kLinkOutClient, "Tarnwick watch"}) {
      EXPECT_FALSE(ClientExists(client)) << client;
    }
  }
  std::unique_ptr<Tarnwick> plug = MakeLinkedPlug("keys:out");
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
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug("keys:out");
    plug->OnIdle();
    EXPECT_FALSE(plug->MidiPorts().IsInOpen());
  }
  EXPECT_EQ(terminal.Release(), "");
  ::unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(log.Lines("MidiPortRestore"), std::vector<std::string>{"MidiPortRestore: in='keys:out' -> open=0, out='' -> open=0"});
}

// A state restored while the MIDI interface's program starts: the link's
// ports open on the interface's ports before its program is active (JACK
// joins neither until it is), and the probe finds the unit behind them in
// its first round over the channels, once the program is active. The unit
// answers on every channel, so the first request after the ports are
// joined finds it, unless the loaded server loses its answer (the time it
// took is printed; a machine's load decides it, so it is not asserted).
TEST(LinkPortsOnDemandJack, TheProbeFindsTheUnitSoonAfterItsInterfacesProgramBecomesActive) {
  using Clock = std::chrono::steady_clock;
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const test::LogCapture log;
  test::SimulatedTx81zActivatedLater unit("Bridge");
  ASSERT_TRUE(unit.Ok());
  unit.Unit().basicChannel = 16;
  std::unique_ptr<Tarnwick> plug =
      MakeLinkedPlug(test::SimulatedTx81zActivatedLater::SpeakingPort("Bridge"),
                     test::SimulatedTx81zActivatedLater::HearingPort("Bridge"));
  const auto tick = [&] {
    plug->OnIdle();
    unit.Step(NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  tick();
  ASSERT_TRUE(plug->MidiPorts().IsInOpen());
  ASSERT_TRUE(plug->MidiPorts().IsOutOpen());
  // The probe asks into ports that carry nothing for a while.
  for (const auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) tick();
  ASSERT_LT(plug->Link().LearnedChannel(), 0);

  ASSERT_TRUE(unit.Activate());
  const auto active = Clock::now();
  const auto secondRound = [&] { return !log.Lines("HardwareLink: no SYS setup came back on any channel").empty(); };
  while (plug->Link().LearnedChannel() < 0 && !secondRound() && Clock::now() < active + std::chrono::seconds(60)) {
    tick();
  }
  const double after = std::chrono::duration<double>(Clock::now() - active).count();
  std::printf("the probe found the unit %.2f s after its interface's program became active\n", after);
  ASSERT_GE(plug->Link().LearnedChannel(), 0) << "the probe's first round did not find the unit";
}

}  // namespace
}  // namespace tarn
