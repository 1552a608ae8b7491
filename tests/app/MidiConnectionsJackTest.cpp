// The standalone's MIDI ports over the real RtMidi and JACK client on a
// private JACK dummy server, the idle ticking as the program's timer does
// (a look every 20 ms, the device check every second):
// - the output's destination restarts under the same names: the messages
//   after it is back reach it, whatever the gap;
// - a keyboard's connection removed with a patchbay (jack_disconnect) while
//   both ports stay: what the keyboard held is released and the connection
//   stays removed, until the keyboard's port comes back anew or the input is
//   chosen again;
// - the program's own output, listed by the server among the ports that
//   send, is never one of its inputs, whatever the settings name;
// - an output chosen before its destination runs is joined once it does;
// - a keyboard's program that ends is said to have gone away, never to have
//   been disconnected by another program (its connection goes a moment
//   before its port).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiDevices.h"
#include "platform/JackServerWatch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IdleTicks.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/JackWire.h"
#include "tests/support/LogCapture.h"

extern char** environ;

namespace tarn::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Message = std::vector<uint8_t>;


double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The standalone's MIDI devices with the idle that drives them.
struct Standalone {
  explicit Standalone(const std::string& inputs, const std::string& output) {
    settings.midiInDevices = inputs;
    settings.midiOutDevice = output;
  }
  ~Standalone() { intake.BeginShutdown(); }

  bool Open() {
    if (!devices.Init(false)) return false;
    devices.Probe();
    devices.Select(MidiDevices::Direction::kInput, settings.midiInDevices);
    return devices.Select(MidiDevices::Direction::kOutput, settings.midiOutDevice);
  }

  // One idle tick: the looks, and the device check once a second.
  void Tick() {
    std::this_thread::sleep_for(20ms);
    devices.HearPortChanges();
    if (Clock::now() >= nextCheck) {
      devices.Reconnect();
      nextCheck = Clock::now() + 1s;
    }
    for (MidiMessage message; intake.PopShort(message);) {
      heard.push_back({message.status, message.data1, message.data2});
    }
  }
  template <typename Condition>
  bool TickUntil(Condition condition) {
    return test::TickUntil([this] { Tick(); }, condition);
  }
  void TickFor(Clock::duration duration) { test::TickFor([this] { Tick(); }, duration); }
  bool Heard(const Message& message) const { return std::find(heard.begin(), heard.end(), message) != heard.end(); }

  MidiIntake intake;
  HostSettings settings;
  MidiDevices devices{platform::SystemMidi(), intake, settings, [] {}};
  std::vector<Message> heard;  // what reached the instrument, in order
  Clock::time_point nextCheck = Clock::now() + 1s;
};

// Whether the messages the instrument got leave anything down: a key struck
// and not ended as often, or a sustain pedal.
bool HoldsAnything(const std::vector<Message>& heard) {
  int strikes[16][128] = {};
  bool pedal[16] = {};
  for (const Message& m : heard) {
    const int channel = m[0] & 0x0F;
    const int kind = m[0] & 0xF0;
    if (kind == 0x90 && m[2] > 0) ++strikes[channel][m[1]];
    if ((kind == 0x80 || (kind == 0x90 && m[2] == 0)) && strikes[channel][m[1]] > 0) --strikes[channel][m[1]];
    if (kind == 0xB0 && m[1] == 64) pedal[channel] = m[2] >= 64;
  }
  for (int channel = 0; channel < 16; ++channel) {
    if (pedal[channel]) return true;
    for (int note = 0; note < 128; ++note) {
      if (strikes[channel][note] > 0) return true;
    }
  }
  return false;
}

// A JACK tool as a user runs it (jack_connect, jack_disconnect); its exit code.
int RunJackTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MidiConnectionsJack, TheMessagesAfterTheOutputsDestinationRestartedReachIt) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const auto startSynth = [] {
    auto synth = std::make_unique<test::JackKeyboardActivatedLater>("synth", "out", "in");
    EXPECT_TRUE(synth->ReceivingOk() && synth->Activate());
    return synth;
  };
  auto synth = startSynth();
  Standalone app("off", "synth:in");
  ASSERT_TRUE(app.Open());
  // A new note at every tick until one arrives: how long that took, and
  // which of the notes sent arrived first (1: the first).
  uint8_t note = 0;
  double took = 0;
  int first = 0;
  const auto playUntilReceived = [&] {
    const auto from = Clock::now();
    const uint8_t firstNote = note;
    std::vector<unsigned char> received;
    const bool arrived = app.TickUntil([&] {
      const uint8_t message[] = {0x90, note, 100};
      note = static_cast<uint8_t>((note + 1) % 128);
      app.devices.Send(message, sizeof message);
      received = synth->Received();
      return !received.empty();
    });
    took = Seconds(Clock::now() - from);
    first = arrived ? (received[1] + 128 - firstNote) % 128 + 1 : 0;
    return arrived;
  };
  ASSERT_TRUE(playUntilReceived()) << "the output never reached its destination";

  for (const double gap : {0.0, 0.2, 1.0}) {
    SCOPED_TRACE("back after " + std::to_string(gap) + " s");
    synth.reset();
    app.TickFor(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap)));
    synth = startSynth();
    EXPECT_TRUE(playUntilReceived()) << "nothing reached the destination that came back";
    EXPECT_EQ(app.devices.OpenOutputName(), "synth:in");
    std::printf("[ figures  ] destination back after a gap of %.1f s: note %d of those sent after it was active "
                "arrived first, %.3f s after (aim: the next message)\n", gap, first, took);
  }
  EXPECT_EQ(app.settings.midiOutDevice, "synth:in");
}

// The program's output as the server lists it ("Tarnwick MIDI out:out", and
// the hardware link's) named among the inputs, as a settings file written by
// an earlier version may hold it: only the keyboard is opened, and an
// instrument that plays what it hears (a MIDI thru) sends each key once.
// Both connections of the way (the keyboard to the program's input, the
// program's output to the synthesizer) are watched at both ends: a loaded
// server may lose or double what a late reader reads (and RtMidi's input,
// reading late, may bring a message again in place of the next: a release
// struck with the last key came as that key once more), and only that
// excuses a message that did not come once.
TEST(MidiConnectionsJack, TheProgramsOwnOutputIsNeverOneOfItsInputs) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const test::JackWire keysToProgram("keys:out", kMidiInClientName);
  const test::JackWire programToSynth(std::string(kMidiOutClientName) + ":out", "synth");
  test::JackKeyboardActivatedLater synth("synth", "", "in");
  test::JackKeyboardActivatedLater keys("keys", "out");
  ASSERT_TRUE(synth.ReceivingOk() && synth.Activate() && keys.Ok() && keys.Activate());
  Standalone app("off", "synth:in");
  ASSERT_TRUE(app.Open());
  // The names as the server lists the program's own sending ports.
  std::vector<std::string> own;
  {
    auto listing = platform::SystemMidi().CreateInput("listing", 100);
    for (unsigned i = 0; i < listing->PortCount(); ++i) {
      const std::string name = listing->PortName(i);
      if (name.rfind("Tarnwick", 0) == 0) own.push_back(name);
    }
  }
  ASSERT_NE(std::find(own.begin(), own.end(), std::string(kMidiOutClientName) + ":out"), own.end());
  app.devices.Probe();
  const std::vector<std::string>& listed = app.devices.InputNames();
  for (const std::string& name : own) {
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0) << name << " is offered as an input";
  }
  std::vector<std::string> wanted = own;
  wanted.push_back("keys:out");
  app.settings.midiInDevices = JoinPortNames(wanted);
  app.devices.Select(MidiDevices::Direction::kInput, app.settings.midiInDevices);
  EXPECT_EQ(app.devices.OpenInputNames(), std::vector<std::string>{"keys:out"});
  EXPECT_EQ(app.settings.midiInDevices, "keys:out");

  // What the instrument hears goes out again.
  std::size_t forwarded = 0;
  std::vector<Message> received;
  const auto tick = [&] {
    app.Tick();
    for (; forwarded < app.heard.size(); ++forwarded) app.devices.Send(app.heard[forwarded].data(), 3);
    for (std::vector<unsigned char> m = synth.Received(); !m.empty(); m = synth.Received()) received.push_back(m);
  };
  ASSERT_TRUE(test::TickUntil(tick, [&] {
    keys.Send({0x90, 60, 100});
    return !received.empty();
  })) << "the keyboard never reached the output";

  // The key's release goes all the way and comes last. It goes again only
  // when a reader did not read its period whole and once.
  const Message release{0x80, 60, 0};
  const auto count = [](const std::vector<Message>& messages, std::size_t from, const Message& message) {
    return static_cast<std::size_t>(std::count(messages.begin() + static_cast<std::ptrdiff_t>(from), messages.end(),
                                               message));
  };
  bool through = false;
  for (const auto giveUp = Clock::now() + test::kGiveUp; !through && Clock::now() < giveUp;) {
    const std::size_t keysMark = keysToProgram.Mark();
    const std::size_t outMark = programToSynth.Mark();
    const std::size_t heardBefore = app.heard.size();
    const std::size_t receivedBefore = received.size();
    keys.Send({release.begin(), release.end()});
    // Until the program's input read past the release's period, and a tick
    // took what it heard and sent it on.
    std::optional<std::vector<uint64_t>> keysPeriods;
    ASSERT_TRUE(test::TickUntil(tick, [&] {
      keysPeriods = keysToProgram.PeriodsOf({release}, keysMark);
      return keysPeriods && keysToProgram.ReadPast(keysPeriods->back());
    })) << "the keyboard never wrote the release, or the program's input never read past it";
    tick();
    const std::size_t heard = count(app.heard, heardBefore, release);
    const bool heardWhole = keysToProgram.ReadWholeOnce(*keysPeriods);
    if (heardWhole) {
      ASSERT_EQ(heard, 1u) << "the program's input read the release's period whole, once ("
                           << keysToProgram.Describe(*keysPeriods) << ")";
    }
    // Until the output wrote each release it was given and the synthesizer
    // read past them.
    const std::vector<Message> sent(heard, release);
    std::optional<std::vector<uint64_t>> outPeriods;
    ASSERT_TRUE(test::TickUntil(tick, [&] {
      outPeriods = programToSynth.PeriodsOf(sent, outMark);
      return outPeriods && (outPeriods->empty() || programToSynth.ReadPast(outPeriods->back()));
    })) << "the program's output did not write the " << heard << " release(s) it was given, or the synthesizer "
        << "never read past them";
    tick();
    if (heardWhole && programToSynth.ReadWholeOnce(*outPeriods)) {
      EXPECT_EQ(count(received, receivedBefore, release), 1u)
          << "the synthesizer read the release's period whole, once (" << programToSynth.Describe(*outPeriods) << ")";
      ASSERT_FALSE(received.empty());
      EXPECT_EQ(received.back(), release);
      through = true;
    } else {
      std::printf("[ wire     ] the release goes again: the program heard it %zu time(s) (%s), the synthesizer got "
                  "it %zu time(s) (%s)\n",
                  heard, keysToProgram.Describe(*keysPeriods).c_str(), count(received, receivedBefore, release),
                  programToSynth.Describe(*outPeriods).c_str());
    }
  }
  EXPECT_TRUE(through) << "for " << test::kGiveUp.count() << " s no release was read whole along the way";
  // Each message heard, and each received, no more often than the keyboard,
  // and the program's output, wrote it into periods that a read could see:
  // the instrument never heard its own output.
  for (const Message& message : app.heard) {
    EXPECT_LE(count(app.heard, 0, message), static_cast<std::size_t>(keysToProgram.MostCopies(message)))
        << "the instrument heard its own output";
  }
  for (const Message& message : received) {
    EXPECT_LE(count(received, 0, message), static_cast<std::size_t>(programToSynth.MostCopies(message)));
  }
}

// A synthesizer started after the program (its port registered, then its
// client active a moment later) is joined by the chosen output once it is
// active, however long after the program's start it comes; the choice
// stays meanwhile.
TEST(MidiConnectionsJack, AnOutputChosenBeforeItsDestinationRunsIsJoinedWhenItDoes) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  for (const double after : {0.0, 1.5}) {
    SCOPED_TRACE("started " + std::to_string(after) + " s after the program");
    Standalone app("off", "synth:in");
    ASSERT_TRUE(app.Open());
    EXPECT_EQ(app.devices.WaitingOutputName(), "synth:in");
    app.TickFor(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after)));
    test::JackKeyboardActivatedLater synth("synth", "", "in");
    ASSERT_TRUE(synth.ReceivingOk());
    app.TickFor(200ms);
    ASSERT_TRUE(synth.Activate());
    const auto active = Clock::now();
    uint8_t note = 0;
    const bool arrived = app.TickUntil([&] {
      const uint8_t message[] = {0x90, note, 100};
      note = static_cast<uint8_t>((note + 1) % 128);
      app.devices.Send(message, sizeof message);
      return !synth.Received().empty();
    });
    EXPECT_TRUE(arrived) << "the output never reached the destination that started after it";
    std::printf("[ figures  ] destination started %.1f s after the program: the first message arrived %.3f s after "
                "it was active (aim: the next message)\n", after, Seconds(Clock::now() - active));
    EXPECT_EQ(app.devices.OpenOutputName(), "synth:in");
    EXPECT_EQ(app.settings.midiOutDevice, "synth:in");
  }
}

TEST(MidiConnectionsJack, AKeyboardsConnectionRemovedInAPatchbayStaysRemovedWithNothingHeld) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  struct Case {
    const char* what;
    std::vector<Message> played;
    // After the removal was heard and the device checks passed.
    std::function<void(Standalone&, std::unique_ptr<test::JackKeyboard>&)> then;
    bool playsAgain;
  };
  const auto nothing = [](Standalone&, std::unique_ptr<test::JackKeyboard>&) {};
  const Case cases[] = {
      {"keys held", {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}}, nothing, false},
      {"the sustain pedal down", {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}}, nothing, false},
      {"then its port goes and comes back", {{0x90, 60, 100}},
       [](Standalone& app, std::unique_ptr<test::JackKeyboard>& keys) {
         keys.reset();
         EXPECT_TRUE(app.TickUntil([&] { return app.devices.DisconnectedInputNames().empty(); }));
         keys = std::make_unique<test::JackKeyboard>();
       },
       true},
      {"then chosen again", {{0x90, 60, 100}},
       [](Standalone& app, std::unique_ptr<test::JackKeyboard>&) {
         std::vector<std::string> opened;
         app.devices.SelectInputs({"keys:out"}, opened);
         EXPECT_EQ(opened, std::vector<std::string>{"keys:out"});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto keys = std::make_unique<test::JackKeyboard>();
    ASSERT_TRUE(keys->Ok());
    Standalone app("keys:out", "off");
    app.Open();
    // Played until all of it reached the instrument (the server may lose a
    // message now and then).
    ASSERT_TRUE(app.TickUntil([&] {
      bool all = true;
      for (const Message& message : c.played) {
        if (!app.Heard(message)) {
          keys->Send({message.begin(), message.end()});
          all = false;
        }
      }
      return all;
    })) << "the keyboard was never heard";
    ASSERT_TRUE(HoldsAnything(app.heard));

    const std::string own = "Tarnwick MIDI in:in";
    ASSERT_EQ(RunJackTool({"jack_disconnect", "keys:out", own}), 0);
    const auto removed = Clock::now();
    EXPECT_TRUE(app.TickUntil([&] { return !HoldsAnything(app.heard); })) << "what the keyboard held still sounds";
    const double releasedAfter = Seconds(Clock::now() - removed);
    // Said once the port has stayed a while; then the device check, twice,
    // and it is still removed.
    EXPECT_TRUE(app.TickUntil([&] { return !app.devices.DisconnectedInputNames().empty(); }));
    for (int check = 0; check < 2; ++check) {
      app.devices.Reconnect();
      app.Tick();
    }
    EXPECT_EQ(app.devices.DisconnectedInputNames(), std::vector<std::string>{"keys:out"});
    EXPECT_TRUE(app.devices.OpenInputNames().empty());
    EXPECT_FALSE(platform::JackServerWatch::Instance().AreConnected("keys:out", own))
        << "the connection was made again";
    EXPECT_EQ(app.settings.midiInDevices, "keys:out");
    std::printf("[ figures  ] %s: released %.3f s after the connection was removed (aim: within 1 s)\n", c.what,
                releasedAfter);

    c.then(app, keys);
    const Message probe = {0x90, 72, 100};
    const bool heard = app.TickUntil([&] {
      if (!c.playsAgain) return true;
      keys->Send({probe.begin(), probe.end()});
      return app.Heard(probe);
    });
    EXPECT_TRUE(heard) << "the keyboard is never heard again";
    EXPECT_EQ(app.devices.DisconnectedInputNames().empty(), c.playsAgain);
  }
}

// A keyboard's program that ends closes its JACK client: the server takes
// its connections first and its port a moment later, and the idle's looks
// may fall in between. Five ends: each said once to have gone away, none to
// have been disconnected by another program, and the keyboard plays again
// each time it is back.
TEST(MidiConnectionsJack, AKeyboardWhoseProgramEndsIsSaidToHaveGoneAway) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  constexpr int kEnds = 5;
  Standalone app("keys:out", "off");
  app.Open();
  const test::LogCapture log;
  const auto count = [&log](const std::string& start) { return static_cast<int>(log.Lines(start).size()); };
  for (int end = 0; end < kEnds; ++end) {
    SCOPED_TRACE("end " + std::to_string(end + 1));
    // The keyboard's program, its port "keys:out".
    test::ChildProcess keys({TARN_JACK_KEYBOARD, "keys"});
    ASSERT_TRUE(keys.Running());
    bool ready = false;
    ASSERT_TRUE(app.TickUntil([&] {
      for (const std::string& line : keys.TakeLines()) ready = ready || line == "ready";
      return ready;
    })) << "the keyboard's program never said it was ready";
    const std::string probe = "90 " + std::to_string(60 + end) + " 64";
    const Message heard = {0x90, static_cast<uint8_t>(0x60 + end), 0x64};
    ASSERT_TRUE(app.TickUntil([&] {
      keys.WriteLine(probe);
      return app.Heard(heard);
    })) << "the keyboard was never heard";
    keys.Stop();
    EXPECT_TRUE(app.TickUntil([&] { return count("MIDI input 'keys:out' went away") == end + 1; }));
    // Long enough for a removal by another program to be said.
    app.TickFor(2s);
  }
  EXPECT_EQ(count("MIDI input 'keys:out' went away"), kEnds);
  EXPECT_EQ(count("MIDI input 'keys:out' was disconnected by another program"), 0);
  EXPECT_EQ(app.settings.midiInDevices, "keys:out");
}

}  // namespace
}  // namespace tarn::app
