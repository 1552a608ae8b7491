// The machine's MIDI system when no JACK server runs: a plug-in object must
// still be made, list what there is and fail to open what is not there with
// an exception the caller catches, and the terminal it shares with its host
// hears nothing of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/StderrCapture.h"

namespace tarn::platform {
namespace {

TEST(RtMidiPorts, WithoutAJackServerObjectsAreMadeMissingPortsThrowAndTheTerminalHearsNothing) {
  std::vector<std::string> logged;
  SetMidiStackLog([&](const std::string& line) { logged.push_back(line); });
  ::setenv("JACK_DEFAULT_SERVER", "tarn-no-such-server", 1);
  test::StderrCapture terminal;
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
  EXPECT_EQ(output->PortCount(), 0u);
  input.reset();
  output.reset();
  EXPECT_EQ(terminal.Release(), "");
  ::unsetenv("JACK_DEFAULT_SERVER");
  SetMidiStackLog({});
  std::string lines;
  for (const std::string& line : logged) lines += line + "\n";
  EXPECT_NE(lines.find("JACK: "), std::string::npos) << "JACK's complaints are in the log:\n" << lines;
}

}  // namespace
}  // namespace tarn::platform
