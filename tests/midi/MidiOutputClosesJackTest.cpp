// The MIDI output on a private JACK dummy server opened, played through
// and closed again and again while the server runs, as the hardware link's
// MIDI OUT port and the standalone's output are when the user picks another
// port or quits with one open. The output's client is in a period at any
// moment, so what a period reads must stay until the client is closed; a
// ring buffer freed before that is counted every time
// (tests/support/RingBufferReaders.h), not only when a period happens to
// meet the free and crashes; a few rounds show it. Few, because JACK's
// library now and then strands a lock of its own when a client of a process
// closes while another client's change is still being told to it (a hang in
// jack_client_open or jack_client_close, about one in a thousand closes on a
// machine at load 30 to 40), and every round closes two clients.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "midi/MidiPortIo.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/RingBufferReaders.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRounds = 20;
constexpr int kListenEvery = 10;

// The index of the port called name among the output's, or -1.
int IndexOf(platform::MidiOutput& output, const std::string& name) {
  const unsigned count = output.PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (output.PortName(i) == name) return static_cast<int>(i);
  }
  return -1;
}

// The ring buffers freed so far that a period had read, and of those the
// ones freed while their client was open.
struct Frees {
  int afterReads = 0;
  int whileRead = 0;
};

Frees CountedFrees() {
  test::RingBufferReaderTable& rings = test::RingBufferReaders();
  const std::lock_guard<std::mutex> lock(rings.mutex);
  return {rings.freedAfterReads, rings.freedWhileRead};
}

// Sends until the synthesizer hears it (a new connection carries MIDI from
// the server's next graph change on, and a loaded machine may lose one).
template <typename Send>
bool Heard(test::JackKeyboardActivatedLater& synth, const Bytes& message, Send send) {
  for (const auto giveUp = std::chrono::steady_clock::now() + test::kGiveUp;
       std::chrono::steady_clock::now() < giveUp;) {
    send();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::vector<unsigned char> received = synth.Received(); !received.empty(); received = synth.Received()) {
      if (received == message) return true;
    }
  }
  return false;
}

TEST(MidiOutputClosesJack, OpenedPlayedAndClosedManyTimesItsQueueOutlivesItsClient) {
  platform::SetMidiStackLog([](const std::string&) {});
  // Short periods: many of them meet each close.
  test::JackDummyServer server(64);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater synth("synth", "", "in");
  ASSERT_TRUE(synth.ReceivingOk() && synth.Activate());

  // Counted from here: other tests of the program may have run before.
  const Frees before = CountedFrees();
  int heard = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const Bytes note{0x90, static_cast<uint8_t>(round % 128), 100};
    const bool listen = round % kListenEvery == 0;
    if (round % 2 == 0) {
      // The hardware link's output, closed as the link closes it.
      MidiPortIo io(platform::SystemMidi());
      ASSERT_TRUE(io.OpenOut("synth:in"));
      if (listen) {
        heard += Heard(synth, note, [&] { io.SendOut(note.data(), static_cast<int>(note.size())); });
      } else {
        EXPECT_TRUE(io.SendOut(note.data(), static_cast<int>(note.size())));
      }
      io.CloseOut();
    } else {
      // The standalone's output, dropped with its port open as at a quit.
      std::unique_ptr<platform::MidiOutput> output = platform::SystemMidi().CreateOutput("Tarnwick MIDI out");
      const int index = IndexOf(*output, "synth:in");
      ASSERT_GE(index, 0);
      output->OpenPort(static_cast<unsigned>(index), "out");
      if (listen) {
        heard += Heard(synth, note, [&] { output->SendMessage(note.data(), note.size()); });
      } else {
        output->SendMessage(note.data(), note.size());
      }
    }
  }
  EXPECT_EQ(heard, kRounds / kListenEvery);

  const Frees after = CountedFrees();
  EXPECT_GE(after.afterReads - before.afterReads, kRounds / kListenEvery) << "the outputs' queues were not seen";
  EXPECT_EQ(after.whileRead - before.whileRead, 0) << "queues freed while their client's period could still read them";
  platform::SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn
