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
// ports open on the interface's ports before its program is active, and JACK
// joins neither until it is; meanwhile the probe asks into ports that carry
// nothing, one channel after the other. Once the ports are joined it starts
// its round again from the link's basic channel, so that a unit on that
// channel, or two channels after it, is found at its place in the new round:
// before the round that had passed its channel could have come back to it.
// The time from the program becoming active to the unit found is printed (a
// machine's load decides it, so it is not asserted).
TEST(LinkPortsOnDemandJack, TheProbeStartsItsRoundAgainOnceTheInterfacesProgramIsActive) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRequestEvery = std::chrono::milliseconds(1500);
  constexpr int kChannels = 16;
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  for (const int after : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "the unit " << after << " channels after the link's basic channel");
    const std::string client = "Bridge" + std::to_string(after);
    test::SimulatedTx81zActivatedLater unit(client);
    ASSERT_TRUE(unit.Ok());
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug(test::SimulatedTx81zActivatedLater::SpeakingPort(client),
                                                    test::SimulatedTx81zActivatedLater::HearingPort(client));
    const int channel = plug->Link().LinkBasicChannel() + after;
    unit.Unit().basicChannel = channel;
    const auto tick = [&] {
      plug->OnIdle();
      unit.Step(NowMs());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    const auto restored = Clock::now();
    tick();
    ASSERT_TRUE(plug->MidiPorts().IsInOpen());
    ASSERT_TRUE(plug->MidiPorts().IsOutOpen());
    // The probe has asked the unit's channel, into ports that carry nothing.
    while (plug->Link().ProbeRequests() <= after && Clock::now() < restored + std::chrono::seconds(60)) tick();
    ASSERT_GT(plug->Link().ProbeRequests(), after);
    ASSERT_LT(plug->Link().LearnedChannel(), 0);

    ASSERT_TRUE(unit.Activate());
    const auto active = Clock::now();
    // Without a new round, the probe asks the unit's channel again a round
    // after the first time, at the earliest.
    const auto roundBack = restored + kRequestEvery * (kChannels + after);
    while (plug->Link().LearnedChannel() < 0 && Clock::now() < roundBack) tick();
    std::printf("[ figures  ] channel %d: the probe found the unit %.2f s after its interface's program became active "
                "(aim: within 3 s on the basic channel, %.1f s more per channel after it)\n",
                channel + 1, std::chrono::duration<double>(Clock::now() - active).count(),
                std::chrono::duration<double>(kRequestEvery).count());
    EXPECT_EQ(plug->Link().LearnedChannel(), channel) << "found only when the round had come back to its channel";
  }
}

}  // namespace
}  // namespace tarn
