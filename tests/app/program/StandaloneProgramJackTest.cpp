// The standalone program as a user starts it, under a private Xvfb and a
// private JACK dummy server: started with an empty home it plays a note
// from a JACK MIDI port on the server's playback ports with no visit to
// the Preferences, says so when the server goes away and plays again when
// it is back; a note sent to its MIDI input from a JACK port is recorded
// from its JACK output at the note's pitch, a second start exits at once
// with 0, the settings survive the restart, shutdown runs in its order, the
// sound a user made survives a crash and a quit, and "--screenshot" writes a
// PNG of the editor page, also beside a running instance.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <RtMidi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AudioDevices.h"
#include "patch/Tx81zMessages.h"
#include "tests/app/JackRecorder.h"
#include "tests/support/JackDummyServer.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private home for the program: settings, lock, log.
class ProgramHome {
 public:
  ProgramHome() : mRoot(fs::temp_directory_path() / ("tarnwick-program-" + std::to_string(::getpid()))) {
    fs::remove_all(mRoot);
    for (const char* folder : {"config", "data", "runtime", "temp", "docs"}) fs::create_directories(mRoot / folder);
    fs::permissions(mRoot / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~ProgramHome() { fs::remove_all(mRoot); }

  fs::path Settings() const { return mRoot / "data" / "Tarnwick" / "settings.ini"; }
  fs::path Log() const { return mRoot / "temp" / "tarnwick.log"; }
  const fs::path& Root() const { return mRoot; }

  // Starts the program with arguments; its pid. A program started with
  // another temporary folder keeps its log apart (a new log moves the
  // previous one aside).
  pid_t Start(const std::vector<std::string>& arguments, const char* temp = "temp") const {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (mRoot / "runtime").c_str(), 1);
    ::setenv("HOME", (mRoot / "docs").c_str(), 1);
    fs::create_directories(mRoot / temp);
    ::setenv("TEMP", (mRoot / temp).c_str(), 1);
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
  fs::path mRoot;
};

// Waits for the process to end within timeout; its exit code, or -1.
int WaitForExit(pid_t child, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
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

// Sends A4 and records what the program plays on the given output port;
// the pitch heard, 0 when nothing was heard.
double PlayA4(RtMidiOut& keys, const std::string& output) {
  test::JackRecorder recorder(2.0);
  if (!recorder.Ok() || !recorder.Connect(output, 1)) return 0.0;
  recorder.Start();
  std::this_thread::sleep_for(100ms);
  const std::vector<unsigned char> noteOn = {0x90, 69, 110};
  const std::vector<unsigned char> noteOff = {0x80, 69, 0};
  keys.sendMessage(&noteOn);
  if (!WaitFor([&] { return recorder.Frames() >= 2 * 48000 - 1024; }, 60s)) return 0.0;
  keys.sendMessage(&noteOff);
  const std::vector<float> heard = recorder.Left();
  std::size_t first = 0;
  while (first < heard.size() && std::fabs(heard[first]) < 1e-4f) ++first;
  if (first + 12000 > heard.size() || test::JackRecorder::Peak(heard) < 0.01) return 0.0;
  const std::vector<float> tone(heard.begin() + static_cast<long>(first) + 2400,
                                heard.begin() + static_cast<long>(first) + 12000);
  return test::JackRecorder::PitchHz(tone, recorder.Rate());
}

// The program's ports that feed the server's playback ports.
std::vector<std::string> FeedingPlayback() {
  test::JackRecorder probe(0.1);
  std::vector<std::string> feeding;
  for (const char* playback : {"system:playback_1", "system:playback_2"}) {
    for (const std::string& port : probe.Connections(playback)) {
      if (port.rfind(std::string(kAudioClientName) + ":", 0) == 0) feeding.push_back(port);
    }
  }
  return feeding;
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
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keys->openVirtualPort("out");

  const pid_t program = home.Start({});
  ASSERT_TRUE(WaitFor([&] { return FeedingPlayback().size() == 2; }, 120s))
      << "the program does not play on the server's playback ports\n" << ReadText(home.Log());
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("opened 'keys:out'") != std::string::npos; }, 60s))
      << ReadText(home.Log());
  // Named after the program in the JACK graph.
  {
    test::JackRecorder probe(0.1);
    EXPECT_EQ(probe.Connections("keys:out"), std::vector<std::string>{"Tarnwick MIDI in:in"});
    EXPECT_EQ(FeedingPlayback(), (std::vector<std::string>{"Tarnwick:outport 0", "Tarnwick:outport 1"}));
  }
  EXPECT_NEAR(PlayA4(*keys, FeedingPlayback()[0]), 440.0, 440.0 * 0.02);
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  std::this_thread::sleep_for(3s);  // the editor's first drawing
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
  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("\" stopped. Sound comes back") != std::string::npos; },
                      60s))
      << ReadText(home.Log());
  std::this_thread::sleep_for(1s);
  SaveScreen("standalone-jack-gone.png");
  ASSERT_TRUE(server.Restart()) << server.Error();
  keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keys->openVirtualPort("out");
  ASSERT_TRUE(WaitFor([&] { return FeedingPlayback().size() == 2; }, 120s)) << ReadText(home.Log());
  ASSERT_TRUE(WaitFor([&] {
    test::JackRecorder probe(0.1);
    return !probe.Connections("keys:out").empty();
  }, 60s)) << ReadText(home.Log());
  EXPECT_NEAR(PlayA4(*keys, FeedingPlayback()[0]), 440.0, 440.0 * 0.02);
  EXPECT_NE(ReadText(home.Log()).find("Audio: the stream plays again"), std::string::npos);

  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitForExit(program, 60s), 0);
}

// A first start on a machine with no sound at all (no JACK server, no sound
// card): the window says which drivers it tried and where to choose.
TEST(StandaloneProgram, FirstStartWithoutAnyOutputSaysWhereToChooseOne) {
  ::setenv("JACK_DEFAULT_SERVER", "tarn-no-such-server", 1);
  ProgramHome home;
  const pid_t program = home.Start({});
  ::unsetenv("JACK_DEFAULT_SERVER");
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  const std::string log = ReadText(home.Log());
  EXPECT_NE(log.find("Please check the audio settings: no audio driver (ALSA, Pulse, Jack) has an output device. "
                     "Choose one in File > Preferences\u2026"),
            std::string::npos)
      << log;
  std::this_thread::sleep_for(3s);  // the editor's first drawing
  SaveScreen("standalone-first-start-no-device.png");
  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitForExit(program, 60s), 0);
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
  RtMidiOut keys(RtMidi::UNIX_JACK, "keys");
  keys.openVirtualPort("out");
  test::JackRecorder recorder(6.0);
  ASSERT_TRUE(recorder.Ok());

  const pid_t program = home.Start({});
  ASSERT_TRUE(WaitFor([&] { return recorder.Ports(kAudioClientName, JackPortIsOutput).size() == 2; }, 120s))
      << "the program's audio output did not appear\n" << ReadText(home.Log());
  ASSERT_TRUE(recorder.Connect(recorder.Ports(kAudioClientName, JackPortIsOutput)[0], 1));
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("opened 'keys:out'") != std::string::npos; }, 60s))
      << ReadText(home.Log());

  // A second start finds the first and ends with 0 instead of opening a
  // window of its own.
  EXPECT_EQ(WaitForExit(home.Start({}, "temp-second"), 60s), 0);
  EXPECT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("asked this window to come forward") != std::string::npos; }, 30s));

  recorder.Start();
  std::this_thread::sleep_for(100ms);
  const std::vector<unsigned char> noteOn = {0x90, 69, 110};
  keys.sendMessage(&noteOn);
  ASSERT_TRUE(WaitFor([&] { return recorder.Frames() >= 48000; }, 60s));
  const std::vector<float> heard = recorder.Left();
  std::size_t first = 0;
  while (first < heard.size() && std::fabs(heard[first]) < 1e-4f) ++first;
  ASSERT_LT(first + 12000, heard.size()) << "the note was not heard";
  EXPECT_GT(test::JackRecorder::Peak(heard), 0.01);
  const std::vector<float> tone(heard.begin() + static_cast<long>(first) + 2400, heard.begin() + static_cast<long>(first) + 12000);
  EXPECT_NEAR(test::JackRecorder::PitchHz(tone, recorder.Rate()), 440.0, 440.0 * 0.02);

  // Asked to end once its window runs, as a desktop session would.
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  ::kill(program, SIGTERM);
  EXPECT_EQ(WaitForExit(program, 60s), 0);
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
  const pid_t again = home.Start({});
  EXPECT_TRUE(WaitFor([&] { return recorder.Ports(kAudioClientName, JackPortIsOutput).size() == 2; }, 120s));
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
  ::kill(again, SIGTERM);
  EXPECT_EQ(WaitForExit(again, 60s), 0);
  EXPECT_EQ(ReadText(home.Settings()), settings);
}

// Starts the program and waits until it plays on JACK and hears the keys.
pid_t StartPlaying(const ProgramHome& home) {
  const pid_t program = home.Start({});
  EXPECT_TRUE(WaitFor([&] { return FeedingPlayback().size() == 2; }, 120s))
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
  fs::create_directories(home.Settings().parent_path());
  std::ofstream(home.Settings()) << "[audio]\ndriver=" << JackDriverType()
                                 << "\nsr=48000\nbuffer=96\n[midi]\nindev=keys:out\noutdev=off\n";
  RtMidiOut keys(RtMidi::UNIX_JACK, "keys");
  keys.openVirtualPort("out");
  // The voice edited as the unit edits it: transposed by semitones.
  const auto transpose = [&](int semitones) {
    std::vector<unsigned char> message = BuildVcedParamChange(0, 62, 24 + semitones);
    keys.sendMessage(&message);
  };
  // Plays A4 until it sounds at the pitch (an edit is applied on the
  // program's next idle tick).
  const auto soundsAt = [&](double hz) {
    return WaitFor([&] {
      const std::vector<std::string> outputs = FeedingPlayback();
      return !outputs.empty() && std::fabs(PlayA4(keys, outputs[0]) - hz) < hz * 0.02;
    }, 60s);
  };
  const auto quit = [&](pid_t program) {
    EXPECT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s));
    ::kill(program, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 60s), 0);
  };
  const fs::path stateFile = home.Root() / "config" / "Tarnwick" / "standalone-state.bin";

  pid_t program = StartPlaying(home);
  transpose(12);
  ASSERT_TRUE(soundsAt(880.0));
  // Written once the edit was calm: what a crash from here on leaves.
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = ReadText(home.Log());
    const std::size_t edit = log.find("HostSysExIn: first sysex accepted");
    return edit != std::string::npos && log.find("StandaloneState: saved", edit) != std::string::npos;
  }, 60s)) << ReadText(home.Log());
  const std::string leftByACrash = ReadText(stateFile);
  transpose(7);
  ASSERT_TRUE(soundsAt(659.26));
  quit(program);

  program = StartPlaying(home);
  EXPECT_NE(ReadText(home.Log()).find("StandaloneState: restored"), std::string::npos);
  EXPECT_TRUE(soundsAt(659.26)) << "the state it had when it quit";
  quit(program);

  std::ofstream(stateFile, std::ios::binary | std::ios::trunc) << leftByACrash;
  program = StartPlaying(home);
  EXPECT_TRUE(soundsAt(880.0)) << "the state a crash left";
  quit(program);
}

TEST(StandaloneProgram, ScreenshotShowsTheEditorPage) {
  ProgramHome home;
  const fs::path picture = home.Root() / "window.png";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitForExit(home.Start({"--screenshot", picture.string()}), 180s), 0) << ReadText(home.Log());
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

// A screenshot while the program runs is taken by the second process
// itself: the picture is written, the running instance is not disturbed
// and its settings file stays as it was.
TEST(StandaloneProgram, AScreenshotIsTakenWhileAnotherInstanceRuns) {
  ProgramHome home;
  const pid_t running = home.Start({"--no-io"});
  ASSERT_TRUE(WaitFor([&] { return ReadText(home.Log()).find("editor page loaded") != std::string::npos; }, 120s))
      << ReadText(home.Log());
  const std::string settings = ReadText(home.Settings());
  const fs::path picture = home.Root() / "beside.png";
  EXPECT_EQ(WaitForExit(home.Start({"--screenshot", picture.string()}, "temp-shot"), 180s), 0);
  EXPECT_TRUE(fs::exists(picture));
  EXPECT_EQ(ReadText(home.Log()).find("asked this window to come forward"), std::string::npos);
  EXPECT_EQ(ReadText(home.Settings()), settings);
  ::kill(running, SIGTERM);
  EXPECT_EQ(WaitForExit(running, 60s), 0);
}

TEST(StandaloneProgram, AScreenshotThatCannotBeSavedEndsWithAnError) {
  ProgramHome home;
  EXPECT_NE(WaitForExit(home.Start({"--screenshot", (home.Root() / "missing" / "window.png").string()}), 180s), 0);
  EXPECT_NE(ReadText(home.Log()).find("screenshot not saved"), std::string::npos);
}

}  // namespace
}  // namespace tarn::app
