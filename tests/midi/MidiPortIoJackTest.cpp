// The hardware link's MIDI ports on a private JACK dummy server: a "device"
// made of two JACK MIDI ports of this process (a sender and an RtMidi input)
// stands for the TX81Z's MIDI interface. Messages must cross intact in both
// directions, and a device that goes away and comes back under a new number
// must be found again.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "midi/MidiPortIo.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;

// A bulk of 4,104 bytes, the size of a TX81Z 32-voice dump, with every data
// value somewhere in it.
Bytes BigSysEx() {
  Bytes bytes(4104);
  bytes.front() = 0xF0;
  for (std::size_t i = 1; i + 1 < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 128);
  bytes.back() = 0xF7;
  return bytes;
}

// Sends until the message arrives whole: what arrives is joined from its
// pieces and must equal the message byte for byte. A loaded machine may
// drop a whole JACK period now and then, so a message that does not arrive
// within two seconds is sent again (five times at most).
template <typename Send, typename Poll>
bool Crosses(const Bytes& expected, Send send, Poll poll) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    send();
    Bytes joined;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      Bytes part;
      if (!poll(part) || part.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (part.front() >= 0x80) joined.clear();  // a new message begins
      joined.insert(joined.end(), part.begin(), part.end());
      if (joined == expected) return true;
    }
  }
  return false;
}

class MidiPortIoJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Running()) << mServer.Error();
    PlugDeviceIn("USB MIDI 3");
  }

  // The device's ports appear as "Interface:<name>" (what it sends) and
  // "Interface-in:<name>" (what it receives).
  void PlugDeviceIn(const std::string& name) {
    mDeviceOut = std::make_unique<test::JackKeyboard>("Interface", name);
    mDeviceIn = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "Interface-in");
    mDeviceIn->ignoreTypes(false, false, false);
    mDeviceIn->openVirtualPort(name);
  }

  void Unplug() {
    mDeviceOut.reset();
    mDeviceIn.reset();
  }

  // A new connection carries MIDI only from the server's next graph change
  // on, which a loaded machine delays: a harmless note-off is sent until one
  // arrives at the other end, so that no message of the test is lost.
  void AwaitConnectionFromDevice(MidiPortIo& io) {
    const Bytes probe{0x8F, 0, 0};
    Bytes bytes;
    for (int i = 0; i < 500 && !io.PollIn(bytes); ++i) {
      mDeviceOut->Send(probe);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (io.PollIn(bytes)) {
    }
  }
  void AwaitConnectionToDevice(MidiPortIo& io) {
    const uint8_t probe[] = {0x8F, 0, 0};
    Bytes bytes;
    for (int i = 0; i < 500 && bytes.empty(); ++i) {
      io.SendOut(probe, 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      mDeviceIn->getMessage(&bytes);
    }
    do {
      mDeviceIn->getMessage(&bytes);
    } while (!bytes.empty());
  }

  test::JackDummyServer mServer;
  std::unique_ptr<test::JackKeyboard> mDeviceOut;
  std::unique_ptr<RtMidiIn> mDeviceIn;
};

TEST_F(MidiPortIoJack, MessagesCrossIntactInBothDirections) {
  MidiPortIo io(platform::SystemMidi());
  EXPECT_EQ(io.InName(), "");
  EXPECT_EQ(io.OutName(), "");
  const auto inputs = io.ListInputs();
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), "Interface:USB MIDI 3"), inputs.end());

  ASSERT_TRUE(io.OpenIn("Interface:USB MIDI 3"));
  ASSERT_TRUE(io.OpenOut("Interface-in:USB MIDI 3"));
  EXPECT_EQ(io.InName(), "Interface:USB MIDI 3");
  EXPECT_EQ(io.OutName(), "Interface-in:USB MIDI 3");
  AwaitConnectionFromDevice(io);
  AwaitConnectionToDevice(io);

  const Bytes note{0x90, 60, 100};
  const Bytes controller{0xB3, 7, 99};
  const Bytes bulk = BigSysEx();
  auto linkPolls = [&io](Bytes& bytes) { return io.PollIn(bytes); };
  auto devicePolls = [this](Bytes& bytes) {
    mDeviceIn->getMessage(&bytes);
    return !bytes.empty();
  };
  auto deviceSends = [this](const Bytes& message) { return [this, message] { mDeviceOut->Send(message); }; };
  auto linkSends = [&io](const Bytes& message) {
    return [&io, message] { io.SendOut(message.data(), static_cast<int>(message.size())); };
  };

  EXPECT_TRUE(Crosses(note, deviceSends(note), linkPolls));
  EXPECT_TRUE(Crosses(controller, deviceSends(controller), linkPolls));
  // The device sends the bulk in three chunks, as a slow interface does.
  EXPECT_TRUE(Crosses(
      bulk,
      [&] {
        for (auto [from, to] : {std::pair{0, 1000}, std::pair{1000, 3000}, std::pair{3000, 4104}}) {
          const Bytes chunk(bulk.begin() + from, bulk.begin() + to);
          mDeviceOut->Send(chunk);
        }
      },
      linkPolls));

  EXPECT_TRUE(Crosses(note, linkSends(note), devicePolls));
  EXPECT_TRUE(Crosses(controller, linkSends(controller), devicePolls));
  EXPECT_TRUE(Crosses(bulk, linkSends(bulk), devicePolls));
}

TEST_F(MidiPortIoJack, ADeviceThatVanishesAndReturnsUnderTheNextNumber) {
  MidiPortIo io(platform::SystemMidi());
  ASSERT_TRUE(io.OpenIn("Interface:USB MIDI 3"));
  Unplug();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Bytes bytes;
  EXPECT_FALSE(io.PollIn(bytes));  // nothing arrives, nothing throws
  const auto inputs = io.ListInputs();
  EXPECT_EQ(std::find(inputs.begin(), inputs.end(), "Interface:USB MIDI 3"), inputs.end());
  io.CloseIn();
  EXPECT_FALSE(io.OpenIn("Interface:USB MIDI 3"));

  // Back under another number; the remembered name finds it by base name.
  PlugDeviceIn("USB MIDI 4");
  const test::LogCapture log;
  ASSERT_TRUE(io.OpenIn("Interface:USB MIDI 3"));
  EXPECT_EQ(io.InName(), "Interface:USB MIDI 4");
  EXPECT_EQ(GetLinkInPortName(), "Interface:USB MIDI 4");
  AwaitConnectionFromDevice(io);
  const Bytes note{0x80, 60, 0};
  EXPECT_TRUE(Crosses(note, [&] { mDeviceOut->Send(note); }, [&io](Bytes& b) { return io.PollIn(b); }));
  ASSERT_FALSE(log.Lines("MidiPortIo:").empty());
  EXPECT_EQ(log.Lines("MidiPortIo:").front().rfind(
                "MidiPortIo: 'Interface:USB MIDI 3' not found, matched by base name -> port ", 0),
            0u);
}

// A MIDI interface's program registers its ports before it is active (a
// moment on an idle machine, seconds on a loaded one), and JACK joins none
// of them until then: a state restored meanwhile opens the link's ports,
// which are joined once the program is active, as the link's idle polls
// its input and its probe sends.
TEST(MidiPortIoJackProgramActiveLater, TheLinksPortsAreJoinedOnceTheProgramIsActive) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater bridge("Bridge", "to link", "from link");
  ASSERT_TRUE(bridge.Ok() && bridge.ReceivingOk());
  MidiPortIo io(platform::SystemMidi());
  ASSERT_TRUE(io.OpenIn("Bridge:to link"));
  EXPECT_TRUE(io.OpenOut("Bridge:from link")) << "an output whose program is not active yet does not open";

  ASSERT_TRUE(bridge.Activate());
  const auto active = std::chrono::steady_clock::now();
  const Bytes request{0xF0, 0x43, 0x20, 0x7E, 0xF7};
  const Bytes answer{0xF0, 0x43, 0x00, 0x7E, 0xF7};
  std::chrono::duration<double> heardAfter{-1.0};
  std::chrono::duration<double> arrivedAfter{-1.0};
  const auto giveUp = active + std::chrono::seconds(30);
  while ((heardAfter.count() < 0 || arrivedAfter.count() < 0) && std::chrono::steady_clock::now() < giveUp) {
    io.SendOut(request.data(), static_cast<int>(request.size()));
    bridge.Send(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = std::chrono::steady_clock::now();
    Bytes bytes;
    while (io.PollIn(bytes)) {
      if (bytes == answer && heardAfter.count() < 0) heardAfter = now - active;
    }
    for (std::vector<unsigned char> got = bridge.Received(); !got.empty(); got = bridge.Received()) {
      if (Bytes(got.begin(), got.end()) == request && arrivedAfter.count() < 0) arrivedAfter = now - active;
    }
  }
  std::printf("after the program became active: the link heard it after %.3f s, it heard the link after %.3f s\n",
              heardAfter.count(), arrivedAfter.count());
  EXPECT_GE(heardAfter.count(), 0.0) << "the link's input never hears the program";
  EXPECT_GE(arrivedAfter.count(), 0.0) << "the program never hears the link's output";
  EXPECT_LE(heardAfter.count(), 3.0);
  EXPECT_LE(arrivedAfter.count(), 3.0);
}

}  // namespace
}  // namespace tarn
