// The machine's MIDI ports through the real RtMidi on a private JACK dummy
// server that stops and comes back, as a user restarts JACK: the ports of
// the new server are listed and open, and no client of the old one is
// touched again.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/JackDummyServer.h"

namespace tarn::platform {
namespace {

std::vector<std::string> Names(MidiPortObject& object) {
  std::vector<std::string> names;
  const unsigned count = object.PortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(object.PortName(i));
  return names;
}

// A keyboard: a JACK MIDI port of this process that the input listens to.
std::unique_ptr<RtMidiOut> Keyboard() {
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keys->openVirtualPort("out");
  return keys;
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
      keys->sendMessage(&note);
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

}  // namespace
}  // namespace tarn::platform
