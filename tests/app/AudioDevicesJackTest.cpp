// The audio device layer on a private JACK dummy server, as the program
// reaches it: the device list, the stream at a buffer size that is no
// multiple of 64, a note from the MIDI intake heard at its pitch, the
// fade-out stop, a rate the device refuses, and a server that goes away
// while the stream plays and comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <atomic>
#include <string>

#include "app/AppHost.h"
#include "app/AudioDevices.h"
#include "core/plugin/Tarnwick.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/app/JackRecorder.h"
#include "tests/app/LateRtAudioWaits.h"  // once per program: it replaces a system function
#include "tests/app/StopWatchdog.h"
#include "tests/support/CountingAllocator.h"  // once per program: it replaces the allocation functions
#include "tests/support/JackDummyServer.h"
#include "tests/support/LateRtAudioCloses.h"  // once per program: it replaces a JACK function

namespace tarn::app {
namespace {

// A stop waits at most half a second for its fade-out to be heard; the
// rest is the JACK server's closing of the stream, which took up to 2 s on
// a machine at a load of 45-50. The aim for a whole stop is printed beside
// what it took; a stop that never returns meets the watchdog.
constexpr double kStopAimSeconds = 5.0;

int JackDriverType() {
  const std::vector<std::string> names = AudioDevices::DriverNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Jack") return static_cast<int>(i);
  }
  return -1;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::unique_ptr<Tarnwick> MakeTestPlug() {
  static const platform::FakeMidiStack stack;
  static const platform::FakeUserFolders folders(std::filesystem::temp_directory_path() / "tarnwick-app-tests");
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &folders;
  info.midiStack = &stack;
  return MakePlug(info);
}

struct Rig {
  test::JackDummyServer server{256};
  std::unique_ptr<Tarnwick> plug = MakeTestPlug();
  MidiIntake intake;
  StandaloneProcessor processor{*plug, intake};
  BlockedAudioCallback callback{processor};
  AudioDevices devices{processor, callback};

  // The JACK driver opened and listed: its default output device.
  std::optional<unsigned> JackOutput() {
    if (!server.Running() || !devices.OpenDriver(JackDriverType())) return std::nullopt;
    devices.Probe();
    return devices.Devices().defaultOutput;
  }
};

TEST(AudioDevicesJack, PlaysANoteFromTheIntakeAtItsPitchAndStopsWithAFade) {
  Rig rig;
  ASSERT_TRUE(rig.server.Running()) << rig.server.Error();
  ASSERT_GE(JackDriverType(), 0);
  ASSERT_TRUE(rig.devices.OpenDriver(JackDriverType()));
  rig.devices.Probe();
  ASSERT_FALSE(rig.devices.Devices().OutputIds().empty());

  HostSettings settings;
  settings.sampleRate = 48000;
  settings.bufferSize = 96;
  const AudioChoice choice = ChooseAudioDevices(settings, rig.devices.Devices());
  ASSERT_TRUE(choice.output.has_value());
  EXPECT_TRUE(choice.replaced) << "\"Default Device\" names no JACK device";
  EXPECT_EQ(settings.audioOutDevice, rig.devices.Devices().DisplayName(*choice.output));

  test::JackRecorder recorder;
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(rig.devices.Start(*choice.output, settings.sampleRate, settings.bufferSize)) << rig.devices.LastError();
  EXPECT_TRUE(rig.devices.Running());
  const std::vector<std::string> ours = recorder.Ports(kAudioClientName, JackPortIsOutput);
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_TRUE(recorder.Connect(ours[0], 1));

  const uint8_t noteOn[] = {0x90, 69, 110};  // A4
  rig.intake.OnMessage(noteOn, 3);
  recorder.Start();
  WaitFor([&] { return recorder.Frames() >= 24000; });
  const std::vector<float> heard = recorder.Left();
  ASSERT_GE(heard.size(), 24000u);
  EXPECT_GT(test::JackRecorder::Peak(heard), 0.01);
  const double pitch = test::JackRecorder::PitchHz({heard.begin() + 4800, heard.end()}, recorder.Rate());
  EXPECT_NEAR(pitch, 440.0, 440.0 * 0.02);

  const auto before = std::chrono::steady_clock::now();
  {
    test::StopWatchdog watchdog("AudioDevices::Stop with a note playing");
    rig.devices.Stop();
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_TRUE(rig.callback.Stopped()) << "the fade-out was played before the stream stopped";
  EXPECT_FALSE(rig.devices.Running());
  std::printf("[ figures  ] a stop with a note playing took %.3f s (aim: within %.0f s)\n", took, kStopAimSeconds);
}

// JACK's process thread renders the stream, a note playing, without
// allocating (nothing else of the test allocates meanwhile: the recorder's
// thread does not, and the test's only waits).
TEST(AudioDevicesJack, TheStreamAllocatesNothingWhileANotePlays) {
  Rig rig;
  const std::optional<unsigned> jack = rig.JackOutput();
  ASSERT_TRUE(jack.has_value()) << rig.server.Error();
  test::JackRecorder recorder(1.0);
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(rig.devices.Start(*jack, 48000, 256)) << rig.devices.LastError();
  const std::vector<std::string> ours = recorder.Ports(kAudioClientName, JackPortIsOutput);
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_TRUE(recorder.Connect(ours[0], 1));
  const uint8_t noteOn[] = {0x90, 69, 110};
  rig.intake.OnMessage(noteOn, 3);
  long allocations = -1;
  bool recorded = false;
  {
    test::CountAllocations count;
    recorder.Start();
    recorded = WaitFor([&] { return recorder.Frames() >= 48000; });
    allocations = count.Count();
  }
  ASSERT_TRUE(recorded);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(test::JackRecorder::Peak(recorder.Left()), 0.01) << "the note played";
  rig.devices.Stop();
}

TEST(AudioDevicesJack, ARateTheDeviceRefusesStartsNothingAndTheNextStartWorks) {
  Rig rig;
  const std::optional<unsigned> jack = rig.JackOutput();
  ASSERT_TRUE(jack.has_value()) << rig.server.Error();
  const unsigned output = *jack;
  EXPECT_FALSE(rig.devices.Start(output, 44100, 512));  // the server runs at 48 kHz
  EXPECT_FALSE(rig.devices.LastError().empty());
  EXPECT_FALSE(rig.devices.Running());
  EXPECT_TRUE(rig.devices.Start(output, 48000, 1000)) << rig.devices.LastError();
  EXPECT_TRUE(rig.devices.Running());
  rig.devices.Stop();
  EXPECT_FALSE(rig.devices.Running());
  EXPECT_FALSE(rig.devices.OpenDriver(99)) << "a driver type outside the list gives no audio object";
  EXPECT_FALSE(rig.devices.HasDriver());
}

// A stop must return whatever the moment and however slow the stopping
// thread is: started and stopped again and again, each stop returns (one
// that never returns meets the watchdog). At a load of 45 to 50, JACK's own
// deactivation and closes took up to 2 s of a stop (the server watch's close
// alone 27 to 619 ms); the longest is printed beside the aim for one stop.
TEST(AudioDevicesJack, StopsEveryTimeManyTimesInARow) {
  Rig rig;
  const std::optional<unsigned> jack = rig.JackOutput();
  ASSERT_TRUE(jack.has_value()) << rig.server.Error();
  const unsigned output = *jack;
  test::gLateRtAudioWaits = true;
  std::chrono::milliseconds longest{0};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(rig.devices.Start(output, 48000, round % 2 == 0 ? 256 : 96)) << rig.devices.LastError();
    // At once, and after a few callbacks.
    if (round % 3 != 0) std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
    const auto before = std::chrono::steady_clock::now();
    {
      test::StopWatchdog watchdog("AudioDevices::Stop in round " + std::to_string(round));
      rig.devices.Stop();
    }
    longest = std::max(longest,
                       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before));
    EXPECT_FALSE(rig.devices.Running());
  }
  test::gLateRtAudioWaits = false;
  std::printf("[ figures  ] 40 stops, the longest %lld ms (aim: within %.0f s)\n",
              static_cast<long long>(longest.count()), kStopAimSeconds);
}

// The server goes away while a note plays, again and again: the stream is
// seen to have stopped by itself while the devices are listed, the stop
// that follows (what the program does next) returns, nothing ends, and
// once the server is back a new start plays the intake's notes again.
TEST(AudioDevicesJack, AServerThatGoesAwayWhilePlayingEndsNothingAndTheStreamPlaysAgainAfterItsRestart) {
  Rig rig;
  const std::optional<unsigned> jack = rig.JackOutput();
  ASSERT_TRUE(jack.has_value()) << rig.server.Error();
  const uint8_t noteOn[] = {0x90, 69, 110};
  const uint8_t noteOff[] = {0x80, 69, 0};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(rig.devices.Start(*rig.devices.Devices().defaultOutput, 48000, 256)) << rig.devices.LastError();
    {
      // The recorder is a client of the server that goes: it goes first.
      test::JackRecorder recorder(1.0);
      ASSERT_TRUE(recorder.Ok());
      const std::vector<std::string> ours = recorder.Ports(kAudioClientName, JackPortIsOutput);
      ASSERT_EQ(ours.size(), 2u);
      ASSERT_TRUE(recorder.Connect(ours[0], 1));
      rig.intake.OnMessage(noteOn, 3);
      recorder.Start();
      ASSERT_TRUE(WaitFor([&] { return recorder.Frames() >= 24000; }));
      EXPECT_GT(test::JackRecorder::Peak(recorder.Left()), 0.01) << "the note plays";
    }
    rig.server.Kill();
    // Meanwhile the devices are looked at, as the program does once a
    // second.
    ASSERT_TRUE(WaitFor([&] {
      rig.devices.Probe();
      return rig.devices.StoppedByItself();
    })) << "the stream did not notice";
    {
      test::StopWatchdog watchdog("the stop after the server went");
      rig.devices.Stop();
    }
    EXPECT_FALSE(rig.devices.Running());
    rig.intake.OnMessage(noteOff, 3);
    ASSERT_TRUE(rig.server.Restart()) << rig.server.Error();
    ASSERT_TRUE(WaitFor([&] {
      rig.devices.Probe();
      return rig.devices.Devices().defaultOutput.has_value() && !rig.devices.Devices().OutputIds().empty();
    })) << "the server that came back lists no device";
  }
  rig.devices.Stop();
}

// Every place in the program that stops the stream, again and again: a
// restart by Apply, Cancel in the Preferences dialog putting other settings
// back, a change of driver type, and the program's end.
TEST(AudioDevicesJack, EveryPlaceThatStopsTheStreamReturnsManyTimesInARow) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tarnwick-stops-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const platform::FakeUserFolders folders(root);
  platform::FakeMidiSystem midi;
  HostSettings start;
  start.driverType = JackDriverType();
  start.audioOutDevice = "system";
  start.sampleRate = 48000;
  start.bufferSize = 256;
  std::filesystem::create_directories(folders.LocalAppDataFolder());
  SettingsFile(folders.LocalAppDataFolder()).Save(start);
  AppOptions options;
  options.userFolders = &folders;
  options.midiSystem = &midi;
  const int otherDriver = JackDriverType() == 0 ? 1 : 0;

  test::gLateRtAudioWaits = true;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    auto host = std::make_unique<AppHost>(options);
    host->Init();
    ASSERT_TRUE(host->ApplyAudioSettings()) << host->AudioProblem();
    {
      test::StopWatchdog watchdog("a restart by Apply");
      host->Settings().bufferSize = round % 2 == 0 ? 96 : 512;
      ASSERT_TRUE(host->ApplyAudioSettings()) << host->AudioProblem();
    }
    {
      test::StopWatchdog watchdog("Cancel in the Preferences dialog");
      host->DialogSettings() = host->Settings();
      host->DialogSettings().bufferSize = 128;
      host->RestoreDialogSettings();
      ASSERT_TRUE(host->Audio().Running()) << host->AudioProblem();
    }
    {
      test::StopWatchdog watchdog("a change of driver type");
      host->Settings().driverType = otherDriver;
      host->OpenAudioDriver();
      EXPECT_FALSE(host->Audio().Running());
      host->Settings().driverType = JackDriverType();
      host->OpenAudioDriver();
      ASSERT_TRUE(host->ApplyAudioSettings()) << host->AudioProblem();
    }
    test::StopWatchdog watchdog("the program's end");
    host.reset();
  }
  test::gLateRtAudioWaits = false;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarn::app
