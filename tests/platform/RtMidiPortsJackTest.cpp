// The machine's MIDI ports through the real RtMidi on a private JACK dummy
// server that stops and comes back, as a user restarts JACK: the ports of
// the new server are listed and open, and no client of the old one is
// touched again; and no object holds a client that the server wakes at
// every period unless one of its ports is open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/ActiveJackClients.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"

namespace tarn::platform {
namespace {

std::vector<std::string> Names(MidiPortObject& object) {
  std::vector<std::string> names;
  const unsigned count = object.PortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(object.PortName(i));
  return names;
}

// A keyboard: a JACK MIDI port of this process that the input listens to.
std::unique_ptr<test::JackKeyboard> Keyboard() { return std::make_unique<test::JackKeyboard>(); }

// A synthesizer: a JACK MIDI port of this process that the output sends to.
std::unique_ptr<test::JackKeyboardActivatedLater> Synthesizer() {
  auto synth = std::make_unique<test::JackKeyboardActivatedLater>("synth", "", "in");
  EXPECT_TRUE(synth->ReceivingOk() && synth->Activate());
  return synth;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(RtMidiPortsJack, AfterTheServerRestartsItsNewPortsAreListedAndOpen) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  std::unique_ptr<MidiInput> input = SystemMidi().CreateInput("Tarnwick test", 100);
  std::atomic<int> notes{0};
  input->SetCallback([&](const uint8_t* bytes, std::size_t size) {
    if (size == 3 && bytes[0] == 0x90) ++notes;
  });
  const std::vector<unsigned char> note = {0x90, 60, 100};

  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    auto keys = Keyboard();
    const std::vector<std::string> names = Names(*input);
    ASSERT_EQ(names, std::vector<std::string>{"keys:out"});
    input->OpenPort(0, "in");
    ASSERT_TRUE(input->IsPortOpen());
    const int before = notes;
    ASSERT_TRUE(WaitFor([&] {
      keys->Send(note);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return notes > before;
    }));
    if (life == 1) break;
    keys.reset();
    ASSERT_TRUE(server.Restart()) << server.Error();
    // The port of the server that went is closed, and nothing of it lists.
    EXPECT_TRUE(WaitFor([&] { return !input->IsPortOpen(); }));
    EXPECT_EQ(Names(*input), std::vector<std::string>{});
  }
  input->CancelCallback();
  input->ClosePort();
}

TEST(RtMidiPortsJack, OnlyAnOpenPortHoldsAClientTheServerWakesAtEveryPeriod) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = Keyboard();
  auto synth = Synthesizer();
  std::unique_ptr<MidiInput> input = SystemMidi().CreateInput("Tarnwick test in", 100);
  std::unique_ptr<MidiOutput> output = SystemMidi().CreateOutput("Tarnwick test out");
  std::atomic<int> notes{0};
  const auto countNotes = [&](const uint8_t* bytes, std::size_t size) {
    if (size == 3 && bytes[0] == 0x90) ++notes;
  };

  // Twice: a port opens again after it closed.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    input->SetCallback(countNotes);
    EXPECT_EQ(Names(*input), std::vector<std::string>{"keys:out"});
    EXPECT_EQ(Names(*output), std::vector<std::string>{"synth:in"});
    EXPECT_EQ(test::ActiveJackClients("Tarnwick"), std::set<std::string>{}) << "listed only";

    input->OpenPort(0, "in");
    output->OpenPort(0, "out");
    EXPECT_EQ(test::ActiveJackClients("Tarnwick"), (std::set<std::string>{"Tarnwick test in", "Tarnwick test out"}));
    const std::vector<unsigned char> note = {0x90, 60, 100};
    const int before = notes;
    EXPECT_TRUE(WaitFor([&] {
      keys->Send(note);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return notes > before;
    }));
    EXPECT_TRUE(WaitFor([&] {
      output->SendMessage(note.data(), note.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return synth->Received() == note;
    }));

    input->CancelCallback();
    input->ClosePort();
    output->ClosePort();
    EXPECT_FALSE(input->IsPortOpen());
    EXPECT_EQ(test::ActiveJackClients("Tarnwick"), std::set<std::string>{}) << "the ports closed";
  }
}

// The driver's thread calls the callback while the UI thread replaces it:
// the new one hears what comes next, and the hand-over is one that
// ThreadSanitizer sees.
TEST(RtMidiPortsJack, ACallbackReplacedWhileThePortIsOpenHearsTheNextNotes) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = Keyboard();
  std::unique_ptr<MidiInput> input = SystemMidi().CreateInput("Tarnwick test", 100);
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  input->SetCallback([&](const uint8_t*, std::size_t) { ++first; });
  ASSERT_EQ(Names(*input), std::vector<std::string>{"keys:out"});
  input->OpenPort(0, "in");
  const std::vector<unsigned char> note = {0x90, 60, 100};
  const auto heard = [&](std::atomic<int>& count) {
    return WaitFor([&] {
      keys->Send(note);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return count >= 3;
    });
  };
  ASSERT_TRUE(heard(first));
  input->SetCallback([&](const uint8_t*, std::size_t) { ++second; });
  EXPECT_TRUE(heard(second));
  input->CancelCallback();
  input->ClosePort();
}

// JACK refuses to connect a port whose program registered it but is not
// active yet: the open input says it is not joined, and joins once the
// program is active.
TEST(RtMidiPortsJack, AnInputOpenedBeforeItsPortsProgramIsActiveJoinsItOnceItIs) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater keys;
  ASSERT_TRUE(keys.Ok());
  std::unique_ptr<MidiInput> input = SystemMidi().CreateInput("Tarnwick test", 100);
  std::atomic<int> notes{0};
  input->SetCallback([&](const uint8_t* bytes, std::size_t size) {
    if (size == 3 && bytes[0] == 0x90) ++notes;
  });
  ASSERT_EQ(Names(*input), std::vector<std::string>{"keys:out"});
  input->OpenPort(0, "in");
  EXPECT_TRUE(input->IsPortOpen());
  EXPECT_FALSE(input->EnsureConnected()) << "JACK joins no port of a program that is not active";

  ASSERT_TRUE(keys.Activate());
  EXPECT_TRUE(input->EnsureConnected());
  EXPECT_TRUE(WaitFor([&] {
    keys.Send({0x90, 69, 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return notes > 0;
  }));
  input->CancelCallback();
  input->ClosePort();
}

}  // namespace
}  // namespace tarn::platform
