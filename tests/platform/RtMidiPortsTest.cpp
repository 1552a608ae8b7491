// The machine's MIDI system when no JACK server runs: a plug-in object must
// still be made, list what there is and fail to open what is not there with
// an exception the caller catches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>

#include "platform/MidiPorts.h"

namespace tarn::platform {
namespace {

TEST(RtMidiPorts, WithoutAJackServerObjectsAreMadeAndMissingPortsThrow) {
  ::setenv("JACK_DEFAULT_SERVER", "tarn-no-such-server", 1);
  std::unique_ptr<MidiInput> input;
  std::unique_ptr<MidiOutput> output;
  ASSERT_NO_THROW(input = SystemMidi().CreateInput("Tarnwick", 100));
  ASSERT_NO_THROW(output = SystemMidi().CreateOutput("Tarnwick"));
  input->IgnoreTypes(false, true, true);
  const unsigned count = input->PortCount();
  EXPECT_THROW(input->OpenPort(count, "Tarnwick"), std::exception);
  EXPECT_FALSE(input->IsPortOpen());
  std::vector<uint8_t> bytes{1};
  input->GetMessage(bytes);
  EXPECT_TRUE(bytes.empty());
  const uint8_t note[] = {0x90, 60, 100};
  EXPECT_THROW(output->SendMessage(note, 3), std::exception);
  ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace tarn::platform
