// The standalone's MIDI inputs over the real RtMidi on a private JACK
// dummy server: a keyboard unplugged and plugged in again (its JACK port
// gone and back) plays again once the device check has run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/MidiDevices.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"

namespace tarn::app {
namespace {

std::unique_ptr<test::JackKeyboard> PlugInKeyboard() { return std::make_unique<test::JackKeyboard>(); }

// Sends a note until it reaches the intake (a loaded machine may lose one).
bool NoteArrives(test::JackKeyboard& keys, MidiIntake& intake) {
  const std::vector<unsigned char> note = {0x90, 60, 100};
  for (int attempt = 0; attempt < 100; ++attempt) {
    keys.Send(note);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MidiMessage message;
    if (intake.PopShort(message) && message.data1 == 60) return true;
  }
  return false;
}

TEST(MidiDevicesJack, AKeyboardUnpluggedAndPluggedInAgainPlaysAgain) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = PlugInKeyboard();
  MidiIntake intake;
  HostSettings settings;
  settings.midiInDevices = "keys:out";
  MidiDevices devices(platform::SystemMidi(), intake, settings, [] {});
  ASSERT_TRUE(devices.Init(false));
  devices.Probe();
  ASSERT_TRUE(devices.Select(MidiDevices::Direction::kInput, settings.midiInDevices));
  EXPECT_TRUE(NoteArrives(*keys, intake));

  keys.reset();
  devices.Reconnect();
  EXPECT_TRUE(devices.OpenInputNames().empty());
  keys = PlugInKeyboard();
  devices.Reconnect();
  EXPECT_EQ(devices.OpenInputNames(), std::vector<std::string>{"keys:out"});
  EXPECT_TRUE(NoteArrives(*keys, intake)) << "the keyboard plays again";
  EXPECT_EQ(settings.midiInDevices, "keys:out");
  intake.BeginShutdown();
}

}  // namespace
}  // namespace tarn::app
