// The hardware link's MIDI ports on a private JACK dummy server: a "device"
// made of two JACK MIDI ports of this process (a sender and a listener)
// stands for the TX81Z's MIDI interface. Messages must cross intact in both
// directions, a device that goes away and comes back under a new number
// must be found again, and what the link's input has no room for is
// counted.
#include <gtest/gtest.h>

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
#include "tests/support/JackXrunWatch.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

using test::kGiveUp;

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
// drop a whole JACK period now and then, so a message that has not arrived
// two seconds after it was sent goes again.
template <typename Send, typename Poll>
bool Crosses(const Bytes& expected, Send send, Poll poll) {
  for (const auto giveUp = Clock::now() + kGiveUp; Clock::now() < giveUp;) {
    send();
    Bytes joined;
    const auto deadline = std::min(Clock::now() + std::chrono::seconds(2), giveUp);
    while (Clock::now() < deadline) {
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
    mDeviceIn = std::make_unique<test::JackKeyboardActivatedLater>("Interface-in", "", name);
    ASSERT_TRUE(mDeviceIn->ReceivingOk() && mDeviceIn->Activate());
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
    for (const auto giveUp = Clock::now() + kGiveUp; !io.PollIn(bytes) && Clock::now() < giveUp;) {
      mDeviceOut->Send(probe);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (io.PollIn(bytes)) {
    }
  }
  void AwaitConnectionToDevice(MidiPortIo& io) {
    const uint8_t probe[] = {0x8F, 0, 0};
    for (const auto giveUp = Clock::now() + kGiveUp; mDeviceIn->Received().empty() && Clock::now() < giveUp;) {
      io.SendOut(probe, 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!mDeviceIn->Received().empty()) {
    }
  }

  test::JackDummyServer mServer;
  std::unique_ptr<test::JackKeyboard> mDeviceOut;
  std::unique_ptr<test::JackKeyboardActivatedLater> mDeviceIn;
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
    const std::vector<unsigned char> message = mDeviceIn->Received();
    bytes.assign(message.begin(), message.end());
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

// The link's input keeps at most 100 messages between two polls: of a
// burst of 150 that arrives before the next poll it keeps the first 100, in
// order, and counts the rest as dropped, so that a loss of its own is told
// from one on the wire. The server may lose a period's MIDI in an xrun: a
// burst lost whole goes again, and with an xrun meanwhile only the counts
// are looked at.
TEST_F(MidiPortIoJack, WhatTheInputsFullQueueHasNoRoomForIsCounted) {
  const test::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Watching());
  MidiPortIo io(platform::SystemMidi());
  ASSERT_TRUE(io.OpenIn("Interface:USB MIDI 3"));
  AwaitConnectionFromDevice(io);
  EXPECT_EQ(io.InputDrops(), 0u);

  constexpr int kBurst = 150;
  const auto message = [](int i) { return Bytes{0xB0, static_cast<uint8_t>(i / 128), static_cast<uint8_t>(i % 128)}; };
  const uint64_t overflow = kBurst - MidiPortIo::kInputQueueLimit;
  const int xrunsBefore = xruns.Xruns();
  for (const auto giveUp = Clock::now() + kGiveUp; io.InputDrops() == 0 && Clock::now() < giveUp;) {
    for (int i = 0; i < kBurst; ++i) mDeviceOut->Send(message(i));
    // The whole burst, which may take two periods.
    for (const auto next = Clock::now() + std::chrono::seconds(2); io.InputDrops() < overflow && Clock::now() < next;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const uint64_t drops = io.InputDrops();
  ASSERT_GT(drops, 0u) << "no burst reached the input";
  std::vector<Bytes> kept;
  for (Bytes bytes; io.PollIn(bytes);) kept.push_back(bytes);
  EXPECT_EQ(kept.size(), MidiPortIo::kInputQueueLimit);
  if (xruns.Xruns() == xrunsBefore) {
    std::vector<Bytes> first;
    for (int i = 0; i < static_cast<int>(MidiPortIo::kInputQueueLimit); ++i) first.push_back(message(i));
    EXPECT_EQ(kept, first);
    EXPECT_EQ(drops, overflow);
  }

  // Emptied, it keeps what comes next.
  const Bytes note{0x90, 60, 100};
  EXPECT_TRUE(Crosses(note, [&] { mDeviceOut->Send(note); }, [&io](Bytes& b) { return io.PollIn(b); }));
  EXPECT_EQ(io.InputDrops(), drops);
}

// A MIDI interface's program registers its ports before it is active (a
// moment on an idle machine, seconds on a loaded one), and JACK joins none
// of them until then: a state restored meanwhile opens the link's ports,
// which are joined once the program is active, as the link's idle polls
// its input and its probe sends. How soon is the server's load as much as
// the link's: printed beside its aim (3 s), not asserted.
TEST(MidiPortIoJackProgramActiveLater, TheLinksPortsAreJoinedOnceTheProgramIsActive) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater bridge("Bridge", "to link", "from link");
  ASSERT_TRUE(bridge.Ok() && bridge.ReceivingOk());
  MidiPortIo io(platform::SystemMidi());
  ASSERT_TRUE(io.OpenIn("Bridge:to link"));
  EXPECT_TRUE(io.OpenOut("Bridge:from link")) << "an output whose program is not active yet does not open";

  ASSERT_TRUE(bridge.Activate());
  const auto active = Clock::now();
  const Bytes request{0xF0, 0x43, 0x20, 0x7E, 0xF7};
  const Bytes answer{0xF0, 0x43, 0x00, 0x7E, 0xF7};
  std::chrono::duration<double> heardAfter{-1.0};
  std::chrono::duration<double> arrivedAfter{-1.0};
  const auto giveUp = active + kGiveUp;
  while ((heardAfter.count() < 0 || arrivedAfter.count() < 0) && Clock::now() < giveUp) {
    io.SendOut(request.data(), static_cast<int>(request.size()));
    bridge.Send(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = Clock::now();
    Bytes bytes;
    while (io.PollIn(bytes)) {
      if (bytes == answer && heardAfter.count() < 0) heardAfter = now - active;
    }
    for (std::vector<unsigned char> got = bridge.Received(); !got.empty(); got = bridge.Received()) {
      if (Bytes(got.begin(), got.end()) == request && arrivedAfter.count() < 0) arrivedAfter = now - active;
    }
  }
  std::printf("[ figures  ] the link's ports joined once the program was active: the link heard it after %.3f s, "
              "it heard the link after %.3f s (aim: within 3 s)\n",
              heardAfter.count(), arrivedAfter.count());
  EXPECT_GE(heardAfter.count(), 0.0) << "the link's input never hears the program";
  EXPECT_GE(arrivedAfter.count(), 0.0) << "the program never hears the link's output";
}

}  // namespace
}  // namespace tarn
