// The standalone's MIDI output on a cable: each short message the plug-in
// produces leaves with its own length, so that the next device does not
// read a stray data byte as running status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/AppHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"

namespace tarn::app {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(AppHostMidiOutput, EachShortMessageLeavesWithItsOwnLength) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tarnwick-midi-out-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  platform::FakeUserFolders folders(root);
  platform::FakeMidiSystem midi;
  midi.outputs = {"Synth Out"};
  {
    AppOptions options;
    options.userFolders = &folders;
    options.midiSystem = &midi;
    AppHost host(options);
    ASSERT_TRUE(host.Midi().Init(false));
    host.Midi().Probe();
    ASSERT_TRUE(host.Midi().Select(MidiDevices::Direction::kOutput, "Synth Out"));

    struct Case {
      MidiMessage message;
      Bytes onTheCable;
    };
    const Case cases[] = {
        {{0, 0x90, 60, 100}, {0x90, 60, 100}},  // note on
        {{0, 0xB3, 7, 90}, {0xB3, 7, 90}},      // control change
        {{0, 0xE0, 0, 64}, {0xE0, 0, 64}},      // pitch bend
        {{0, 0xC0, 5, 0}, {0xC0, 5}},           // program change
        {{0, 0xD0, 0x40, 0}, {0xD0, 0x40}},     // channel pressure
        {{0, 0xF3, 2, 0}, {0xF3, 2}},           // song select
        {{0, 0xF2, 1, 2}, {0xF2, 1, 2}},        // song position
        {{0, 0xF8, 0, 0}, {0xF8}},              // clock
        {{0, 0xFE, 0, 0}, {0xFE}},              // active sensing
    };
    for (const Case& c : cases) {
      midi.sent.clear();
      host.SendMidiMsg(c.message);
      host.OnIdle();
      ASSERT_EQ(midi.sent.size(), 1u) << int{c.message.status};
      EXPECT_EQ(midi.sent[0].bytes, c.onTheCable) << int{c.message.status};
    }
    // A data byte or a lone F0 is no message of its own: nothing leaves.
    midi.sent.clear();
    host.SendMidiMsg({0, 0x40, 0, 0});
    host.SendMidiMsg({0, 0xF0, 0, 0});
    host.OnIdle();
    EXPECT_TRUE(midi.sent.empty());
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarn::app
