// A keyboard whose program is killed while a chord is held and started
// again under the same names, in the standalone's host on a private JACK
// dummy server with the real MIDI and audio devices, the idle ticking every
// 20 ms as the program's timer does:
// the chord falls silent after the keyboard goes, however soon it comes
// back under the same names, and the keyboard that comes back is heard.
// The same while the Preferences dialog is open (the device checks pause):
// only the dialog's lists may wait. How soon is printed beside the
// program's aims (tools/jack-figures.sh gathers them on a quiet machine):
// a loaded server runs a keyboard's new client late.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppHost.h"
#include "app/AudioDevices.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/app/JackRecorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/IdleTicks.h"
#include "tests/support/LoadedMachine.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Quieter than this over the last 20 ms is silence (-60 dBFS); louder
// than ten times that, the instrument sounds.
constexpr double kSilence = 1e-3;
constexpr long kWindowFrames = 960;
// The program's aims: silent within 1 s of the keyboard going, heard
// within 2 s of it coming back.
constexpr double kSilentAim = 1.0;
constexpr double kHeardAim = 2.0;
// A wait on a loaded machine ends the case when it ran past this: a chord
// that sounds on for good, a keyboard never heard again.
using test::kGiveUp;

int JackDriverType() {
  const std::vector<std::string> names = AudioDevices::DriverNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Jack") return static_cast<int>(i);
  }
  return -1;
}

struct Replug {
  double gapSeconds;     // from the keyboard's end to its return
  bool preferencesOpen;  // the device checks pause meanwhile
};

std::string Describe(const Replug& replug) {
  char text[80];
  std::snprintf(text, sizeof text, "gap %.1f s%s", replug.gapSeconds,
                replug.preferencesOpen ? ", Preferences open" : "");
  return text;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The keyboard's program, with its port "keys:out".
class KeyboardProgram {
 public:
  KeyboardProgram() : mChild({TARN_JACK_KEYBOARD, "keys"}) {}
  ~KeyboardProgram() { mChild.Stop(); }

  // Its port is active.
  bool Ready() {
    for (const std::string& line : mChild.TakeLines()) mReady = mReady || line == "ready";
    return mReady;
  }
  void Send(const std::vector<unsigned char>& message) {
    std::string line;
    char byte[4];
    for (unsigned char value : message) {
      std::snprintf(byte, sizeof byte, "%02x ", value);
      line += byte;
    }
    mChild.WriteLine(line);
  }
  // Ends at once, keys down or not, as a crashed program does.
  void Kill() {
    ::kill(mChild.Pid(), SIGKILL);
    mChild.Stop();
  }

 private:
  test::ChildProcess mChild;
  bool mReady = false;
};

// The standalone's host playing on the JACK server into a recorder, its
// MIDI input chosen as "keys:out".
class Standalone {
 public:
  Standalone() {
    fs::remove_all(mRoot);
    fs::create_directories(mFolders.localData);
    fs::create_directories(mFolders.appData);
    std::ofstream(mFolders.localData / kSettingsFileName)
        << "[audio]\ndriver=" << JackDriverType() << "\nsr=48000\nbuffer=256\n[midi]\nindev=keys:out\noutdev=off\n";
    AppOptions options;
    options.userFolders = &mFolders;
    host = std::make_unique<AppHost>(options);
    host->Init();
    audioRuns = host->ApplyAudioSettings();
    recorderJoined = recorder.Ok() && recorder.Connect(std::string(kAudioClientName) + ":outport 0", 1);
    recorder.Start();
  }
  ~Standalone() {
    host.reset();
    fs::remove_all(mRoot);
  }

  // Ticks the idle as the program's timer does until the condition holds;
  // false when it never did.
  template <typename Condition>
  bool TickUntil(Condition condition, Clock::duration limit = kGiveUp) {
    return test::TickUntil([this] { Tick(); }, condition, limit);
  }
  void TickFor(Clock::duration duration) { test::TickFor([this] { Tick(); }, duration); }

  bool Sounds() const { return recorder.RecentPeak(kWindowFrames) > 10 * kSilence; }
  bool Silent() const { return recorder.Frames() >= kWindowFrames && recorder.RecentPeak(kWindowFrames) < kSilence; }

  // Presses the keys (again every 100 ms: a loaded server may lose a
  // message) until the instrument sounds; false when it never does.
  bool PressUntilHeard(KeyboardProgram& keys, const std::vector<unsigned char>& notes) {
    return SendUntil(keys, 0x90, notes, [&] { return Sounds(); });
  }
  // The same with the keys let go, until the instrument is silent.
  bool ReleaseUntilSilent(KeyboardProgram& keys, const std::vector<unsigned char>& notes) {
    return SendUntil(keys, 0x80, notes, [&] { return Silent(); });
  }

  std::unique_ptr<AppHost> host;
  test::JackRecorder recorder{60.0};
  bool audioRuns = false;
  bool recorderJoined = false;

 private:
  template <typename Condition>
  bool SendUntil(KeyboardProgram& keys, unsigned char status, const std::vector<unsigned char>& notes,
                 Condition condition) {
    auto nextSend = Clock::now();
    return TickUntil([&] {
      if (Clock::now() >= nextSend) {
        for (unsigned char note : notes) keys.Send({status, note, 100});
        nextSend = Clock::now() + 100ms;
      }
      return condition();
    });
  }

  void Tick() {
    std::this_thread::sleep_for(20ms);
    host->OnIdle();
  }

  fs::path mRoot = fs::temp_directory_path() / ("tarnwick-replug-" + std::to_string(::getpid()));
  platform::FakeUserFolders mFolders{mRoot};
};

// Each case: C-E-G held until it sounds, the keyboard's program gone
// without a note-off, back under the same names after the gap; then D
// pressed on the keyboard that came back.
void RunReplugs(const std::vector<Replug>& replugs, int repeats) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ASSERT_GE(JackDriverType(), 0);
  auto keys = std::make_unique<KeyboardProgram>();
  Standalone app;
  ASSERT_TRUE(app.TickUntil([&] { return keys->Ready(); })) << "the keyboard's program never started";
  ASSERT_TRUE(app.audioRuns) << app.host->AudioProblem();
  ASSERT_TRUE(app.recorderJoined);
  ASSERT_EQ(app.host->Midi().OpenInputNames(), std::vector<std::string>{"keys:out"});

  for (int repeat = 0; repeat < repeats; ++repeat) {
    for (const Replug& replug : replugs) {
      SCOPED_TRACE(Describe(replug) + ", repeat " + std::to_string(repeat + 1));
      app.recorder.Restart();
      ASSERT_TRUE(app.PressUntilHeard(*keys, {60, 64, 67})) << "the chord never sounded";
      app.host->PauseDeviceChecks(replug.preferencesOpen);

      const auto gone = Clock::now();
      keys->Kill();
      const bool silent = app.TickUntil([&] { return app.Silent(); });
      const auto silentAfter = Clock::now() - gone;
      EXPECT_TRUE(silent) << "the chord still sounds " << Seconds(kGiveUp) << " s after its keyboard went";
      const auto backAt = gone + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(replug.gapSeconds));
      if (Clock::now() < backAt) app.TickFor(backAt - Clock::now());

      // Back once its port is (the program's own start, slow in a
      // sanitizer's build, is not the instrument's to answer for).
      keys = std::make_unique<KeyboardProgram>();
      ASSERT_TRUE(app.TickUntil([&] { return keys->Ready(); })) << "the keyboard's program never came back";
      const auto back = Clock::now();
      EXPECT_TRUE(app.Silent()) << "the chord sounds again";
      const bool heard = app.PressUntilHeard(*keys, {62});
      const auto heardAfter = Clock::now() - back;
      EXPECT_TRUE(heard) << "the keyboard that came back is never heard";
      std::printf("[ figures  ] %s: silent %.3f s after the keyboard went (aim: within %.0f s), its return heard "
                  "after %.3f s (aim: within %.0f s)\n",
                  Describe(replug).c_str(), Seconds(silentAfter), kSilentAim, Seconds(heardAfter), kHeardAim);

      ASSERT_TRUE(app.ReleaseUntilSilent(*keys, {62})) << "D still sounds after its release";
      app.host->PauseDeviceChecks(false);
    }
  }
}

const std::vector<Replug> kReplugs = {
    {0.0, false}, {0.1, false}, {0.3, false}, {0.5, false}, {1.0, false}, {1.5, false},
    {0.0, true},  {0.5, true},  {1.5, true},
};

TEST(KeyboardReplugJack, AHeldChordFallsSilentWhenItsKeyboardGoesAndTheKeyboardIsHeardWhenItComesBack) {
  RunReplugs(kReplugs, 1);
}

// Ten replugs of each gap (run by hand).
TEST(KeyboardReplugJack, DISABLED_TenReplugsOfEachGap) { RunReplugs(kReplugs, 10); }

}  // namespace
}  // namespace tarn::app
