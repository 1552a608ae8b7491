// The hardware link's MIDI ports through the real RtMidi on a private JACK
// dummy server: a "device" made of two RtMidi virtual ports stands for the
// TX81Z's MIDI interface. Messages must cross intact in both directions,
// and a device that goes away and comes back under a new number must be
// found again.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "midi/MidiPortIo.h"
#include "tests/support/JackDummyServer.h"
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

// Polls until a message arrives or two seconds pass (the dummy server moves
// MIDI once per 5.3 ms period).
template <typename Poll>
Bytes WaitFor(Poll poll) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  Bytes bytes;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(bytes) && !bytes.empty()) return bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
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
    mDeviceOut = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "Interface");
    mDeviceOut->openVirtualPort(name);
    mDeviceIn = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "Interface-in");
    mDeviceIn->ignoreTypes(false, false, false);
    mDeviceIn->openVirtualPort(name);
  }

  void Unplug() {
    mDeviceOut.reset();
    mDeviceIn.reset();
  }

  Bytes DeviceReceives() {
    return WaitFor([this](Bytes& bytes) {
      mDeviceIn->getMessage(&bytes);
      return true;
    });
  }

  test::JackDummyServer mServer;
  std::unique_ptr<RtMidiOut> mDeviceOut;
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
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // connections settle within a period

  const Bytes note{0x90, 60, 100};
  const Bytes controller{0xB3, 7, 99};
  const Bytes bulk = BigSysEx();
  auto poll = [&io](Bytes& bytes) { return io.PollIn(bytes); };

  // The device sends the bulk in three chunks, as a slow interface does.
  mDeviceOut->sendMessage(&note);
  mDeviceOut->sendMessage(&controller);
  for (auto [from, to] : {std::pair{0, 1000}, std::pair{1000, 3000}, std::pair{3000, 4104}}) {
    const Bytes chunk(bulk.begin() + from, bulk.begin() + to);
    mDeviceOut->sendMessage(&chunk);
  }
  EXPECT_EQ(WaitFor(poll), note);
  EXPECT_EQ(WaitFor(poll), controller);
  Bytes joined;
  while (joined.size() < bulk.size()) {
    const Bytes part = WaitFor(poll);
    if (part.empty()) break;
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, bulk);

  ASSERT_TRUE(io.SendOut(note.data(), 3));
  ASSERT_TRUE(io.SendOut(controller.data(), 3));
  ASSERT_TRUE(io.SendOut(bulk.data(), static_cast<int>(bulk.size())));
  EXPECT_EQ(DeviceReceives(), note);
  EXPECT_EQ(DeviceReceives(), controller);
  EXPECT_EQ(DeviceReceives(), bulk);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const Bytes note{0x80, 60, 0};
  mDeviceOut->sendMessage(&note);
  EXPECT_EQ(WaitFor([&io](Bytes& b) { return io.PollIn(b); }), note);
  ASSERT_FALSE(log.Lines("MidiPortIo:").empty());
}

}  // namespace
}  // namespace tarn
