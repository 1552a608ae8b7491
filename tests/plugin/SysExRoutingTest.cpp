// TX81Z messages between the plug-in object, the host and a unit on the
// hardware link's ports (a fake MIDI system): what goes out through which
// door, what the unit sends arriving whole from chunks, the host's copy of
// it dropped, and the host's messages passed on to the unit.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/fakes/FakeMidiPorts.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using test::LogCapture;

constexpr int kBlock = 256;
constexpr int kAlgorithmParam = 76;

// VCED parameter 52 (algorithm) on channel 1.
Bytes AlgorithmChange(uint8_t algorithm) { return {0xF0, 0x43, 0x10, 0x12, 0x34, algorithm, 0xF7}; }

struct Rig {
  explicit Rig(bool linkOpen) {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    InstanceInfo info;
    info.userFolders = &test::TestFolders();
    info.midiSystem = &system;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, kBlock);
    if (linkOpen) {
      EXPECT_TRUE(Plug().MidiPorts().OpenIn("TX81Z"));
      EXPECT_TRUE(Plug().MidiPorts().OpenOut("TX81Z"));
    }
  }
  Tarnwick& Plug() { return host->Plug(); }
  // The host delivers a message with a block; the next idle tick takes it.
  void FromHost(const Bytes& message) {
    host->AddSysEx(host->Position(), message);
    host->Render(kBlock);
    Plug().OnIdle();
  }
  double Algorithm() { return Plug().Params().At(kAlgorithmParam).Value(); }

  platform::FakeMidiSystem system;
  std::unique_ptr<HeadlessHost> host;
};

TEST(SysExRouting, WithoutTheLinkMessagesTakeThePluginsOwnMidi) {
  Rig rig(false);
  const LogCapture log;
  // A note enters the plug-in's MIDI intake as the editor's notes do (and,
  // like every message taken in, is passed on to the MIDI output).
  EXPECT_TRUE(rig.Plug().SysExOut({0x90, 60, 100}));
  EXPECT_GE(test::FirstSound(rig.host->Render(4 * kBlock)), 0);
  ASSERT_EQ(rig.host->MidiOutCount(), 1);
  EXPECT_EQ(rig.host->MidiOut(0).status, 0x90);
  EXPECT_EQ(rig.host->MidiOut(0).data1, 60);

  // System Exclusive goes to the plug-in's MIDI output with the next block.
  const Bytes change = AlgorithmChange(4);
  EXPECT_TRUE(rig.Plug().SysExOut(change));
  EXPECT_EQ(rig.host->SysExOutCount(), 0);
  rig.host->Render(kBlock);
  ASSERT_EQ(rig.host->SysExOutCount(), 1);
  EXPECT_EQ(rig.host->SysExOut(0), change);

  // Neither a channel message nor whole System Exclusive: nothing is sent.
  for (const Bytes& bad : {Bytes{0x90}, Bytes{0xF8}, Bytes{0xF0, 0x43, 0x10, 0x12}, Bytes{}}) {
    EXPECT_FALSE(rig.Plug().SysExOut(bad));
  }
  rig.host->Render(kBlock);
  EXPECT_EQ(rig.host->SysExOutCount(), 1);
  EXPECT_EQ(rig.host->MidiOutCount(), 1);
  EXPECT_EQ(log.Lines("SysExOut"), (Lines{"SysExOut: 7 bytes F0 43 10 12 34"}));
}

TEST(SysExRouting, WithTheLinksOutputOpenMessagesGoToThePort) {
  Rig rig(true);
  EXPECT_TRUE(rig.Plug().SysExOut({0x90, 60, 100}));
  EXPECT_TRUE(rig.Plug().SysExOut(AlgorithmChange(2)));
  rig.host->Render(kBlock);
  EXPECT_EQ(rig.host->MidiOutCount(), 0);
  EXPECT_EQ(rig.host->SysExOutCount(), 0);
  ASSERT_EQ(rig.system.sent.size(), 2u);
  EXPECT_EQ(rig.system.sent[0].bytes, (Bytes{0x90, 60, 100}));
  EXPECT_EQ(rig.system.sent[1].bytes, AlgorithmChange(2));
  // The result is the port's.
  rig.system.failures.send = platform::FakeMidiSystem::Failure::kError;
  EXPECT_FALSE(rig.Plug().SysExOut({0x80, 60, 0}));
  EXPECT_FALSE(rig.Plug().SysExOut(AlgorithmChange(3)));
}

TEST(SysExRouting, TheUnitsMessageArrivesWholeAndItsCopyFromTheHostIsDropped) {
  Rig rig(true);
  const LogCapture log;
  // Three chunks, a note from the unit's keyboard between them.
  rig.system.Deliver("TX81Z", {0xF0, 0x43, 0x10});
  rig.system.Deliver("TX81Z", {0x90, 60, 100});
  rig.system.Deliver("TX81Z", {0x12, 0x34});
  rig.system.Deliver("TX81Z", {0x03, 0xF7});
  rig.Plug().OnIdle();
  EXPECT_EQ(rig.Algorithm(), 3.0);

  // The host merges the unit's message back in: neither applied again nor
  // sent back to the unit.
  rig.Plug().SetParameterValueFromUi(kAlgorithmParam, 0.0);
  rig.FromHost(AlgorithmChange(3));
  EXPECT_EQ(rig.Algorithm(), 0.0);
  EXPECT_TRUE(rig.system.sent.empty());
  EXPECT_TRUE(log.Lines("HostSysExIn").empty());

  // The host's own TX81Z messages are applied and passed on to the unit;
  // the first forward is logged once. A message for another device is not
  // passed on.
  rig.FromHost(AlgorithmChange(6));
  rig.FromHost(AlgorithmChange(7));
  rig.FromHost({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_EQ(rig.Algorithm(), 7.0);
  ASSERT_EQ(rig.system.sent.size(), 2u);
  EXPECT_EQ(rig.system.sent[0].bytes, AlgorithmChange(6));
  EXPECT_EQ(rig.system.sent[1].bytes, AlgorithmChange(7));
  EXPECT_EQ(log.Lines("HostSysExIn"), (Lines{"HostSysExIn: first sysex accepted from the host MIDI in (7 bytes)"}));
  EXPECT_EQ(log.Lines("HardwareLink"),
            (Lines{"HardwareLink: forwarding TX81Z SysEx from the host MIDI IN to the unit (7 bytes first)"}));
}

TEST(SysExRouting, AtMost64MessagesAreTakenFromTheUnitPerIdleTick) {
  Rig rig(true);
  for (int i = 0; i < 70; ++i) rig.system.Deliver("TX81Z", AlgorithmChange(static_cast<uint8_t>(i % 8)));
  rig.Plug().OnIdle();
  EXPECT_EQ(rig.Algorithm(), 63 % 8);
  rig.Plug().OnIdle();
  EXPECT_EQ(rig.Algorithm(), 69 % 8);
}

TEST(SysExRouting, NothingIsReadFromTheUnitWhileTheLinksInputIsClosed) {
  Rig rig(false);
  ASSERT_TRUE(rig.Plug().MidiPorts().OpenIn("TX81Z"));
  rig.system.Deliver("TX81Z", AlgorithmChange(5));
  rig.Plug().MidiPorts().CloseIn();
  rig.Plug().OnIdle();
  EXPECT_EQ(rig.Algorithm(), 0.0);
}

// The UI thread sends while the audio thread renders: every message reaches
// the host's MIDI output whole and in order.
TEST(SysExRoutingTwoThreads, SendsFromTheUiWhileRenderingArriveInOrder) {
  Rig rig(false);
  constexpr int kMessages = 200;
  std::atomic<bool> sent{false};
  std::thread audio([&] {
    std::vector<double> left(kBlock);
    std::vector<double> right(kBlock);
    while (!sent.load(std::memory_order_acquire)) rig.host->ProcessBlock(kBlock, left.data(), right.data());
    rig.host->ProcessBlock(kBlock, left.data(), right.data());
  });
  for (int i = 0; i < kMessages; ++i) {
    Bytes bulk(100 + static_cast<std::size_t>(i) * 7, static_cast<uint8_t>(i % 128));
    bulk.front() = 0xF0;
    bulk.back() = 0xF7;
    while (!rig.Plug().SysExOut(bulk)) std::this_thread::yield();
  }
  sent.store(true, std::memory_order_release);
  audio.join();
  ASSERT_EQ(rig.host->SysExOutCount(), kMessages);
  for (int i = 0; i < kMessages; ++i) {
    const Bytes out = rig.host->SysExOut(i);
    ASSERT_EQ(out.size(), 100 + static_cast<std::size_t>(i) * 7) << i;
    EXPECT_EQ(out[1], i % 128) << i;
  }
}

}  // namespace
}  // namespace tarn
