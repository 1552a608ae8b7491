// The standalone's MIDI inputs over the real RtMidi on a private JACK
// dummy server: a keyboard unplugged and plugged in again (its JACK port
// gone and back) plays again once the device check has run, a key it
// held when it went is released then, and a keyboard whose port was there
// before its program was active plays once it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/MidiDevices.h"
#include "tests/app/JackRecorder.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/LoadedMachine.h"

namespace tarn::app {
namespace {

std::unique_ptr<test::JackKeyboard> PlugInKeyboard() { return std::make_unique<test::JackKeyboard>(); }

// The standalone's inputs listening to the named ports, opened as the
// program opens them at its start; the intake drops everything once the
// test ends.
struct ListeningInputs {
  explicit ListeningInputs(const std::string& ports) { settings.midiInDevices = ports; }
  ~ListeningInputs() { intake.BeginShutdown(); }
  bool Open() {
    if (!devices.Init(false)) return false;
    devices.Probe();
    return devices.Select(MidiDevices::Direction::kInput, settings.midiInDevices);
  }

  MidiIntake intake;
  HostSettings settings;
  MidiDevices devices{platform::SystemMidi(), intake, settings, [] {}};
};

// Sends a note until it reaches the intake (a loaded machine may lose one),
// with the device check between the tries when one is given.
template <typename Keys>
bool NoteArrives(Keys& keys, MidiIntake& intake, MidiDevices* check = nullptr) {
  const std::vector<unsigned char> note = {0x90, 60, 100};
  for (const auto giveUp = std::chrono::steady_clock::now() + test::kGiveUp;
       std::chrono::steady_clock::now() < giveUp;) {
    keys.Send(note);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MidiMessage message;
    if (intake.PopShort(message) && message.data1 == 60) return true;
    if (check != nullptr) check->Reconnect();
  }
  return false;
}

TEST(MidiDevicesJack, AKeyboardUnpluggedAndPluggedInAgainPlaysAgain) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = PlugInKeyboard();
  ListeningInputs inputs("keys:out");
  ASSERT_TRUE(inputs.Open());
  EXPECT_TRUE(NoteArrives(*keys, inputs.intake));

  keys.reset();
  inputs.devices.Reconnect();
  EXPECT_TRUE(inputs.devices.OpenInputNames().empty());
  keys = PlugInKeyboard();
  inputs.devices.Reconnect();
  EXPECT_EQ(inputs.devices.OpenInputNames(), std::vector<std::string>{"keys:out"});
  EXPECT_TRUE(NoteArrives(*keys, inputs.intake)) << "the keyboard plays again";
  EXPECT_EQ(inputs.settings.midiInDevices, "keys:out");
}

TEST(MidiDevicesJack, AKeyHeldWhenTheKeyboardIsUnpluggedIsReleasedOnceTheCheckNoticesIt) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = PlugInKeyboard();
  ListeningInputs inputs("keys:out");
  ASSERT_TRUE(inputs.Open());
  ASSERT_TRUE(NoteArrives(*keys, inputs.intake));  // C4 held

  // Unplugged with the key down: its client goes without a note-off.
  keys.reset();
  inputs.devices.Reconnect();
  EXPECT_TRUE(inputs.devices.OpenInputNames().empty());
  std::vector<std::vector<uint8_t>> after;
  MidiMessage message;
  while (inputs.intake.PopShort(message)) after.push_back({message.status, message.data1, message.data2});
  ASSERT_FALSE(after.empty()) << "nothing released C4";
  // Presses that were still on their way came before the releases, and
  // each strike that reached the instrument is released once.
  const std::vector<uint8_t> press = {0x90, 60, 100};
  const std::vector<uint8_t> release = {0x80, 60, 64};
  const auto strikes = 1 + std::count(after.begin(), after.end(), press);
  ASSERT_EQ(std::count(after.begin(), after.end(), release), strikes);
  EXPECT_TRUE(std::all_of(after.end() - strikes, after.end(), [&](const auto& m) { return m == release; }));
}

// Every JACK program registers its ports before it activates, and JACK
// refuses to connect a port of a program that is not active: an input
// opened in between (seconds, on a loaded machine) is joined by the next
// device check once the program is active.
TEST(MidiDevicesJack, AKeyboardWhosePortIsThereBeforeItsProgramIsActivePlaysOnceItIs) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater keys;
  ASSERT_TRUE(keys.Ok());
  ListeningInputs inputs("keys:out");
  ASSERT_TRUE(inputs.Open());
  ASSERT_EQ(inputs.devices.OpenInputNames(), std::vector<std::string>{"keys:out"});

  ASSERT_TRUE(keys.Activate());
  EXPECT_TRUE(NoteArrives(keys, inputs.intake, &inputs.devices)) << "the keyboard is never heard";
  EXPECT_EQ(inputs.devices.OpenInputNames(), std::vector<std::string>{"keys:out"});
}

// A keyboard's program ends and the server stops right after it, as a
// session ends: the idle's looks and the device check meanwhile neither hold
// the server nor wait for it (a JACK client closed while its server stops
// waits for a period that never comes, twenty seconds or more, and the
// server's stop with it: neither may take as long as the server's own
// timeout for a client). Long periods, so that a stop lands in such a wait
// when there is one; the stop at several offsets after the keyboard went.
TEST(MidiDevicesJack, TheServerStopsAtOnceWhenItStopsRightAfterAKeyboardWent) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  for (const milliseconds offset : {milliseconds(0), milliseconds(20), milliseconds(60), milliseconds(150)}) {
    SCOPED_TRACE("the server stops " + std::to_string(offset.count()) + " ms after the keyboard went");
    test::JackDummyServer server(8192);
    ASSERT_TRUE(server.Running()) << server.Error();
    auto keys = PlugInKeyboard();
    ListeningInputs inputs("keys:out");
    ASSERT_TRUE(inputs.Open());
    ASSERT_TRUE(NoteArrives(*keys, inputs.intake));

    keys.reset();
    const auto went = Clock::now();
    std::atomic<double> stopTook{-1.0};
    std::thread stop([&] {
      std::this_thread::sleep_until(went + offset);
      const auto asked = Clock::now();
      server.Kill();
      stopTook = std::chrono::duration<double>(Clock::now() - asked).count();
    });
    // The idle as the program runs it, a device check among its looks.
    double longestLook = 0.0;
    for (int tick = 0; tick < 15; ++tick) {
      const auto before = Clock::now();
      inputs.devices.HearPortChanges();
      if (tick == 1 || tick == 10) inputs.devices.Reconnect();
      longestLook = std::max(longestLook, std::chrono::duration<double>(Clock::now() - before).count());
      std::this_thread::sleep_for(milliseconds(20));
    }
    stop.join();
    const double bound = std::chrono::duration<double>(test::JackDummyServer::kClientTimeout).count();
    EXPECT_LT(stopTook.load(), bound) << "the server took " << stopTook.load() << " s to stop";
    EXPECT_LT(longestLook, bound) << "a look waited " << longestLook << " s";
    std::printf("[ figures  ] the server stopped %.3f s after it was asked; the longest look took %.3f s "
                "(aim: each within 5 s)\n",
                stopTook.load(), longestLook);
  }
}

// Two keyboards merged: each input is a client of its own, named as JACK
// numbers a taken name, joined to its own keyboard only, also when both
// were opened before their programs were active.
TEST(MidiDevicesJack, MergedInputsAreJoinedEachToItsOwnKeyboard) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboardActivatedLater keys("keys", "out");
  test::JackKeyboardActivatedLater pads("pads", "out");
  ASSERT_TRUE(keys.Ok() && pads.Ok());
  ListeningInputs inputs("keys:out\tpads:out");
  ASSERT_TRUE(inputs.Open());
  ASSERT_TRUE(keys.Activate() && pads.Activate());
  inputs.devices.Reconnect();

  test::JackRecorder graph(0.1);
  ASSERT_TRUE(graph.Ok());
  EXPECT_EQ(graph.Connections("keys:out"), std::vector<std::string>{"Tarnwick MIDI in:in"});
  EXPECT_EQ(graph.Connections("pads:out"), std::vector<std::string>{"Tarnwick MIDI in-01:in"});
}

}  // namespace
}  // namespace tarn::app
