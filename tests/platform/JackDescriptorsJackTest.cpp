// A program started beside the JACK clients of this process (the server
// watch's, a MIDI input's and output's, the audio output's) inherits none
// of their sockets: JACK's library opens them without close-on-exec, and a
// child that holds them keeps the connection to the server alive in a
// process that knows nothing of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/JackAudioOutput.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"

namespace tarn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What this process's descriptors above the standard three point to
// ("socket:[123]", "/dev/null" ...).
std::set<std::string> OwnTargets() {
  std::set<std::string> targets;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename();
    if (name == "0" || name == "1" || name == "2") continue;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error) targets.insert(target.string());
  }
  return targets;
}

// What a program started now holds, as it tells itself.
std::set<std::string> TargetsOfAStartedProgram() {
  test::ChildProcess child({"/bin/sh", "-c", "for f in /proc/self/fd/*; do readlink \"$f\"; done; echo end"});
  std::set<std::string> targets;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    for (const std::string& line : child.TakeLines()) {
      if (line == "end") return targets;
      targets.insert(line);
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "the started program did not answer";
  return targets;
}

void OpenByName(MidiPortObject& object, const std::string& name, const std::string& ownName) {
  const unsigned count = object.PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (object.PortName(i) == name) return object.OpenPort(i, ownName);
  }
}

void Silence(float* const* channels, int channelCount, int frames, void*) {
  for (int c = 0; c < channelCount; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
}

TEST(JackDescriptorsJack, AStartedProgramInheritsNoneOfTheJackClientsSockets) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  // The keyboard is the test's own client, opened before the count; the
  // synthesizer is one too, opened and closed as the program's clients are,
  // and it brings up the server watch.
  test::JackKeyboard keys;
  ASSERT_TRUE(keys.Ok());
  const std::set<std::string> before = OwnTargets();
  test::JackKeyboardActivatedLater synth("synth", "", "in");
  ASSERT_TRUE(synth.ReceivingOk() && synth.Activate());

  std::unique_ptr<MidiOutput> midiOutput = SystemMidi().CreateOutput("Tarnwick test out");
  OpenByName(*midiOutput, "synth:in", "out");
  ASSERT_TRUE(midiOutput->IsPortOpen());
  std::unique_ptr<MidiInput> input = SystemMidi().CreateInput("Tarnwick test", 100);
  OpenByName(*input, "keys:out", "in");
  ASSERT_TRUE(input->IsPortOpen());
  JackAudioOutput output;
  unsigned rate = 0;
  ASSERT_FALSE(output.Devices(rate).empty());
  unsigned frames = 256;
  std::string error;
  ASSERT_TRUE(output.Start("Tarnwick test audio", "system", 2, rate, &Silence, nullptr, frames, error)) << error;

  std::set<std::string> sockets;
  for (const std::string& target : OwnTargets()) {
    if (before.count(target) == 0 && target.rfind("socket:", 0) == 0) sockets.insert(target);
  }
  // Two for each client (the watch's, the synthesizer's, the MIDI output's
  // and input's, the audio output's): its requests to the server and the
  // server's news.
  ASSERT_GE(sockets.size(), 10u);
  const std::set<std::string> inherited = TargetsOfAStartedProgram();
  for (const std::string& socket : sockets) EXPECT_EQ(inherited.count(socket), 0u) << socket << " was inherited";

  output.Stop();
  midiOutput->ClosePort();
  input->ClosePort();
  SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn::platform
