// The whole way from a unit's MIDI interface to the TX81Z receiver, through
// the machine's MIDI system on a private JACK dummy server: a 32-voice bulk
// that the interface sends in chunks becomes the plug-in's internal voice
// memory.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "patch/Tx81zMessages.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceParams.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/LoadedMachine.h"

namespace tarn {
namespace {

TEST(HardwareSysExJack, AVoiceBulkFromTheUnitInChunksBecomesTheVoiceMemory) {
  test::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard unit("Interface", "TX81Z 1");
  ASSERT_TRUE(unit.Ok());

  InstanceInfo info;
  info.userFolders = &test::TestFolders();
  auto host = std::make_unique<HeadlessHost>(info);  // the machine's own MIDI system
  Tarnwick& plug = host->Plug();
  ASSERT_TRUE(plug.MidiPorts().OpenIn("Interface:TX81Z 1"));

  std::array<VoiceParams, kVmemVoiceCount> voices{};
  std::array<std::string, kVmemVoiceCount> names;
  std::array<std::string_view, kVmemVoiceCount> nameViews;
  for (std::size_t i = 0; i < kVmemVoiceCount; ++i) {
    SetVoiceDefaults(voices[i]);
    names[i] = "JACK " + std::to_string(i);
    nameViews[i] = names[i];
  }
  std::array<uint8_t, kVmemImageSize> image{};
  EncodeVmemImage(voices, nameViews, image);
  const SysExBytes bulk = BuildVmemBulk(0, image);
  ASSERT_EQ(bulk.size(), 4104u);

  // Sent again a second after it went while nothing arrived: a new
  // connection carries MIDI from the server's next graph change on, which a
  // loaded machine delays.
  bool stored = false;
  for (const auto giveUp = std::chrono::steady_clock::now() + test::kGiveUp;
       !stored && std::chrono::steady_clock::now() < giveUp;) {
    for (auto [from, to] : {std::pair{0, 6}, std::pair{6, 2000}, std::pair{2000, 4104}}) {
      const std::vector<uint8_t> chunk(bulk.begin() + from, bulk.begin() + to);
      unit.Send(chunk);
    }
    for (int tick = 0; tick < 50 && !stored; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      plug.OnIdle();
      std::lock_guard<std::mutex> lock(plug.StateMutex());
      stored = plug.EmulatedUnit().mVmemBank.present;
    }
  }
  ASSERT_TRUE(stored);
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), plug.EmulatedUnit().mVmemBank.image.begin()));
}

}  // namespace
}  // namespace tarn
