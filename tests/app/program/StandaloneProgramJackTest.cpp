// The standalone program as a user starts it, under a private Xvfb and a
// private JACK dummy server: started with an empty home it plays a note
// from a JACK MIDI port on the server's playback ports with no visit to
// the Preferences, says so when the server goes away and plays again when
// it is back, also twenty times in a row and when the server stops as it
// quits; a key held when its keyboard goes away ends; a note sent to its MIDI input from a JACK port is recorded from
// its JACK output at the note's pitch, a second start exits at once with 0
// and leaves the running instance's log alone, a start during a quit comes
// up once the quitting instance has gone, so does a signal while it starts,
// a server that refuses its first clients is played on soon after, the
// settings survive the restart,
// shutdown runs in its order, the sound a
// user made survives a crash and a quit, the web view's processes hold none
// of its descriptors, one thread of it takes the requests to end and the
// processes it starts get them back, and "--screenshot" writes a PNG of the
// editor page, also beside a running instance, whose log then says which
// lines are the screenshot's.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <optional>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/AudioDevices.h"
#include "app/MidiDevices.h"
#include "app/QuitDeadline.h"
#include "app/StandaloneState.h"
#include "patch/Tx81zMessages.h"
#include "patch/VoiceParamDescriptors.h"
#include "tests/app/JackRecorder.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/JackMidiWrites.h"
#include "tests/support/JackXrunWatch.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/ProcessTree.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BlockedSignals;
using test::BlocksAny;
using test::BlocksEach;
using test::ChildrenOf;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for the process to end within timeout; its exit code, or -1.
int WaitForExit(pid_t child, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      std::printf("[ ended    ] the program %d was ended by signal %d (%s)\n", static_cast<int>(child), WTERMSIG(status),
                  ::strsignal(WTERMSIG(status)));
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  std::printf("[ ended    ] the program %d did not end within %lld ms\n", static_cast<int>(child),
              static_cast<long long>(timeout.count()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// A program the test started. One still running when the test leaves it
// (a failed assertion) is asked to end, so that no program outlives its
// test and holds on to the JACK server, its clients or the display.
class Program {
 public:
  explicit Program(pid_t pid) : mPid(pid) {}
  Program(Program&& other) noexcept : mPid(std::exchange(other.mPid, -1)) {}
  Program& operator=(Program&& other) noexcept {
    if (mPid > 0) Quit();
    mPid = std::exchange(other.mPid, -1);
    return *this;
  }
  ~Program() {
    if (mPid > 0) Quit();
  }

  pid_t Pid() const { return mPid; }
  // It has not ended. A look only: an ended program is left unreaped for
  // Exit to read its code.
  bool Running() const {
    siginfo_t info{};
    return mPid > 0 && ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // Waits for it to end by itself; its exit code, or -1 (then it was killed).
  int Exit(std::chrono::milliseconds timeout) { return WaitForExit(std::exchange(mPid, -1), timeout); }
  // Asks it to end, as a desktop session does; its exit code.
  int Quit() {
    ::kill(mPid, SIGTERM);
    return Exit(60s);
  }

 private:
  pid_t mPid;
};

// A private home for the program: settings, lock, log.
class ProgramHome {
 public:
  ProgramHome() : mRoot(fs::temp_directory_path() / ("tarnwick-program-" + std::to_string(::getpid()))) {
    fs::remove_all(mRoot);
    for (const char* folder : {"config", "data", "runtime", "temp", "docs"}) fs::create_directories(mRoot / folder);
    fs::permissions(mRoot / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  // A failed test keeps the program's logs as test artefacts: on a busy
  // machine a failure may not come again when it is looked into.
  ~ProgramHome() {
    if (::testing::Test::HasFailure()) KeepLogs();
    fs::remove_all(mRoot);
  }

  fs::path Settings() const { return mRoot / "data" / "Tarnwick" / "settings.ini"; }
  fs::path Log() const { return mRoot / "temp" / "tarnwick.log"; }
  const fs::path& Root() const { return mRoot; }

  // Starts the program with arguments (and environment variables beside
  // the home's); its pid. A program started with another temporary folder
  // keeps its log apart (a new log moves the previous one aside).
  Program Start(const std::vector<std::string>& arguments, const char* temp = "temp",
                const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
    const pid_t child = ::fork();
    if (child != 0) return Program(child);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (mRoot / "runtime").c_str(), 1);
    ::setenv("HOME", (mRoot / "docs").c_str(), 1);
    fs::create_directories(mRoot / temp);
    // The log's folder, as this system names it; the others name none.
    ::setenv("TMPDIR", (mRoot / temp).c_str(), 1);
    ::unsetenv("TEMP");
    ::unsetenv("TMP");
    std::vector<char*> argv;
    std::string program = TARN_STANDALONE;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

 private:
  void KeepLogs() const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path kept = fs::path(TARN_TEST_ARTEFACT_DIR) / "failed" / (test != nullptr ? test->name() : "test");
    std::error_code error;
    fs::create_directories(kept, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(mRoot, error)) {
      const fs::path folder = entry.path();
      if (folder.filename().string().rfind("temp", 0) != 0) continue;
      for (const char* log : {"tarnwick.log", "tarnwick-prev.log", "tarnwick-crash.dmp"}) {
        if (!fs::exists(folder / log)) continue;
        fs::copy_file(folder / log, kept / (folder.filename().string() + "-" + log),
                      fs::copy_options::overwrite_existing, error);
      }
    }
    std::printf("the program's logs are kept in %s\n", kept.c_str());
  }

  fs::path mRoot;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int JackDriverType() {
  const std::vector<std::string> names = AudioDevices::DriverNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Jack") return static_cast<int>(i);
  }
  return -1;
}

fs::path Artefacts() {
  const fs::path folder = fs::path(TARN_TEST_ARTEFACT_DIR);
  fs::create_directories(folder);
  return folder;
}

// Sends A4 and records two seconds of what the program plays on the given
// output port; the pitch heard, 0 when nothing was heard, -1 when the
// recorder took no cycle for ten seconds.
template <typename Keys>
double PlayA4(Keys& keys, test::JackRecorder& recorder, const std::string& output) {
  if (!recorder.Connect(output, 1)) return 0.0;
  recorder.Restart();
  // Silence first, so that the note's start is in the recording.
  if (!WaitFor([&] { return recorder.Frames() > 0; }, 10s)) {
    recorder.Disconnect(output, 1);
    return -1.0;
  }
  const std::vector<unsigned char> noteOn = {0x90, 69, 110};
  const std::vector<unsigned char> noteOff = {0x80, 69, 0};
  keys.Send(noteOn);
  const bool recorded = WaitFor([&] { return recorder.Frames() >= 2 * 48000 - 1024; }, 60s);
  keys.Send(noteOff);
  recorder.Disconnect(output, 1);
  if (!recorded) return 0.0;
  const std::vector<float> heard = recorder.Left();
  std::size_t first = 0;
  while (first < heard.size() && std::fabs(heard[first]) < 1e-4f) ++first;
  if (first + 12000 > heard.size() || test::JackRecorder::Peak(heard) < 0.01) return 0.0;
  const std::vector<float> tone(heard.begin() + static_cast<long>(first) + 2400,
                                heard.begin() + static_cast<long>(first) + 12000);
  return test::JackRecorder::PitchHz(tone, recorder.Rate());
}

// The program's ports that feed the server's playback ports, as a client
// of the test sees them.
std::vector<std::string> FeedingPlayback(test::JackRecorder& probe) {
  std::vector<std::string> feeding;
  for (const char* playback : {"system:playback_1", "system:playback_2"}) {
    for (const std::string& port : probe.Connections(playback)) {
      if (port.rfind(std::string(kAudioClientName) + ":", 0) == 0) feeding.push_back(port);
    }
  }
  return feeding;
}

// Plays A4 on the program's first port to the server's playback until it
// sounds at hz; the last pitch heard. A key press is tried again: on a busy
// machine a JACK client that misses its cycle loses what it sent in it, and
// an edit reaches the sound at the program's next idle tick.
template <typename Keys>
double PlayA4Until(Keys& keys, test::JackRecorder& recorder, double hz) {
  // A recorder that takes no more cycles (a client the server gave up on,
  // on a busy machine) is replaced by a new one.
  std::unique_ptr<test::JackRecorder> replacement;
  double heard = 0.0;
  WaitFor([&] {
    test::JackRecorder& current = replacement != nullptr ? *replacement : recorder;
    const std::vector<std::string> outputs = FeedingPlayback(current);
    heard = outputs.empty() ? 0.0 : PlayA4(keys, current, outputs[0]);
    if (heard < 0.0) {
      replacement = std::make_unique<test::JackRecorder>(2.0);
      heard = 0.0;
    }
    return std::fabs(heard - hz) < hz * 0.02;
  }, 60s);
  return heard;
}

// The log's line for the page's first full render; a picture taken half a
// second later, as the program's own screenshot is, shows it drawn. On a
// busy machine the page took over a minute from its load to its first
// render, and the program tells that render whenever it comes.
bool EditorDrawn(const ProgramHome& home) {
  const auto logged = [&](const char* line) { return ReadText(home.Log()).find(line) != std::string::npos; };
  if (!WaitFor([&] { return logged("Standalone: editor page loaded"); }, 120s)) return false;
  if (!WaitFor([&] { return logged("Standalone: editor drawn"); }, 240s)) return false;
  std::this_thread::sleep_for(500ms);
  return true;
}

// A picture of the whole X screen, kept as a test artefact.
void SaveScreen(const std::string& name) {
  const fs::path picture = Artefacts() / name;
  fs::remove(picture);
  EXPECT_EQ(std::system(("import -window root '" + picture.string() + "'").c_str()), 0);
  EXPECT_TRUE(fs::exists(picture));
}

TEST(StandaloneProgram, FirstStartPlaysAJackKeyboardAndComesBackAfterAServerRestart) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  ASSERT_FALSE(fs::exists(home.Settings()));
  auto keys = std::make_unique<test::JackKeyboard>();
  auto recorder = std::make_unique<test::JackRecorder>(2.0);
  ASSERT_TRUE(recorder->Ok());

  Program program = home.Start({});
  ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(*recorder).size() == 2; }, 120s))
      << "the program does not play on the server's playback ports\n" << ReadText(home.Log());
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("opened 'keys:out'") != std::string::npos; }, 60s))
      << ReadText(home.Log());
  // Named after the program in the JACK graph.
  EXPECT_EQ(recorder->Connections("keys:out"), std::vector<std::string>{"Tarnwick MIDI in:in"});
  EXPECT_EQ(FeedingPlayback(*recorder), (std::vector<std::string>{"Tarnwick:outport 0", "Tarnwick:outport 1"}));
  EXPECT_NEAR(PlayA4Until(*keys, *recorder, 440.0), 440.0, 440.0 * 0.02);
  ASSERT_TRUE(EditorDrawn(home)) << ReadText(home.Log());
  SaveScreen("standalone-first-start.png");
  const std::string settings = ReadText(home.Settings());
  EXPECT_NE(settings.find("driver=" + std::to_string(JackDriverType()) + "\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("sr=48000\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("outdev=system\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("indev=all inputs (merged)\n"), std::string::npos) << settings;

  // The server goes away: the window says so. It comes back (and the
  // keyboard with it): sound and keyboard are back without a visit to the
  // Preferences.
  keys.reset();
  recorder.reset();
  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("\" stopped. Sound comes back") != std::string::npos; },
                      60s))
      << ReadText(home.Log());
  std::this_thread::sleep_for(1s);
  SaveScreen("standalone-jack-gone.png");
  ASSERT_TRUE(server.Restart()) << server.Error();
  keys = std::make_unique<test::JackKeyboard>();
  recorder = std::make_unique<test::JackRecorder>(2.0);
  ASSERT_TRUE(recorder->Ok());
  ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(*recorder).size() == 2; }, 120s)) << ReadText(home.Log());
  ASSERT_TRUE(WaitFor([&] { return !recorder->Connections("keys:out").empty(); }, 60s)) << ReadText(home.Log());
  EXPECT_NEAR(PlayA4Until(*keys, *recorder, 440.0), 440.0, 440.0 * 0.02);
  EXPECT_NE(ReadText(home.Log()).find("Audio: the stream plays again"), std::string::npos);

  EXPECT_EQ(program.Quit(), 0);
}

// A first start on a machine with no sound at all (no JACK server, no sound
// card): the window says which drivers it tried and where to choose.
TEST(StandaloneProgram, FirstStartWithoutAnyOutputSaysWhereToChooseOne) {
  ::setenv("JACK_DEFAULT_SERVER", "tarn-no-such-server", 1);
  ProgramHome home;
  Program program = home.Start({});
  ::unsetenv("JACK_DEFAULT_SERVER");
  ASSERT_TRUE(EditorDrawn(home)) << ReadText(home.Log());
  const std::string log = ReadText(home.Log());
  EXPECT_NE(log.find("Please check the audio settings: no audio driver (ALSA, Pulse, Jack) has an output device. "
                     "Choose one in File > Preferences\u2026"),
            std::string::npos)
      << log;
  SaveScreen("standalone-first-start-no-device.png");
  EXPECT_EQ(program.Quit(), 0);
}

TEST(StandaloneProgram, PlaysANoteFromAJackMidiPortRunsOnceKeepsItsSettingsAndShutsDownInOrder) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  fs::create_directories(home.Settings().parent_path());
  {
    std::ofstream settings(home.Settings());
    settings << "[audio]\ndriver=" << JackDriverType() << "\nsr=48000\nbuffer=96\n[midi]\nindev=keys:out\noutdev=off\n";
  }
  // The keyboard: a JACK MIDI port of this process.
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());

  Program program = home.Start({});
  // Its ports take connections once its client is active, which it is
  // when it feeds the playback ports (its ports exist before that).
  ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 120s))
      << "the program's audio output did not appear\n" << ReadText(home.Log());
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("opened 'keys:out'") != std::string::npos; }, 60s))
      << ReadText(home.Log());

  // A second start finds the first and ends with 0 instead of opening a
  // window of its own.
  EXPECT_EQ(home.Start({}, "temp-second").Exit(60s), 0);
  EXPECT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("asked this window to come forward") != std::string::npos; }, 30s));

  EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);

  // Asked to end once its window runs, as a desktop session would.
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  EXPECT_EQ(program.Quit(), 0);
  const std::string log = ReadText(home.Log());
  const std::size_t editor = log.find("Standalone: editor closed");
  const std::size_t audio = log.find("Audio: stream stopped");
  const std::size_t midi = log.find("CloseMergedMIDIInputs: closed 1 merged inputs");
  const std::size_t last = log.find("Standalone: shut down");
  ASSERT_NE(editor, std::string::npos) << log;
  ASSERT_NE(audio, std::string::npos) << log;
  ASSERT_NE(midi, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(editor, audio);
  EXPECT_LT(audio, midi);
  EXPECT_LT(midi, last);

  // The settings as they were given, completed and with the device that played.
  const std::string settings = ReadText(home.Settings());
  EXPECT_NE(settings.find("driver=" + std::to_string(JackDriverType()) + "\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("sr=48000\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("buffer=96\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("indev=keys:out\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("outdev=system\n"), std::string::npos) << settings;

  // A restart reads them back and plays on the same device.
  Program again = home.Start({});
  EXPECT_TRUE(WaitFor([&] { return recorder.Ports(kAudioClientName, JackPortIsOutput).size() == 2; }, 120s));
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  EXPECT_EQ(again.Quit(), 0);
  EXPECT_EQ(ReadText(home.Settings()), settings);
}

// The voice's transposition (24 = none) as the program's state file holds
// it; -1 when there is no whole state to read.
int SavedTranspose(const fs::path& stateFile) {
  const std::string bytes = ReadText(stateFile);
  std::vector<uint8_t> chunk;
  std::string why;
  if (!StandaloneStateChunk(std::vector<uint8_t>(bytes.begin(), bytes.end()), chunk, why)) return -1;
  // The voice's common values follow the four operators' in the parameter
  // doubles at the chunk's start.
  int index = -1;
  for (std::size_t row = 0; row < CommonParamTable.size(); ++row) {
    const CommonParamDescriptor& common = CommonParamTable[row];
    if (common.block == Tx81zBlock::Vced && common.number == 62) index = 4 * kOperatorParamRows + static_cast<int>(row);
  }
  if (index < 0 || chunk.size() < static_cast<std::size_t>(index + 1) * sizeof(double)) return -1;
  double value = 0.0;
  std::memcpy(&value, chunk.data() + static_cast<std::size_t>(index) * sizeof(double), sizeof value);
  return static_cast<int>(std::lround(value));
}

// Settings that play on the private server's JACK at 48 kHz with the
// given period, listening to the given inputs (tab between names).
void WriteJackSettings(const ProgramHome& home, int bufferFrames, const std::string& inputs) {
  fs::create_directories(home.Settings().parent_path());
  std::ofstream(home.Settings()) << "[audio]\ndriver=" << JackDriverType() << "\nsr=48000\nbuffer=" << bufferFrames
                                 << "\n[midi]\nindev=" << inputs << "\noutdev=off\n";
}

// Starts the program and waits until it plays on JACK and hears the keys.
Program StartPlaying(const ProgramHome& home, test::JackRecorder& probe) {
  Program program = home.Start({});
  EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(probe).size() == 2; }, 120s))
      << "the program does not play on the server's playback ports\n" << ReadText(home.Log());
  EXPECT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("opened 'keys:out'") != std::string::npos; }, 60s))
      << ReadText(home.Log());
  return program;
}

// A crash leaves the file as the last calm moment wrote it; a quit writes
// the state of the moment. Each is what the next start plays.
TEST(StandaloneProgram, KeepsTheSoundAcrossAQuitAndACrash) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 96, "keys:out");
  // Before the keyboard, which it watches.
  const test::JackMidiWrites writes;
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  const fs::path stateFile = home.Root() / "config" / "Tarnwick" / "standalone-state.bin";
  const test::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Watching());
  // The voice edited as the unit edits it: transposed by semitones. The
  // program writes its state within seconds of a change. A state that
  // does not show the change by then is a fault, unless the keyboard's port
  // wrote the message into a period right before an xrun of the server: a
  // client late for its cycle loses the MIDI sent in it, so only then is
  // the message sent again.
  const auto transpose = [&](int semitones) {
    const std::vector<unsigned char> message = BuildVcedParamChange(0, 62, 24 + semitones);
    for (int attempt = 1; attempt <= 5; ++attempt) {
      const int writtenBefore = writes.Count(message);
      std::string error;
      if (!keys.Send(message, &error)) {
        ADD_FAILURE() << "the keyboard did not take the transposition: " << error;
        return false;
      }
      if (WaitFor([&] { return SavedTranspose(stateFile) == 24 + semitones; }, 30s)) return true;
      const std::vector<jack_nframes_t> written = writes.Frames(message, writtenBefore);
      if (written.empty()) {
        ADD_FAILURE() << "the keyboard's port never wrote the transposition into a period";
        return false;
      }
      const auto lostInAnXrun = [&](jack_nframes_t frame) { return xruns.XrunAround(frame, frame); };
      if (std::none_of(written.begin(), written.end(), lostInAnXrun)) {
        // Where the writes fell among the xruns, for the failure.
        const std::vector<jack_nframes_t> xrunFrames = xruns.XrunFrames();
        for (const jack_nframes_t frame : written) {
          int64_t nearest = INT64_MAX;
          for (const jack_nframes_t xrun : xrunFrames) {
            const int64_t distance = static_cast<int32_t>(xrun - frame);
            if (std::llabs(distance) < std::llabs(nearest)) nearest = distance;
          }
          std::printf("the keyboard wrote the transposition by %d at frame %u; the nearest of %zu xruns %lld frames "
                      "from it\n", semitones, frame, xrunFrames.size(), static_cast<long long>(nearest));
        }
        return false;
      }
      std::printf("the transposition by %d was lost in an xrun right after the keyboard wrote it; sent again\n",
                  semitones);
    }
    return false;
  };
  const auto soundsAt = [&](double hz) { return std::fabs(PlayA4Until(keys, recorder, hz) - hz) < hz * 0.02; };

  const auto quit = [&](Program& program) {
    EXPECT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
    EXPECT_EQ(program.Quit(), 0);
  };

  Program program = StartPlaying(home, recorder);
  const char* const notTaken = "the program's state never showed the transposition\n";
  ASSERT_TRUE(transpose(12)) << notTaken << ReadText(home.Log());
  ASSERT_TRUE(soundsAt(880.0));
  // Written once the edit was calm (the state shows it): what a crash from
  // here on leaves.
  const std::string leftByACrash = ReadText(stateFile);
  ASSERT_TRUE(transpose(7)) << notTaken << ReadText(home.Log());
  ASSERT_TRUE(soundsAt(659.26));
  quit(program);

  program = StartPlaying(home, recorder);
  EXPECT_NE(ReadText(home.Log()).find("StandaloneState: restored"), std::string::npos);
  EXPECT_TRUE(soundsAt(659.26)) << "the state it had when it quit";
  quit(program);

  std::ofstream(stateFile, std::ios::binary | std::ios::trunc) << leftByACrash;
  program = StartPlaying(home, recorder);
  EXPECT_TRUE(soundsAt(880.0)) << "the state a crash left";
  quit(program);
}

// The server frozen (answering nothing, as a hung server) while it lives.
class FrozenServer {
 public:
  explicit FrozenServer(test::JackDummyServer& server) : mServer(server) { mServer.Freeze(); }
  ~FrozenServer() { mServer.Thaw(); }
  FrozenServer(const FrozenServer&) = delete;
  FrozenServer& operator=(const FrozenServer&) = delete;

 private:
  test::JackDummyServer& mServer;
};

// Transposes the voice (24 = none) as the unit does, and gives the program
// half a second from the period its keyboard wrote the message in (on a
// busy machine the server may run that period late): an edit made just
// before a quit. A message written while the server missed cycles may have
// been lost, so then it is made again, by another value; the value made
// last.
int TransposeJustBefore(test::JackKeyboard& keys, const test::JackMidiWrites& writes,
                        const test::JackXrunWatch& xruns) {
  int value = 24;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    const int xrunsBefore = xruns.Xruns();
    value = 24 + attempt;
    const std::vector<unsigned char> message = BuildVcedParamChange(0, 62, value);
    std::string error;
    EXPECT_TRUE(keys.Send(message, &error)) << error;
    EXPECT_TRUE(WaitFor([&] { return writes.Count(message) > 0; }, 30s))
        << "the keyboard's port never wrote the transposition into a period";
    std::this_thread::sleep_for(500ms);
    if (xruns.Xruns() == xrunsBefore) break;
  }
  return value;
}

// The server stops answering as the program quits, half a second after an
// edit: the program ends all the same within the bound of a quit's last
// steps (and room for a loaded machine to write the files before them),
// and its state file holds the edit.
TEST(StandaloneProgram, EndsWithinBoundsAndKeepsTheLastEditWhenTheServerFreezesAtAQuit) {
  // Long periods: a busy machine makes fewer of them late.
  test::JackDummyServer server(1024);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 1024, "keys:out");
  const fs::path stateFile = home.Root() / "config" / "Tarnwick" / "standalone-state.bin";
  // Before the keyboard, which it watches.
  const test::JackMidiWrites writes;
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  test::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Watching());
  Program program = StartPlaying(home, recorder);
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s))
      << ReadText(home.Log());

  const int transpose = TransposeJustBefore(keys, writes, xruns);
  // The program writes a change only after it stayed a second: what the
  // file holds from here on is the quit's.
  ASSERT_NE(SavedTranspose(stateFile), transpose);
  std::optional<FrozenServer> frozen;
  frozen.emplace(server);
  const auto asked = std::chrono::steady_clock::now();
  ::kill(program.Pid(), SIGTERM);
  // The bound is on the program: the kernel's freeing of its memory after
  // that is not (a sanitizer's build took up to 12 s more at load 16).
  const bool ended = WaitFor([&] { return test::EndBegun(program.Pid()); }, kLongestClosing + test::kLoadMargin);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  const int code = program.Exit(std::chrono::duration_cast<std::chrono::milliseconds>(test::kGiveUp));
  frozen.reset();
  const std::string log = ReadText(home.Log());
  EXPECT_TRUE(ended) << "the program did not end within "
                     << std::chrono::duration_cast<std::chrono::seconds>(kLongestClosing + test::kLoadMargin).count()
                     << " s of the quit (" << took << " s)\n" << log;
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(SavedTranspose(stateFile), transpose) << log;
  std::printf("[ figures  ] a quit with the server frozen ended after %.2f s (aim: within 10 s; the devices' closing "
              "is bound to %.0f s; transposed to %d)\n",
              took, std::chrono::duration<double>(kLongestClosing).count(), transpose);
}

// Long, so not part of the suite (run it with --gtest_also_run_disabled_tests):
// the program quits again and again on a live server while it plays with
// two MIDI inputs open, each a client of its own; no quit may hang or be
// cut short. TARN_QUITS says how many (200 when unset).
TEST(StandaloneProgram, DISABLED_NeverHangsInManyQuitsWithTwoMidiInputs) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out\tpads:out");
  test::JackKeyboard keys;
  test::JackKeyboard pads("pads");
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  const char* wanted = std::getenv("TARN_QUITS");
  const int quits = wanted != nullptr ? std::atoi(wanted) : 200;
  int hangs = 0;
  int cutShort = 0;
  std::vector<double> took;
  for (int quit = 1; quit <= quits; ++quit) {
    // The last run's log and clients gone, so that what follows is this run's.
    fs::remove(home.Log());
    ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).empty(); }, 60s));
    Program program = home.Start({});
    // Asked to end once its window runs (it answers the request from then on).
    const bool playing = WaitFor([&] {
      const std::string log = ReadText(home.Log());
      return FeedingPlayback(recorder).size() == 2 && log.find("opened 'keys:out'") != std::string::npos &&
             log.find("opened 'pads:out'") != std::string::npos &&
             log.find("editor page loaded") != std::string::npos;
    }, 120s);
    ASSERT_TRUE(playing) << ReadText(home.Log());
    const auto asked = std::chrono::steady_clock::now();
    ::kill(program.Pid(), SIGTERM);
    const int code = program.Exit(60s);
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    const std::string log = ReadText(home.Log());
    if (code != 0) {
      ++hangs;
      std::printf("quit %d: no end within 60 s\n%s\n", quit, log.c_str());
    } else if (log.find("did not close within") != std::string::npos) {
      ++cutShort;
      std::printf("quit %d: the devices' closing was cut short\n%s\n", quit, log.c_str());
    }
    if (quit % 10 == 0 || quit == quits) {
      std::vector<double> sorted = took;
      std::sort(sorted.begin(), sorted.end());
      double load = 0.0;
      std::ifstream("/proc/loadavg") >> load;
      std::printf("[ figures  ] %d quits: %d hung, %d cut short; a quit took %.2f s (median), %.2f s (longest); "
                  "load %.1f\n",
                  quit, hangs, cutShort, sorted[sorted.size() / 2], sorted.back(), load);
      std::fflush(stdout);
    }
  }
  EXPECT_EQ(hangs, 0);
  EXPECT_EQ(cutShort, 0);
}

// Presses A4 (released first) and records a tenth of a second of what
// the recorder's first input hears: whether it was sound.
template <typename Keys>
bool PressedKeyHeard(Keys& keys, test::JackRecorder& recorder) {
  const std::vector<unsigned char> noteOff = {0x80, 69, 0};
  const std::vector<unsigned char> noteOn = {0x90, 69, 110};
  keys.Send(noteOff);
  recorder.Restart();
  keys.Send(noteOn);
  if (!WaitFor([&] { return recorder.Frames() >= 4800; }, 10s)) return false;
  const std::vector<float> heard = recorder.Left();
  return test::JackRecorder::Peak(heard) > 0.01;
}

// The server stops and starts again twenty times in a row while a note
// plays, and a last time as the program quits: the program never ends or
// hangs, its window says each time that the device stopped, and after each
// restart a key pressed is heard again, whichever comes back first: the
// keyboard, the stream, or a keyboard whose port is there before its
// program is active (JACK joins no port of a program that is not active
// yet). How soon after the server took clients again is printed beside the
// program's aim of five seconds: a loaded server runs new clients late.
// RtAudio's closes from a
// thread of its own come late here (preloaded), as they may on a busy
// machine, so a program that left its JACK stream to RtAudio's own
// shutdown would meet its race every time.
TEST(StandaloneProgram, SurvivesTwentyServerStopsWhilePlayingAndPlaysAgainAfterEachRestart) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  Program program = home.Start({}, "temp", {{"LD_PRELOAD", TARN_LATE_RTAUDIO_CLOSES}});
  ASSERT_TRUE(EditorDrawn(home)) << ReadText(home.Log());
  constexpr int kStops = 20;
  constexpr double kSoundBackAim = 5.0;
  const std::string stoppedText = "\" stopped. Sound comes back";
  const auto seconds = [](std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::vector<double> toStream;  // seconds from a restart until the program feeds the playback ports
  std::vector<double> toSound;   // ... until a key pressed is heard
  auto restarted = std::chrono::steady_clock::now();
  // How the keyboard comes back after a restart.
  enum class Return { kBeforeTheStream, kOnceTheStreamPlays, kActiveOnceOpened };
  const char* const returnNames[] = {"before the stream", "once the stream plays",
                                     "its port at once, active once the program opened it"};

  for (int round = 0; round <= kStops; ++round) {
    const Return how = round == 0 ? Return::kBeforeTheStream : static_cast<Return>(round % 3);
    SCOPED_TRACE(std::to_string(round) + ", the keyboard back " + returnNames[static_cast<int>(how)]);
    std::unique_ptr<test::JackKeyboard> keys;
    std::unique_ptr<test::JackKeyboardActivatedLater> lateKeys;
    const std::size_t opened = Count(ReadText(home.Log()), "opened 'keys:out'");
    if (how == Return::kBeforeTheStream) keys = std::make_unique<test::JackKeyboard>();
    if (how == Return::kActiveOnceOpened) {
      lateKeys = std::make_unique<test::JackKeyboardActivatedLater>();
      ASSERT_TRUE(lateKeys->Ok());
      ASSERT_TRUE(WaitFor([&] { return Count(ReadText(home.Log()), "opened 'keys:out'") > opened; }, 60s))
          << ReadText(home.Log());
      ASSERT_TRUE(lateKeys->Activate());
    }
    auto recorder = std::make_unique<test::JackRecorder>(2.0);
    ASSERT_TRUE(recorder->Ok());
    ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(*recorder).size() == 2; }, 120s)) << ReadText(home.Log());
    if (round > 0) toStream.push_back(seconds(std::chrono::steady_clock::now() - restarted));
    if (how == Return::kOnceTheStreamPlays) keys = std::make_unique<test::JackKeyboard>();
    ASSERT_TRUE(keys == nullptr || keys->Ok());
    const auto send = [&](const std::vector<unsigned char>& message) {
      if (keys != nullptr) keys->Send(message);
      if (lateKeys != nullptr) lateKeys->Send(message);
    };
    // A key pressed until it is heard (its input connects when the program
    // finds the keyboard again); the last press stays held while the
    // server stops.
    const std::string output = FeedingPlayback(*recorder)[0];
    ASSERT_TRUE(recorder->Connect(output, 1));
    const bool heard = WaitFor([&] {
      return keys != nullptr ? PressedKeyHeard(*keys, *recorder) : PressedKeyHeard(*lateKeys, *recorder);
    }, 120s);
    ASSERT_TRUE(heard) << "no sound after restart " << round << "\n" << ReadText(home.Log());
    if (round > 0) toSound.push_back(seconds(std::chrono::steady_clock::now() - restarted));
    recorder->Disconnect(output, 1);
    if (round % 5 == 0) {
      const double hz = keys != nullptr ? PlayA4Until(*keys, *recorder, 440.0) : PlayA4Until(*lateKeys, *recorder, 440.0);
      EXPECT_NEAR(hz, 440.0, 440.0 * 0.02);
    }
    send({0x90, 69, 110});
    // This process's clients of the server go first.
    keys.reset();
    lateKeys.reset();
    recorder.reset();
    if (round == kStops) break;

    server.Kill();
    ASSERT_TRUE(WaitFor([&] { return Count(ReadText(home.Log()), stoppedText) == static_cast<std::size_t>(round + 1); },
                        60s))
        << "the window does not say that the device stopped\n" << ReadText(home.Log());
    ASSERT_TRUE(program.Running()) << ReadText(home.Log());
    if (round == 0) {
      std::this_thread::sleep_for(1s);
      SaveScreen("standalone-jack-stopped-while-playing.png");
    }
    ASSERT_TRUE(server.Restart()) << server.Error();
    restarted = std::chrono::steady_clock::now();
  }

  // The last stop as the program quits.
  std::thread stop([&] { server.Kill(); });
  EXPECT_EQ(program.Quit(), 0);
  stop.join();
  const std::string log = ReadText(home.Log());
  EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
  EXPECT_NE(log.find("Standalone: shut down"), std::string::npos) << log;

  ASSERT_EQ(toSound.size(), static_cast<std::size_t>(kStops));
  std::sort(toStream.begin(), toStream.end());
  std::sort(toSound.begin(), toSound.end());
  std::printf("[ figures  ] %d server restarts: stream back after %.2f s (median), %.2f s (longest); a key heard "
              "after %.2f s (median), %.2f s (longest) (aim: within %.0f s)\n",
              kStops, toStream[toStream.size() / 2], toStream.back(), toSound[toSound.size() / 2], toSound.back(),
              kSoundBackAim);
}

// A keyboard that goes with A4 held down (unplugged, or its program ended
// without a note-off): once the program notices that the input went away,
// the note ends as the key's release would have ended it, and the program
// is silent after the note's release.
TEST(StandaloneProgram, AKeyHeldWhenItsKeyboardGoesAwayIsSilentAfterItsRelease) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  auto keys = std::make_unique<test::JackKeyboard>();
  test::JackRecorder recorder(4.0);
  ASSERT_TRUE(recorder.Ok());
  Program program = StartPlaying(home, recorder);
  const std::vector<std::string> outputs = FeedingPlayback(recorder);
  ASSERT_FALSE(outputs.empty()) << ReadText(home.Log());
  ASSERT_TRUE(recorder.Connect(outputs[0], 1));
  // Pressed (again, should a press be lost) until it sounds; then held.
  ASSERT_TRUE(WaitFor([&] { return PressedKeyHeard(*keys, recorder); }, 60s)) << ReadText(home.Log());

  keys.reset();
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("MIDI input 'keys:out' went away") != std::string::npos; },
                      60s))
      << ReadText(home.Log());
  recorder.Restart();
  ASSERT_TRUE(WaitFor([&] { return recorder.Frames() >= 4 * 48000 - 1024; }, 120s));
  const std::vector<float> after = recorder.Left();
  const std::vector<float> lastSecond(after.end() - 48000, after.end());
  EXPECT_LT(test::JackRecorder::Peak(lastSecond), 1e-4)
      << "A4 still sounds " << after.size() / 48000.0 << " s after its keyboard went";
  EXPECT_EQ(program.Quit(), 0);
}

// What a process's descriptors above the standard three point to, by number.
std::map<std::string, std::string> DescriptorTargets(pid_t pid) {
  std::map<std::string, std::string> targets;
  std::error_code error;
  const fs::path folder = fs::path("/proc") / std::to_string(pid) / "fd";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string fd = entry.path().filename();
    if (fd == "0" || fd == "1" || fd == "2") continue;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error) targets[fd] = target.string();
  }
  return targets;
}

// Whether a descriptor of one process and one of another are one open file
// (shared by inheritance), not merely files of the same name; -1 with errno
// when the kernel cannot tell.
int SameOpenFile(pid_t first, int firstFd, pid_t second, int secondFd) {
  const long order = ::syscall(SYS_kcmp, first, second, KCMP_FILE, firstFd, secondFd);
  return order < 0 ? -1 : order == 0 ? 1 : 0;
}

// A process's or thread's command name, from /proc.
std::string CommandOf(const fs::path& process) {
  std::string name = ReadText(process / "comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The web view's processes, started by the program while its JACK clients
// (audio, a MIDI input, the server watch) are open, hold none of the
// program's descriptors: neither JACK's, nor the web engine's own in the
// program (its random device), nor any the program inherited.
TEST(StandaloneProgram, TheWebViewsProcessesHoldNoneOfTheProgramsDescriptors) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  Program program = StartPlaying(home, recorder);
  ASSERT_TRUE(EditorDrawn(home)) << ReadText(home.Log());

  const std::map<std::string, std::string> own = DescriptorTargets(program.Pid());
  ASSERT_FALSE(own.empty());
  const std::vector<pid_t> children = ChildrenOf(program.Pid());
  ASSERT_FALSE(children.empty()) << "the web view started no process";
  std::size_t compared = 0;
  for (pid_t child : children) {
    const std::string name = CommandOf(fs::path("/proc") / std::to_string(child));
    for (const auto& [fd, target] : DescriptorTargets(child)) {
      for (const auto& [ownFd, ownTarget] : own) {
        const int same = SameOpenFile(program.Pid(), std::stoi(ownFd), child, std::stoi(fd));
        // A descriptor closed between the listing and the look is no one's.
        if (same < 0 && errno == EBADF) continue;
        ASSERT_GE(same, 0) << "the kernel cannot compare descriptors: " << std::strerror(errno);
        EXPECT_EQ(same, 0) << name << " holds the program's " << ownTarget << " (its descriptor " << ownFd
                           << ") as descriptor " << fd;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0u);
  EXPECT_EQ(program.Quit(), 0);
}

// The system call a thread waits in now; -1 when it runs or has gone.
long WaitsIn(const fs::path& task) {
  std::istringstream in(ReadText(task / "syscall"));
  long call = -1;
  return in >> call ? call : -1;
}

std::string NameOf(const fs::path& process) {
  return CommandOf(process) + " (" + process.filename().string() + ")";
}

// Every thread of the program, whichever library made it, has the requests
// to end blocked but one, which waits for them (the kernel shows them
// unblocked in a thread that waits for them): none is ever taken by a
// thread that handles it late or not at all. The processes it starts (the
// web view's) get them back, and end on them as any program does.
TEST(StandaloneProgram, OneThreadTakesTheRequestsToEndAndTheProcessesItStartsGetThemBack) {
  const std::initializer_list<int> requests = {SIGTERM, SIGINT, SIGHUP};
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  Program program = StartPlaying(home, recorder);
  ASSERT_TRUE(EditorDrawn(home)) << ReadText(home.Log());
  EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);

  const fs::path process = fs::path("/proc") / std::to_string(program.Pid());
  std::vector<std::string> threads, takers, unblocked;
  // Threads come and go, and the one that waits runs now and then: looked
  // at again until a look finds each thread at rest.
  const bool one = WaitFor([&] {
    threads.clear();
    takers.clear();
    unblocked.clear();
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(process / "task", error)) {
      const uint64_t blocked = BlockedSignals(task.path() / "status");
      if (!fs::exists(task.path())) continue;
      threads.push_back(NameOf(task.path()));
      if (BlocksEach(blocked, requests)) continue;
      (WaitsIn(task.path()) == SYS_rt_sigtimedwait ? takers : unblocked).push_back(threads.back());
    }
    return unblocked.empty() && takers.size() == 1;
  }, std::chrono::duration_cast<std::chrono::milliseconds>(test::kGiveUp));
  std::string names;
  for (const std::string& thread : unblocked) names += " " + thread;
  EXPECT_TRUE(one) << takers.size() << " threads wait for the requests; these take them otherwise:" << names;
  std::printf("[ figures  ] %zu threads: %zu wait for the requests to end (aim: 1), %zu others do not block them "
              "(aim: 0)\n",
              threads.size(), takers.size(), unblocked.size());

  std::vector<pid_t> started = ChildrenOf(program.Pid());
  ASSERT_FALSE(started.empty()) << "the web view started no process";
  for (std::size_t i = 0; i < started.size(); ++i) {
    for (pid_t grandchild : ChildrenOf(started[i])) started.push_back(grandchild);
  }
  for (pid_t child : started) {
    const fs::path path = fs::path("/proc") / std::to_string(child);
    EXPECT_FALSE(BlocksAny(BlockedSignals(path / "status"), requests)) << NameOf(path) << " keeps them blocked";
  }
  EXPECT_EQ(program.Quit(), 0);
}

TEST(StandaloneProgram, ScreenshotShowsTheEditorPage) {
  ProgramHome home;
  const fs::path picture = home.Root() / "window.png";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(home.Start({"--screenshot", picture.string()}).Exit(180s), 0) << ReadText(home.Log());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(fs::exists(picture)) << ReadText(home.Log());
  fs::copy_file(picture, Artefacts() / "standalone-window.png", fs::copy_options::overwrite_existing);
  std::printf("screenshot run: %lld ms\n", static_cast<long long>(took.count()));

  int width = 0, height = 0, components = 0;
  unsigned char* pixels = stbi_load(picture.c_str(), &width, &height, &components, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 1420);
  EXPECT_EQ(height, 900);
  EXPECT_EQ(components, 4);
  bool opaque = true;
  long differing = 0;
  for (long i = 0; i < static_cast<long>(width) * height; ++i) {
    if (pixels[4 * i + 3] != 255) opaque = false;
    if (pixels[4 * i] != pixels[0] || pixels[4 * i + 1] != pixels[1] || pixels[4 * i + 2] != pixels[2]) ++differing;
  }
  const unsigned char pixels0[3] = {pixels[0], pixels[1], pixels[2]};
  stbi_image_free(pixels);
  EXPECT_TRUE(opaque);
  // The page's own colours, not the empty web view's white, and the editor
  // itself, not the splash of one colour the page shows until it has drawn
  // the plug-in's state: its panels cover most of the window.
  EXPECT_FALSE(pixels0[0] == 255 && pixels0[1] == 255 && pixels0[2] == 255) << "the page drew nothing";
  EXPECT_GT(differing, static_cast<long>(width) * height / 4) << "the picture shows the splash, not the editor";
  std::printf("first pixel %d %d %d, %ld pixels differ from it\n", pixels0[0], pixels0[1], pixels0[2], differing);
  EXPECT_NE(ReadText(home.Log()).find("editor page loaded"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.Root() / "runtime" / ("tarnwick-" + std::to_string(::getuid()) + ".sock")))
      << "the instance socket goes with the program";
}

// The lines of the log that contain part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A screenshot while the program runs is taken by the second process
// itself: the picture is written, the running instance is not disturbed
// and its settings file stays as it was. Its lines in the running
// instance's log say whose they are: none reads as the running program's
// (that it shut down, that its editor closed).
TEST(StandaloneProgram, AScreenshotIsTakenWhileAnotherInstanceRuns) {
  ProgramHome home;
  Program running = home.Start({"--no-io"});
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s))
      << ReadText(home.Log());
  const std::string settings = ReadText(home.Settings());
  const fs::path picture = home.Root() / "beside.png";
  EXPECT_EQ(home.Start({"--screenshot", picture.string()}, "temp-shot").Exit(180s), 0);
  EXPECT_TRUE(fs::exists(picture));
  EXPECT_EQ(ReadText(home.Log()).find("asked this window to come forward"), std::string::npos);
  EXPECT_EQ(ReadText(home.Settings()), settings);
  // With the same log folder its lines join the running instance's log,
  // which keeps everything it held.
  const std::string before = ReadText(home.Log());
  const fs::path second = home.Root() / "beside-2.png";
  Program shot = home.Start({"--screenshot", second.string()});
  const std::string whose = "] [screenshot " + std::to_string(shot.Pid()) + "] ";
  EXPECT_EQ(shot.Exit(180s), 0);
  EXPECT_TRUE(fs::exists(second));
  const std::string log = ReadText(home.Log());
  EXPECT_EQ(log.compare(0, before.size(), before), 0) << "the running instance's log lost what it held\n" << log;
  EXPECT_NE(log.find(whose + "===== Tarnwick logger opened", before.size()), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(home.Log().parent_path() / "tarnwick-prev.log")) << "the screenshot set the log aside";
  const std::string added = log.substr(before.size());
  for (const char* theScreenshots : {"Standalone: shut down", "Standalone: editor closed", "Standalone: screenshot"}) {
    const std::vector<std::string> lines = LinesWith(added, theScreenshots);
    EXPECT_FALSE(lines.empty()) << theScreenshots << "\n" << added;
    for (const std::string& line : lines) EXPECT_NE(line.find(whose), std::string::npos) << line;
  }
  EXPECT_TRUE(running.Running());
  EXPECT_EQ(running.Quit(), 0);
}

TEST(StandaloneProgram, AScreenshotThatCannotBeSavedEndsWithAnError) {
  ProgramHome home;
  EXPECT_NE(home.Start({"--screenshot", (home.Root() / "missing" / "window.png").string()}).Exit(180s), 0);
  EXPECT_NE(ReadText(home.Log()).find("screenshot not saved"), std::string::npos);
}

// A running instance's log is its own: starts refused while it runs (each
// with the same temporary folder) neither set it aside nor delete it, and
// the running instance goes on writing into it.
TEST(StandaloneProgram, ARunningInstancesLogSurvivesThreeRefusedStarts) {
  ProgramHome home;
  Program running = home.Start({"--no-io"});
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s))
      << ReadText(home.Log());
  const std::string before = ReadText(home.Log());
  const std::string forward = "asked this window to come forward";
  for (std::size_t start = 1; start <= 3; ++start) {
    EXPECT_EQ(home.Start({}).Exit(60s), 0);
    EXPECT_TRUE(WaitFor([&] { return Count(ReadText(home.Log()), forward) == start; }, 30s))
        << "the running instance's log does not tell refused start " << start << "\n" << ReadText(home.Log());
  }
  const std::string log = ReadText(home.Log());
  EXPECT_EQ(log.compare(0, before.size(), before), 0) << "the running instance's log lost what it held\n" << log;
  EXPECT_FALSE(fs::exists(home.Log().parent_path() / "tarnwick-prev.log")) << "a refused start set a log aside";
  EXPECT_EQ(Count(log, "Tarnwick logger opened"), 1u) << "a refused start wrote into the running instance's log\n" << log;
  EXPECT_EQ(log.find("Standalone: shut down"), std::string::npos) << log;
  EXPECT_EQ(running.Quit(), 0);
}

// Whether the program waits for the instance lock: it has the lock file
// open (an instance that runs has it too).
bool HoldsLockFileOpen(pid_t pid, const fs::path& lock) {
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == lock) return true;
  }
  return false;
}

// A quit held (by the preloaded held_quit) as its stream stops, until the
// test lets it go: it still holds the instance lock, answering no start.
class HeldQuit {
 public:
  explicit HeldQuit(const ProgramHome& home) : mHold(home.Root() / "hold-the-quit") { std::ofstream(mHold.string()); }
  ~HeldQuit() { LetGo(); }
  // For the program whose quit it holds.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"LD_PRELOAD", TARN_HELD_QUIT}, {"TARN_HELD_QUIT", mHold.string()}};
  }
  bool Held() const { return fs::exists(mHold.string() + ".held"); }
  void LetGo() const { fs::remove(mHold); }

 private:
  fs::path mHold;
};

// A start while the previous instance quits (it holds the instance lock for
// its last steps and answers no start) waits for it and comes up once it
// has gone: its window, and its sound on the server. The quit is held as
// its stream stops until the start is seen waiting, so that the two
// certainly meet; then it goes on, on a live server or on one that stops
// answering (the quit then ends by its bound, its JACK clients left to the
// server).
TEST(StandaloneProgram, AStartDuringAQuitComesUpOnceTheQuittingInstanceHasGone) {
  struct Case {
    const char* name;
    bool frozenAsTheQuitGoesOn;
  };
  const Case cases[] = {
      {"a quit on a live server", false},
      {"a quit on a server that stops answering", true},
  };
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHome home;
    WriteJackSettings(home, 256, "keys:out");
    test::JackRecorder recorder(2.0);
    ASSERT_TRUE(recorder.Ok());
    const HeldQuit held(home);
    Program quitting = home.Start({}, "temp", held.Environment());
    ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 120s)) << ReadText(home.Log());
    ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s))
        << ReadText(home.Log());
    ::kill(quitting.Pid(), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return held.Held(); }, 60s)) << "the quit never stopped its stream\n"
                                                             << ReadText(home.Log());
    // A temporary folder of its own, so that each log tells its own story.
    Program next = home.Start({}, "temp-next");
    const fs::path nextLog = home.Root() / "temp-next" / "tarnwick.log";
    const fs::path lock = home.Root() / "runtime" / ("tarnwick-" + std::to_string(::getuid()) + ".lock");
    EXPECT_TRUE(WaitFor([&] { return HoldsLockFileOpen(next.Pid(), lock); }, 60s)) << "the start did not wait";
    EXPECT_TRUE(quitting.Running()) << "the quitting instance ended before the start came";
    EXPECT_TRUE(next.Running());
    EXPECT_FALSE(fs::exists(nextLog)) << "a start that waits wrote a log\n" << ReadText(nextLog);
    std::optional<FrozenServer> frozen;
    if (c.frozenAsTheQuitGoesOn) frozen.emplace(server);
    held.LetGo();
    EXPECT_EQ(quitting.Exit(30s), 0) << ReadText(home.Log());
    frozen.reset();
    EXPECT_TRUE(WaitFor([&] { return ReadText(nextLog).find("editor page loaded") != std::string::npos; }, 120s))
        << "the start made while an instance quit did not come up\n" << ReadText(nextLog);
    EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 60s)) << ReadText(nextLog);
    EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);
    EXPECT_EQ(next.Quit(), 0);
  }
}

// A start that waited for a quitting instance longer than the quit's bound
// (and a little more) gives up, with an error a script can see. The lock is
// held as a quitting instance holds it: taken, with no one answering.
TEST(StandaloneProgram, AStartGivesUpWithAnErrorWhenTheQuittingInstanceDoesNotEnd) {
  ProgramHome home;
  const fs::path lock = home.Root() / "runtime" / ("tarnwick-" + std::to_string(::getuid()) + ".lock");
  const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const int code = home.Start({}).Exit(60s);
  ::close(held);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "it did not end by itself";
  EXPECT_FALSE(fs::exists(home.Log())) << "the start wrote a log of its own\n" << ReadText(home.Log());
}

// Clients of this program's names that the server still holds for an
// instance that ended (killed, or ended by its quit's bound while a close
// hung) go only once the server has waited its client timeout for them.
// A start waits for them to go before its own clients join, so that it
// comes up under its own names, where a patchbay, a session manager or a
// keyboard's script that joins it by name finds it, not the ports of the
// instance that ended; also for those of an instance that was itself
// numbered by JACK ("Tarnwick-01"). Clients of other names (a plug-in's in
// a host) are not waited for. The server lets the clients go at these
// times after the start said it waits.
TEST(StandaloneProgram, AStartWaitsForTheClientsAnEndedInstanceLeftAndComesUpUnderItsOwnNames) {
  struct Case {
    std::vector<std::string> left;  // client names, each with one port
    std::chrono::milliseconds goneAfter;
    const char* waitedFor;  // as the log names them
  };
  const std::string audio = kAudioClientName;
  const std::string in = kMidiInClientName;
  const std::string out = kMidiOutClientName;
  const Case cases[] = {
      {{audio, in}, 0ms, "Tarnwick, Tarnwick MIDI in"},
      {{audio, in}, 1000ms, "Tarnwick, Tarnwick MIDI in"},
      {{audio + "-01", out + "-01"}, 0ms, "Tarnwick MIDI out-01, Tarnwick-01"},
  };
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  const test::JackKeyboard pluginsWatch("Tarnwick watch", "none");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the clients left (") + c.waitedFor + ") go " + std::to_string(c.goneAfter.count()) +
                 " ms after the start waits");
    ProgramHome home;
    WriteJackSettings(home, 256, "keys:out");
    test::JackRecorder recorder(2.0);
    ASSERT_TRUE(recorder.Ok());
    std::vector<std::unique_ptr<test::JackKeyboard>> left;
    for (const std::string& name : c.left) left.push_back(std::make_unique<test::JackKeyboard>(name, "port"));
    Program program = home.Start({});
    // On its own names' ports the program would be playing by now, had it
    // not waited.
    ASSERT_TRUE(WaitFor([&] {
      const std::string log = ReadText(home.Log());
      return log.find("still holds the clients of an instance that ended") != std::string::npos ||
             log.find("Audio: stream running") != std::string::npos;
    }, 120s)) << ReadText(home.Log());
    std::this_thread::sleep_for(c.goneAfter);
    left.clear();
    EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 60s))
        << "the program does not play under its own name\n" << ReadText(home.Log());
    EXPECT_EQ(recorder.Connections("keys:out"), std::vector<std::string>{in + ":in"});
    EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);
    const std::string log = ReadText(home.Log());
    EXPECT_NE(log.find("Standalone: the JACK server let them go after"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("instance that ended (") + c.waitedFor + ");"), std::string::npos)
        << "waited for other clients than those left\n" << log;
    EXPECT_EQ(program.Quit(), 0);
  }
}

// A request to end while the start waits for the clients an ended instance
// left ends the start there, before it has read or opened anything: the
// bound that the request begins never runs out inside a device's start
// with the program's own clients open. The program ends in its order with
// its files as they were, while the server still holds those clients.
TEST(StandaloneProgram, ARequestWhileTheStartWaitsForAnEndedInstancesClientsEndsItThere) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  const std::string settings = ReadText(home.Settings());
  const test::JackKeyboard leftAudio(kAudioClientName, "outport 0");
  const test::JackKeyboard leftInput(kMidiInClientName, "in");
  Program program = home.Start({});
  ASSERT_TRUE(WaitFor([&] {
    return ReadText(home.Log()).find("still holds the clients of an instance that ended") != std::string::npos;
  }, 120s)) << ReadText(home.Log());
  const auto asked = std::chrono::steady_clock::now();
  ::kill(program.Pid(), SIGTERM);
  // Far less than the wait's own bound (20 s), which it does not sit out.
  EXPECT_EQ(program.Exit(std::chrono::duration_cast<std::chrono::milliseconds>(test::kGiveUp)), 0) << ReadText(home.Log());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  const std::string log = ReadText(home.Log());
  EXPECT_NE(log.find("Standalone: no longer waiting for them"), std::string::npos) << log;
  EXPECT_NE(log.find("Standalone: the start stops here, as asked"), std::string::npos) << log;
  for (const char* opened : {"starting all the same", "SelectMIDIInputs", "Audio:", "StandaloneState:"}) {
    EXPECT_EQ(log.find(opened), std::string::npos) << "the start went on (" << opened << ")\n" << log;
  }
  EXPECT_EQ(ReadText(home.Settings()), settings);
  EXPECT_FALSE(fs::exists(home.Root() / "config" / "Tarnwick" / kStandaloneStateFile)) << "a state was written";
  std::printf("[ figures  ] a request during the wait for an ended instance's clients: ended %.2f s after it (aim: "
              "at the wait's next look, 50 ms; the wait's own bound 20 s)\n",
              took);
}

// A start stuck in a device that never answers (a JACK server that stopped
// answering) is ended by a request all the same: once the program's bound
// for a start asked to end has passed, as a start that failed (a script or
// session manager must not take it for one that came up and quit), or at
// once when the request is made again. The next start, once the server
// answers again, plays: nothing was left broken.
TEST(StandaloneProgram, AStartStuckInADeviceEndsWhenAskedAndTheNextStartPlays) {
  struct Case {
    const char* name;
    int requests;
    bool endedBySignal;  // else it exits with an error once the bound has passed
  };
  const Case cases[] = {
      {"asked once", 1, false},
      {"asked twice", 2, true},
  };
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FrozenServer> frozen;
    frozen.emplace(server);
    // Each with a log of its own.
    const std::string temp = std::string("temp-") + std::to_string(c.requests);
    const fs::path log = home.Root() / temp / "tarnwick.log";
    Program program = home.Start({}, temp.c_str());
    // The line before its first question to the server, which gets no answer.
    ASSERT_TRUE(WaitFor([&] {
      return ReadText(log).find("Standalone: looking for JACK clients that an ended instance left") != std::string::npos;
    }, 120s)) << ReadText(log);
    // A request again once the first was heard (two sent at once are one).
    for (int request = 1; request <= c.requests; ++request) {
      ::kill(program.Pid(), SIGTERM);
      if (request == c.requests) break;
      ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("asked to end by a signal") != std::string::npos; }, 60s))
          << ReadText(log);
    }
    // The program's own bound is 20 s; the rest is room for a busy machine.
    siginfo_t ended{};
    const bool endedInTime = WaitFor([&] {
      ended = {};
      return ::waitid(P_PID, static_cast<id_t>(program.Pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             ended.si_pid != 0;
    }, 60s);
    EXPECT_TRUE(endedInTime) << "a start stuck in a device did not end when asked\n" << ReadText(log);
    if (c.endedBySignal) {
      EXPECT_EQ(ended.si_code, CLD_KILLED);
      EXPECT_EQ(ended.si_status, SIGTERM);
    } else {
      EXPECT_EQ(ended.si_code, CLD_EXITED);
      EXPECT_NE(ended.si_status, 0) << "a start cut short exited as one that succeeded";
      EXPECT_NE(ReadText(log).find("the start did not stop within 20 s"), std::string::npos) << ReadText(log);
    }
    program.Exit(1s);
    frozen.reset();
  }
  Program next = home.Start({}, "temp-next");
  EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 120s))
      << ReadText(home.Root() / "temp-next" / "tarnwick.log");
  EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);
  EXPECT_EQ(next.Quit(), 0);
}

// A request to end (SIGTERM) while the program still starts, before its
// window shows: it ends with 0 in its order (the devices closed, the last
// line its own), not by the signal's default end, which left its JACK
// clients to the server's timeouts and the next start silent. The next
// start then plays at once.
TEST(StandaloneProgram, ASignalWhileItStartsEndsItInOrder) {
  struct Case {
    const char* name;
    const char* logged;  // the signal follows this line of its log
  };
  const Case cases[] = {
      {"as its MIDI inputs open", "SelectMIDIInputs: opened 'keys:out'"},
      {"as its stream starts", "Audio: stream running"},
  };
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHome home;
    WriteJackSettings(home, 256, "keys:out");
    test::JackRecorder recorder(2.0);
    ASSERT_TRUE(recorder.Ok());
    Program program = home.Start({});
    ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find(c.logged) != std::string::npos; }, 120s))
        << ReadText(home.Log());
    const bool windowShown = ReadText(home.Log()).find("OpenWindow") != std::string::npos;
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Exit(60s), 0) << ReadText(home.Log());
    const std::string log = ReadText(home.Log());
    EXPECT_NE(log.find("Standalone: shut down"), std::string::npos) << log;
    EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).empty(); }, 30s)) << "its clients stayed";
    std::printf("[ figures  ] a signal %s: the window %s shown\n", c.name, windowShown ? "was already" : "was not yet");

    const auto started = std::chrono::steady_clock::now();
    Program next = home.Start({}, "temp-next");
    EXPECT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 60s))
        << ReadText(home.Root() / "temp-next" / "tarnwick.log");
    EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);
    std::printf("[ figures  ] the next start played after %.2f s (aim: within 5 s)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    EXPECT_EQ(next.Quit(), 0);
  }
}

// A running server that refuses the program's server watch client at
// first (as one did right after the previous instance's client of that
// name ended) is joined all the same: the program plays on it soon after,
// and never says that no driver has an output device.
TEST(StandaloneProgram, PlaysOnAServerThatRefusedItsFirstClients) {
  struct Case {
    int refusals;
    bool told;  // the window says what failed meanwhile
  };
  const Case cases[] = {{1, false}, {6, true}};
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackKeyboard keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.refusals) + " refusals");
    ProgramHome home;
    WriteJackSettings(home, 256, "keys:out");
    test::JackRecorder recorder(2.0);
    ASSERT_TRUE(recorder.Ok());
    const auto started = std::chrono::steady_clock::now();
    Program program = home.Start({}, "temp", {{"LD_PRELOAD", TARN_REFUSED_WATCH_OPENS},
                                              {"TARN_REFUSED_WATCH_OPENS", std::to_string(c.refusals)}});
    ASSERT_TRUE(WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 60s))
        << "the program does not play on the server\n" << ReadText(home.Log());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NEAR(PlayA4Until(keys, recorder, 440.0), 440.0, 440.0 * 0.02);
    const std::string log = ReadText(home.Log());
    EXPECT_EQ(log.find("has an output device"), std::string::npos) << log;
    const std::string told = "The JACK server runs but cannot be joined yet: the JACK server did not take the client "
                             "\"Tarnwick watch\"";
    EXPECT_EQ(log.find(told) != std::string::npos, c.told) << log;
    std::printf("[ figures  ] %d refusals: playing %.2f s after the start (aim: within 5 s)\n", c.refusals, took);
    EXPECT_EQ(program.Quit(), 0);
  }
}

// Long, so not part of the suite (run it with --gtest_also_run_disabled_tests,
// best beside a load of 20 or more): the program started again and again,
// each start 0.1 to 1 s after the previous instance ended while two
// keyboards played; each start is heard, and how many were heard later than
// the program's aim of five seconds is printed. TARN_STARTS says how many
// (100 when unset).
TEST(StandaloneProgram, DISABLED_EachOfManyQuickRestartsIsHeard) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out\tpads:out");
  test::JackKeyboard keys;
  test::JackKeyboard pads("pads");
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  std::atomic<bool> playing{true};
  std::thread player([&] {
    for (int n = 0; playing.load(); ++n) {
      pads.Send({static_cast<unsigned char>(n % 2 == 0 ? 0x90 : 0x80), 60, 100});
      std::this_thread::sleep_for(100ms);
    }
  });
  const char* wanted = std::getenv("TARN_STARTS");
  const int starts = wanted != nullptr ? std::atoi(wanted) : 100;
  constexpr double kHeardAim = 5.0;
  int late = 0;
  int silent = 0;
  std::vector<double> toSound;
  unsigned seed = 12345;
  for (int start = 1; start <= starts; ++start) {
    const auto started = std::chrono::steady_clock::now();
    Program program = home.Start({});
    bool heard = WaitFor([&] { return FeedingPlayback(recorder).size() == 2; }, 120s);
    const std::vector<std::string> outputs = FeedingPlayback(recorder);
    heard = heard && !outputs.empty() && recorder.Connect(outputs[0], 1) &&
            WaitFor([&] { return PressedKeyHeard(keys, recorder); }, 120s);
    if (!outputs.empty()) recorder.Disconnect(outputs[0], 1);
    toSound.push_back(heard ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() : 999.0);
    silent += heard ? 0 : 1;
    if (toSound.back() > kHeardAim) {
      ++late;
      // The log of the instance before is kept aside by this one's.
      std::printf("start %d: heard after %.2f s\nthe instance before:\n%s\nthis one:\n%s\n", start, toSound.back(),
                  ReadText(home.Log().parent_path() / "tarnwick-prev.log").c_str(), ReadText(home.Log()).c_str());
    }
    EXPECT_EQ(program.Quit(), 0);
    seed = seed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + (seed >> 8) % 901));
    if (start % 10 == 0 || start == starts) {
      std::vector<double> sorted = toSound;
      std::sort(sorted.begin(), sorted.end());
      double load = 0.0;
      std::ifstream("/proc/loadavg") >> load;
      std::printf("[ figures  ] %d starts: %d heard later than %.0f s (aim: none); heard after %.2f s (median), "
                  "%.2f s (longest); load %.1f\n",
                  start, late, kHeardAim, sorted[sorted.size() / 2], sorted.back(), load);
      std::fflush(stdout);
    }
  }
  playing = false;
  player.join();
  EXPECT_EQ(silent, 0) << "starts never heard";
}

// Long, so not part of the suite (run it with --gtest_also_run_disabled_tests,
// beside a load of 20 or more): a start made 0.15 to 0.3 s after the running
// instance was asked to end, again and again, one quit in five on a server
// that stops answering until the quitting instance has ended (it then ends
// by its bound, its clients left to the server). Each start is heard on its
// own names' ports within a minute of the earlier instance's end; the time
// it took is printed, and for one heard later than 20 s (or not at all) both
// logs and the server's graph. TARN_STARTS says how many (50 when unset).
TEST(StandaloneProgram, DISABLED_EachOfManyStartsDuringAQuitIsHeard) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  ProgramHome home;
  WriteJackSettings(home, 256, "keys:out");
  test::JackKeyboard keys;
  test::JackRecorder recorder(2.0);
  ASSERT_TRUE(recorder.Ok());
  const char* wanted = std::getenv("TARN_STARTS");
  const int starts = wanted != nullptr ? std::atoi(wanted) : 50;
  // Each instance's log in a folder of its own, the two taking turns.
  const auto temp = [](int start) { return std::string(start % 2 == 0 ? "temp-a" : "temp-b"); };
  const auto logOf = [&](int start) { return home.Root() / temp(start) / "tarnwick.log"; };
  const auto heard = [&] {
    std::vector<std::string> outputs;
    const bool sounded = WaitFor([&] {
      if (!outputs.empty()) recorder.Disconnect(outputs[0], 1);
      outputs = FeedingPlayback(recorder);
      return !outputs.empty() && recorder.Connect(outputs[0], 1) && PressedKeyHeard(keys, recorder);
    }, 60s);
    if (!outputs.empty()) recorder.Disconnect(outputs[0], 1);
    return sounded;
  };
  const auto figures = [](const char* kind, std::vector<double> took) {
    if (took.empty()) return;
    std::sort(took.begin(), took.end());
    std::printf("  %s: %zu starts, heard %.2f s (median), %.2f s (longest) after the earlier instance ended\n", kind,
                took.size(), took[took.size() / 2], took.back());
  };
  Program running = home.Start({}, temp(0).c_str());
  ASSERT_TRUE(heard()) << ReadText(logOf(0));
  int silent = 0;
  int late = 0;
  std::vector<double> afterLive;
  std::vector<double> afterFrozen;
  unsigned seed = 4242;
  for (int start = 1; start <= starts; ++start) {
    ASSERT_TRUE(WaitFor([&] { return ReadText(logOf(start - 1)).find("editor page loaded") != std::string::npos; },
                        120s));
    const bool frozenQuit = start % 5 == 0;
    std::optional<FrozenServer> frozen;
    if (frozenQuit) frozen.emplace(server);
    ::kill(running.Pid(), SIGTERM);
    seed = seed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + (seed >> 8) % 151));
    fs::remove(logOf(start));
    Program next = home.Start({}, temp(start).c_str());
    const int code = running.Exit(30s);
    const auto ended = std::chrono::steady_clock::now();
    frozen.reset();
    const bool sounded = code == 0 && heard();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    if (sounded) (frozenQuit ? afterFrozen : afterLive).push_back(took);
    silent += sounded ? 0 : 1;
    late += sounded && took > 20.0 ? 1 : 0;
    if (!sounded || took > 20.0) {
      std::printf("start %d (%s): %s after %.1f s\nthe instance before:\n%s\nthis one:\n%s\nthe server's graph:\n", start,
                  frozenQuit ? "frozen at the quit" : "live",
                  code != 0 ? "the quit failed" : (sounded ? "heard" : "not heard"), took,
                  ReadText(logOf(start - 1)).c_str(), ReadText(logOf(start)).c_str());
      std::fflush(stdout);
      std::system("jack_lsp -c");
    }
    running = std::move(next);
    if (start % 10 == 0 || start == starts) {
      double load = 0.0;
      std::ifstream("/proc/loadavg") >> load;
      std::printf("[ figures  ] %d starts during a quit: %d not heard, %d heard later than 20 s; load %.1f\n", start,
                  silent, late, load);
      figures("live quits", afterLive);
      figures("quits on a frozen server", afterFrozen);
      std::fflush(stdout);
    }
  }
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(running.Quit(), 0);
}

}  // namespace
}  // namespace tarn::app
