// The hardware link's ports in plug-in objects made as a host makes them,
// over the machine's MIDI system: nothing connects to the MIDI system until
// a port is chosen or a remembered one is restored, and without a JACK
// server a restore writes nothing on the terminal that a host shares with
// its plug-ins (the MIDI stack's complaints go to the log).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/Tarnwick.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiPorts.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackWire.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingMidiSystem.h"
#include "tests/support/SimulatedTx81zOnJack.h"
#include "tests/support/StderrCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A plug-in object over the machine's MIDI system; given the names of the
// link's ports, a standalone one that remembers them.
std::unique_ptr<Tarnwick> MakeLinkedPlug(const std::string& in = "", const std::string& out = "",
                                         platform::MidiSystem* midi = nullptr) {
  static const test::FakeUserFolders remembering(fs::temp_directory_path() /
                                                 ("tarnwick-link-on-demand-" + std::to_string(::getpid())));
  InstanceInfo info = test::TestInstanceInfo();
  info.midiSystem = midi;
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

// The channel a probe request asks (a SYS setup request: F0 43 2n 7E
// "LM  8976S0" F7), or -1 for any other message.
int ProbedChannel(const std::vector<uint8_t>& message) {
  static const std::string kRequest = "\xF0\x43\x20\x7E" "LM  8976S0" "\xF7";
  if (message.size() != kRequest.size() || (message[2] & 0xF0) != 0x20) return -1;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (i != 2 && message[i] != static_cast<uint8_t>(kRequest[i])) return -1;
  }
  return message[2] & 0x0F;
}

// A state restored while the MIDI interface's program starts: the link's
// ports open on the interface's ports before its program is active, and JACK
// joins neither until it is; meanwhile the probe asks into ports that carry
// nothing, one channel after the other. Once the ports are joined it starts
// its round again from the link's basic channel, so that the unit's channel
// (the basic one, or two channels after it) is asked again at its place in
// the new round: fewer requests after its first ask than a round has, where
// the old round would only have come back to it after all sixteen. The
// requests are counted as the link hands them to its port, so a request or
// an answer that a loaded server lost on the wire decides nothing. The
// unit's answers are watched on the wire (a loaded server drops the MIDI of
// a period whose reader is late): once one reached the link's input whole,
// the link must have found the unit; until then the probe may take further
// rounds (a first answer lost, as the unit loses it here, costs one). The
// time from the program becoming active to the unit found is printed beside
// its aim (a machine's load decides it as much as the link).
TEST(LinkPortsOnDemandJack, TheProbeStartsItsRoundAgainOnceTheInterfacesProgramIsActive) {
  using Clock = std::chrono::steady_clock;
  using Pieces = std::vector<std::vector<uint8_t>>;
  constexpr auto kRequestEvery = std::chrono::milliseconds(1500);
  constexpr int kChannels = 16;
  // Rounds a wire that keeps losing the unit's answers may cost.
  constexpr int kLossyRounds = 4;
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  struct Case {
    int after;  // the unit's channel after the link's basic channel
    bool firstAnswerLost;
  };
  for (const Case& c : {Case{0, false}, Case{2, false}, Case{0, true}}) {
    const int after = c.after;
    SCOPED_TRACE(testing::Message() << "the unit " << after << " channels after the link's basic channel"
                                    << (c.firstAnswerLost ? ", its first answer lost" : ""));
    const std::string client = "Bridge" + std::to_string(after) + (c.firstAnswerLost ? "Lossy" : "");
    // Before either end's client opens.
    const test::JackWire answerWire(test::SimulatedTx81zActivatedLater::SpeakingPort(client), kLinkInClient);
    test::SimulatedTx81zActivatedLater unit(client);
    ASSERT_TRUE(unit.Ok());
    int answers = 0;
    unit.Unit().wireFault = [&](const std::vector<uint8_t>&, test::SimulatedTx81z::Leg leg) {
      test::SimulatedTx81z::WireFault fault;
      if (leg == test::SimulatedTx81z::Leg::kAnswer && answers++ == 0 && c.firstAnswerLost) fault.copies = 0;
      return fault;
    };
    test::RecordingMidiSystem midi(platform::SystemMidi());
    std::unique_ptr<Tarnwick> plug = MakeLinkedPlug(test::SimulatedTx81zActivatedLater::SpeakingPort(client),
                                                    test::SimulatedTx81zActivatedLater::HearingPort(client), &midi);
    const int channel = plug->Link().LinkBasicChannel() + after;
    unit.Unit().basicChannel = channel;
    // What the unit said, an answer a step, each in the pieces its port took.
    std::vector<Pieces> said;
    const auto tick = [&] {
      plug->OnIdle();
      Pieces pieces = unit.Step(NowMs());
      if (!pieces.empty()) said.push_back(std::move(pieces));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Where the requests to the unit's channel stand among all the probe's
    // requests (0 for the first request).
    const auto asksOfTheUnit = [&] {
      std::vector<int> places;
      int requests = 0;
      for (const std::vector<uint8_t>& message : midi.Sent()) {
        const int asked = ProbedChannel(message);
        if (asked < 0) continue;
        if (asked == channel) places.push_back(requests);
        ++requests;
      }
      return places;
    };
    const auto restored = Clock::now();
    tick();
    ASSERT_TRUE(plug->MidiPorts().IsInOpen());
    ASSERT_TRUE(plug->MidiPorts().IsOutOpen());
    // The probe has asked the unit's channel, into ports that carry nothing.
    while (asksOfTheUnit().empty() && Clock::now() < restored + kRequestEvery * kChannels + test::kGiveUp) tick();
    ASSERT_EQ(asksOfTheUnit().size(), 1u);
    ASSERT_LT(plug->Link().LearnedChannel(), 0);

    ASSERT_TRUE(unit.Activate());
    const auto active = Clock::now();
    const std::size_t answerMark = answerWire.Mark();
    said.clear();
    // Whether one of the answers since then was read by the link's input
    // whole, once: it must have come. The periods of those read, for a
    // failure's message.
    std::string answersRead;
    const auto anAnswerCameWhole = [&] {
      std::vector<test::JackWire::Bytes> pieces;
      answersRead.clear();
      for (const Pieces& answer : said) {
        for (const std::vector<uint8_t>& piece : answer) pieces.emplace_back(piece.begin(), piece.end());
        const std::optional<std::vector<uint64_t>> periods = answerWire.PeriodsOf(pieces, answerMark);
        if (!periods) return false;  // not written yet
        const std::vector<uint64_t> its(periods->end() - static_cast<std::ptrdiff_t>(answer.size()), periods->end());
        answersRead += (answersRead.empty() ? "" : " / ") + answerWire.Describe(its);
        if (answerWire.ReadWholeOnce(its)) return true;
      }
      return false;
    };
    while (asksOfTheUnit().size() < 2 && Clock::now() < active + kRequestEvery * kChannels + test::kGiveUp) tick();
    const std::vector<int> asks = asksOfTheUnit();
    ASSERT_GE(asks.size(), 2u) << "the probe never asked the unit's channel again";
    EXPECT_LT(asks[1] - asks[0], kChannels) << "asked again only when the round had come back to its channel";
    // Found once an answer came whole, within the rounds a lossy wire may
    // cost.
    const auto askedAgain = Clock::now();
    std::optional<Clock::time_point> cameWhole;
    while (plug->Link().LearnedChannel() < 0 && Clock::now() < askedAgain + kRequestEvery * kChannels * kLossyRounds &&
           (!cameWhole || Clock::now() < *cameWhole + test::kGiveUp)) {
      tick();
      if (!cameWhole && anAnswerCameWhole()) cameWhole = Clock::now();
    }
    EXPECT_EQ(plug->Link().LearnedChannel(), channel)
        << (cameWhole ? "the unit was not found, though its answer reached the link's input whole"
                      : "in " + std::to_string(kLossyRounds) + " rounds none of the unit's " +
                            std::to_string(said.size()) + " answers reached the link's input whole")
        << " (" << answersRead << ")";
    std::printf("[ figures  ] channel %d%s: the probe found the unit %.2f s after its interface's program became "
                "active (aim: within 3 s on the basic channel, %.1f s more per channel after it%s)\n",
                channel + 1, c.firstAnswerLost ? ", its first answer lost" : "",
                std::chrono::duration<double>(Clock::now() - active).count(),
                std::chrono::duration<double>(kRequestEvery).count(), c.firstAnswerLost ? ", a round more" : "");
  }
}

}  // namespace
}  // namespace tarn
