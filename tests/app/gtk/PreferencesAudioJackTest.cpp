// The Preferences dialog's audio controls against real devices: a private
// JACK dummy server reached through RtAudio, as the program reaches it,
// with stand-in devices beside the server's own "system" (JACK clients
// whose input ports the audio layer lists as output devices). What plays
// is read from the server: the device the stream's ports are connected to.
#include <gtk/gtk.h>
#include <jack/jack.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/gtk/GtkSession.h"
#include "tests/app/LateRtAudioWaits.h"  // once per program: it replaces a system function
#include "tests/app/StopWatchdog.h"
#include "tests/app/gtk/PreferencesDriver.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/LateRtAudioCloses.h"  // once per program: it replaces a JACK function
#include "tests/support/LogCapture.h"

namespace tarn::app {
// Settings in failure messages as the file would hold them.
void PrintTo(const HostSettings& settings, std::ostream* out) { *out << "\n" << SettingsToIni(settings); }
}  // namespace tarn::app

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::Choose;
using test::FileText;
using test::Chosen;
using test::Entries;
using test::Step;

int DriverIndex(const std::string& name) {
  const Strings names = AudioDevices::DriverNames();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// A JACK client with `channels` input ports and nothing else: to the audio
// layer, an output device of that many channels named after the client.
class JackDevice {
 public:
  JackDevice(const char* name, int channels) : mClient(name) {
    if (!mClient.Ok()) return;
    for (int i = 1; i <= channels; ++i) {
      const std::string port = "playback_" + std::to_string(i);
      jack_port_register(mClient.Get(), port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    mClient.Activate();
  }
  bool Ok() const { return mClient.Ok(); }
  // The device goes away (unplugged).
  void Close() { mClient.Close(); }

 private:
  tarn::test::JackTestClient mClient;
};

// The devices the program's stream is connected to, by client name.
std::set<std::string> PlayingOn() {
  std::set<std::string> devices;
  const tarn::test::JackTestClient probe("probe");
  if (!probe.Ok()) return devices;
  jack_client_t* const client = probe.Get();
  const char** ours =
      jack_get_ports(client, (std::string("^") + kAudioClientName).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  for (const char** port = ours; port != nullptr && *port != nullptr; ++port) {
    const char** peers = jack_port_get_all_connections(client, jack_port_by_name(client, *port));
    for (const char** peer = peers; peer != nullptr && *peer != nullptr; ++peer) {
      const std::string name = *peer;
      devices.insert(name.substr(0, name.find(':')));
    }
    if (peers != nullptr) jack_free(peers);
  }
  if (ours != nullptr) jack_free(ours);
  return devices;
}

// The program's host on the JACK server, started from a settings file that
// names the JACK driver and "system" at the server's rate; beside "system"
// are "Desk", a four-channel output device, and "Mono", one channel only
// (the instrument's stereo stream cannot open it).
struct JackDialogHost {
  explicit JackDialogHost(const std::function<void(HostSettings&)>& adjust = {})
      : root(fs::temp_directory_path() / ("tarnwick-prefs-jack-" + std::to_string(::getpid()))),
        folders((fs::remove_all(root), root)) {
    std::string error;
    EXPECT_TRUE(platform::gtk::StartGtk(error)) << error;
    EXPECT_TRUE(Server().Running()) << Server().Error();
    desk = std::make_unique<JackDevice>("Desk", 4);
    mono = std::make_unique<JackDevice>("Mono", 1);
    EXPECT_TRUE(desk->Ok() && mono->Ok());
    HostSettings start;
    start.driverType = DriverIndex("Jack");
    start.audioInDevice = "system";
    start.audioOutDevice = "system";
    start.sampleRate = 48000;
    start.bufferSize = 256;
    if (adjust) adjust(start);
    fs::create_directories(folders.LocalAppDataFolder());
    SettingsFile(folders.LocalAppDataFolder()).Save(start);
    options.userFolders = &folders;
    options.midiSystem = &midi;
    host = std::make_unique<AppHost>(options);
    host->Init();
    host->ApplyAudioSettings();
    opening = host->Settings();
    openingFile = FileText(host->File().Path());
  }
  ~JackDialogHost() {
    host.reset();
    fs::remove_all(root);
  }

  int StreamStarts() const { return static_cast<int>(log.Lines("Audio: stream running").size()); }

  // One server for the whole program: the cases differ in the devices and
  // settings, not in the server.
  static tarn::test::JackDummyServer& Server() {
    static tarn::test::JackDummyServer server(256);
    return server;
  }

  std::unique_ptr<JackDevice> desk, mono;
  fs::path root;
  platform::FakeUserFolders folders;
  platform::FakeMidiSystem midi;
  AppOptions options;
  std::unique_ptr<AppHost> host;
  HostSettings opening;
  std::string openingFile;
  tarn::test::LogCapture log;
  int warnings = 0;
};

constexpr const char* kDriver = "40009";
constexpr const char* kInputDevice = "40010";
constexpr const char* kOutputDevice = "40011";
constexpr const char* kBufferSize = "40012";
constexpr const char* kRate = "40013";
constexpr const char* kInLeft = "40014";
constexpr const char* kInRight = "40015";
constexpr const char* kOutLeft = "40017";
constexpr const char* kOutRight = "40016";

int Position(GtkWidget* dialog, const char* id, const std::string& text) {
  const Strings entries = Entries(dialog, id);
  const auto it = std::find(entries.begin(), entries.end(), text);
  return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

void ChooseText(GtkWidget* dialog, const char* id, const std::string& text) {
  const int position = Position(dialog, id, text);
  ASSERT_GE(position, 0) << id << " has no entry " << text;
  Choose(dialog, id, position);
}

TEST(PreferencesAudioJack, TheDeviceListsAndTheirRulesFollowTheDriverAndDevices) {
  struct Case {
    const char* what;
    std::function<void(HostSettings&)> start;
    Step act;
    std::function<void(HostSettings&)> expected;  // from the settings of the opening
  };
  const Case cases[] = {
      {"the JACK driver chosen: its devices listed, its first devices chosen, output channels 1 and 2, input "
       "channels kept",
       [](HostSettings& s) {
         s.driverType = DriverIndex("ALSA");
         s.audioInDevice = s.audioOutDevice = "Default Device";
         s.audioInLeft = 2;
         s.audioInRight = 3;
         s.audioOutLeft = 3;
         s.audioOutRight = 4;
       },
       [](GtkWidget* d) {
         EXPECT_EQ(Entries(d, kOutputDevice), Strings{}) << "ALSA lists nothing on a machine without sound cards";
         EXPECT_EQ(Entries(d, kRate), Strings{});
         ChooseText(d, kDriver, "Jack");
         EXPECT_EQ(Entries(d, kInputDevice), Strings{"system"});
         EXPECT_EQ(Entries(d, kOutputDevice), (Strings{"system", "Desk", "Mono"}));
         EXPECT_EQ(Chosen(d, kOutputDevice), 0);
         EXPECT_EQ(Entries(d, kRate), Strings{"48000"});
         EXPECT_EQ(Entries(d, kBufferSize).size(), 11u) << "the eleven sizes, once";
         EXPECT_EQ(Entries(d, kOutLeft), Strings{"1"});
         EXPECT_EQ(Entries(d, kOutRight), (Strings{"1", "2"}));
         EXPECT_EQ(Chosen(d, kOutLeft), 0);
         EXPECT_EQ(Chosen(d, kOutRight), 1);
         EXPECT_FALSE(gtk_widget_get_sensitive(test::Control(d, "40022"))) << "no driver here has a control panel";
       },
       [](HostSettings& s) {
         s.driverType = DriverIndex("Jack");
         s.audioInDevice = s.audioOutDevice = "system";
         s.audioOutLeft = 1;
         s.audioOutRight = 2;
       }},
      {"a driver without devices chosen: the lists empty, the device names kept",
       [](HostSettings&) {},
       [](GtkWidget* d) {
         ChooseText(d, kDriver, "ALSA");
         EXPECT_TRUE(PlayingOn().empty()) << "the driver change stopped the stream at once";
         EXPECT_EQ(Entries(d, kInputDevice), Strings{});
         EXPECT_EQ(Entries(d, kOutputDevice), Strings{});
         EXPECT_EQ(Entries(d, kRate), Strings{});
       },
       [](HostSettings& s) { s.driverType = DriverIndex("ALSA"); }},
      {"an output device of four channels: left 1 to 3, right 1 to 4, channels back to 1 and 2",
       [](HostSettings& s) {
         s.audioOutLeft = 2;
         s.audioOutRight = 3;
       },
       [](GtkWidget* d) {
         ChooseText(d, kOutputDevice, "Desk");
         EXPECT_EQ(Entries(d, kOutLeft), (Strings{"1", "2", "3"}));
         EXPECT_EQ(Entries(d, kOutRight), (Strings{"1", "2", "3", "4"}));
         EXPECT_EQ(Chosen(d, kOutRight), 1);
         EXPECT_EQ(Entries(d, kRate), Strings{"48000"});
         EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"}) << "nothing changes before Apply or OK";
       },
       [](HostSettings& s) {
         s.audioOutDevice = "Desk";
         s.audioOutLeft = 1;
         s.audioOutRight = 2;
       }},
      {"the left output channel sets the pair; a choice in the right list is undone",
       [](HostSettings& s) { s.audioOutDevice = "Desk"; },
       [](GtkWidget* d) {
         Choose(d, kOutLeft, 2);
         EXPECT_EQ(Chosen(d, kOutRight), 3);
         Choose(d, kOutRight, 0);
         EXPECT_EQ(Chosen(d, kOutRight), 3);
       },
       [](HostSettings& s) {
         s.audioOutLeft = 3;
         s.audioOutRight = 4;
       }},
      {"the left input channel sets the pair; a choice in the right list is undone",
       [](HostSettings&) {},
       [](GtkWidget* d) {
         EXPECT_EQ(Entries(d, kInLeft), Strings{"1"});
         EXPECT_EQ(Entries(d, kInRight), (Strings{"1", "2"}));
         Choose(d, kInRight, 0);
         EXPECT_EQ(Chosen(d, kInRight), 1);
         Choose(d, kInLeft, 0);
       },
       [](HostSettings&) {}},
      {"a one-channel device: no left channel to choose, one right channel",
       [](HostSettings&) {},
       [](GtkWidget* d) {
         ChooseText(d, kOutputDevice, "Mono");
         EXPECT_EQ(Entries(d, kOutLeft), Strings{});
         EXPECT_EQ(Entries(d, kOutRight), Strings{"1"});
       },
       [](HostSettings& s) { s.audioOutDevice = "Mono"; }},
      {"a rate the file holds that the device lacks: the stream took the device's own, which the dialog shows",
       [](HostSettings& s) { s.sampleRate = 44100; },
       [](GtkWidget* d) {
         EXPECT_EQ(Entries(d, kRate), Strings{"48000"});
         EXPECT_EQ(Chosen(d, kRate), 0);
       },
       [](HostSettings& s) { EXPECT_EQ(s.sampleRate, 48000); }},
      {"a buffer size chosen", [](HostSettings&) {},
       [](GtkWidget* d) {
         EXPECT_EQ(Chosen(d, kBufferSize), Position(d, kBufferSize, "256"));
         ChooseText(d, kBufferSize, "1024");
       },
       [](HostSettings& s) { s.bufferSize = 1024; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JackDialogHost setup(c.start);
    HostSettings expected = setup.opening;
    c.expected(expected);
    HostSettings seen;
    test::RunPreferences(*setup.host, {c.act, [&](GtkWidget*) { seen = setup.host->Settings(); }},
                         GTK_RESPONSE_CANCEL, setup.warnings);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(setup.host->Settings(), setup.opening) << "Cancel";
  }
}

// Apply, OK and Cancel: which device plays afterwards, how often the stream
// started, the settings in use and those of the stream, and the file.
TEST(PreferencesAudioJack, ApplyOkAndCancelActOnTheRunningStreamAndTheFile) {
  enum class File { kAsOpened, kHoldsSettings };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int response;
    std::function<void(HostSettings&)> expected;  // the settings afterwards, from those of the opening
    std::set<std::string> playing;
    int starts;
    bool okReturned;
    File file;
    std::string problem;  // the start of the message for the main window; empty when audio plays
  };
  const auto apply = [](GtkWidget* d) { test::Click(d, test::kApplyButton); };
  const auto desk = [](GtkWidget* d) { ChooseText(d, kOutputDevice, "Desk"); };
  const auto mono = [](GtkWidget* d) { ChooseText(d, kOutputDevice, "Mono"); };
  const auto same = [](HostSettings&) {};
  const Case cases[] = {
      {"OK without a change: the stream goes on", {}, GTK_RESPONSE_OK, same, {"system"}, 0, true,
       File::kAsOpened, ""},
      {"Cancel without a change: the stream goes on", {}, GTK_RESPONSE_CANCEL, same, {"system"}, 0, false,
       File::kAsOpened, ""},
      {"another device and OK: it plays", {desk}, GTK_RESPONSE_OK,
       [](HostSettings& s) { s.audioOutDevice = "Desk"; }, {"Desk"}, 1, true, File::kAsOpened, ""},
      {"another buffer size and OK: the stream restarts", {[](GtkWidget* d) { ChooseText(d, kBufferSize, "1024"); }},
       GTK_RESPONSE_OK, [](HostSettings& s) { s.bufferSize = 1024; }, {"system"}, 1, true, File::kAsOpened, ""},
      {"only a MIDI channel and OK: the stream restarts, as its settings differ",
       {[](GtkWidget* d) { Choose(d, "40020", 3); }}, GTK_RESPONSE_OK,
       [](HostSettings& s) { s.midiInChannel = 3; }, {"system"}, 1, true, File::kAsOpened, ""},
      {"Apply, then OK: one restart", {desk, apply}, GTK_RESPONSE_OK,
       [](HostSettings& s) { s.audioOutDevice = "Desk"; }, {"Desk"}, 1, true, File::kAsOpened, ""},
      {"Apply, then Cancel: the opening's device plays again and the file is as it was",
       {desk, apply, [](GtkWidget*) { EXPECT_EQ(PlayingOn(), std::set<std::string>{"Desk"}); }},
       GTK_RESPONSE_CANCEL, same, {"system"}, 2, false, File::kAsOpened, ""},
      {"a device that cannot open, Apply: the message, silence, the stream's settings kept; Cancel brings the "
       "opening's device back",
       {mono, apply,
        [](GtkWidget*) { EXPECT_TRUE(PlayingOn().empty()); }},
       GTK_RESPONSE_CANCEL, same, {"system"}, 1, false, File::kAsOpened, ""},
      {"a device that cannot open, OK: the message, silence", {mono}, GTK_RESPONSE_OK,
       [](HostSettings& s) { s.audioOutDevice = "Mono"; }, {}, 0, true, File::kAsOpened,
       "The Jack audio output device \"Mono\" could not be started: "},
      {"a device unplugged before Apply: the driver's default plays and the file names it at once",
       {desk, [](GtkWidget*) {}, apply}, GTK_RESPONSE_OK, same, {"system"}, 1, true, File::kHoldsSettings, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JackDialogHost setup;
    ASSERT_EQ(PlayingOn(), std::set<std::string>{"system"}) << setup.host->AudioProblem();
    const HostSettings streamBefore = setup.host->ActiveSettings();
    const int startsBefore = setup.StreamStarts();
    std::vector<Step> steps = c.steps;
    // The unplugging case: the device goes between its choice and Apply.
    if (std::string(c.what).find("unplugged") != std::string::npos) steps[1] = [&](GtkWidget*) { setup.desk->Close(); };
    const bool ok = test::RunPreferences(*setup.host, steps, c.response, setup.warnings);
    HostSettings expected = setup.opening;
    c.expected(expected);
    EXPECT_EQ(ok, c.okReturned);
    EXPECT_EQ(setup.host->Settings(), expected);
    EXPECT_EQ(PlayingOn(), c.playing);
    EXPECT_EQ(setup.StreamStarts() - startsBefore, c.starts);
    if (c.problem.empty()) {
      EXPECT_EQ(setup.host->AudioProblem(), "");
      EXPECT_EQ(setup.host->ActiveSettings(), c.starts > 0 ? setup.host->Settings() : streamBefore);
    } else {
      EXPECT_EQ(setup.host->AudioProblem().rfind(c.problem, 0), 0u) << setup.host->AudioProblem();
      EXPECT_EQ(setup.host->ActiveSettings(), streamBefore) << "OK tries again next time";
    }
    if (c.file == File::kAsOpened) {
      EXPECT_EQ(FileText(setup.host->File().Path()), setup.openingFile);
    } else {
      EXPECT_TRUE(setup.host->File().Holds(setup.host->Settings()));
    }
    EXPECT_EQ(setup.warnings, 0);
  }
}

// A new user's way to sound without the start-up's own choice: the JACK
// driver chosen from a driver without devices, at a rate the server does
// not run at, and OK: the stream plays at the server's rate.
TEST(PreferencesAudioJack, ChoosingJackAndOkPlaysAtTheServersRate) {
  JackDialogHost setup([](HostSettings& s) {
    s.driverType = DriverIndex("ALSA");
    s.audioInDevice = s.audioOutDevice = "Default Device";
    s.sampleRate = 44100;
  });
  EXPECT_EQ(setup.host->AudioProblem().rfind("Please check the audio settings: the ALSA audio driver has no output", 0), 0u)
      << setup.host->AudioProblem();
  EXPECT_NE(setup.host->AudioProblem().find("File > Preferences\u2026"), std::string::npos);
  EXPECT_TRUE(test::RunPreferences(*setup.host, {[](GtkWidget* d) { ChooseText(d, kDriver, "Jack"); }}, GTK_RESPONSE_OK,
                                   setup.warnings));
  EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"}) << setup.host->AudioProblem();
  EXPECT_EQ(setup.host->Settings().sampleRate, 48000);
  EXPECT_EQ(setup.host->AudioProblem(), "");
}

// The buffer size shown is the one that runs: a JACK server runs its own
// period (256 frames here) whatever size the settings ask for, also after
// another size is applied; the settings keep what was asked.
TEST(PreferencesAudioJack, TheBufferSizeShownIsTheOneThatRuns) {
  const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-buffer-jack-period.png";
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  fs::remove(picture);
  for (const int asked : {512, 64, 256}) {
    SCOPED_TRACE("asked for " + std::to_string(asked));
    JackDialogHost setup([&](HostSettings& s) { s.bufferSize = asked; });
    ASSERT_EQ(setup.host->Audio().GrantedBufferFrames(), 256u);
    EXPECT_TRUE(test::RunPreferences(*setup.host, {[&](GtkWidget* d) {
                                                     EXPECT_EQ(Chosen(d, kBufferSize), Position(d, kBufferSize, "256"));
                                                     if (asked == 512) test::SavePicture(d, picture);
                                                     ChooseText(d, kBufferSize, "1024");
                                                     test::Click(d, test::kApplyButton);
                                                   },
                                                   [](GtkWidget* d) {
                                                     EXPECT_EQ(Chosen(d, kBufferSize), Position(d, kBufferSize, "256"));
                                                     EXPECT_EQ(Entries(d, kBufferSize).size(), 11u);
                                                   }},
                                     GTK_RESPONSE_OK, setup.warnings));
    EXPECT_EQ(setup.host->Settings().bufferSize, 1024);
    EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"});
  }
  EXPECT_TRUE(fs::exists(picture));
}

// OK applies what Apply applies: a stream that stopped (its server went
// away and came back) starts again on OK, also without a change.
TEST(PreferencesAudioJack, OkStartsAStreamThatStoppedWithoutAChange) {
  JackDialogHost setup;
  setup.host->Audio().Stop();
  ASSERT_TRUE(PlayingOn().empty());
  EXPECT_TRUE(test::RunPreferences(*setup.host, {}, GTK_RESPONSE_OK, setup.warnings));
  EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"});
}

TEST(PreferencesAudioJack, ShowsTheServersDevices) {
  JackDialogHost setup;
  const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-dialog-jack.png";
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  fs::remove(picture);
  test::RunPreferences(*setup.host, {[](GtkWidget* d) { ChooseText(d, kOutputDevice, "Desk"); },
                                     [&](GtkWidget* d) { test::SavePicture(d, picture); }},
                       GTK_RESPONSE_CANCEL, setup.warnings);
  EXPECT_TRUE(fs::exists(picture));
}

// The driver list stops the running stream at once, every time it is
// changed, however slow the stopping thread is.
TEST(PreferencesAudioJack, TheDriverListStopsTheStreamEveryTime) {
  JackDialogHost setup;
  ASSERT_EQ(PlayingOn(), std::set<std::string>{"system"}) << setup.host->AudioProblem();
  std::vector<Step> steps;
  for (int round = 0; round < 6; ++round) {
    steps.push_back([](GtkWidget* d) {
      ChooseText(d, kDriver, "ALSA");
      EXPECT_TRUE(PlayingOn().empty());
    });
    steps.push_back([](GtkWidget* d) { ChooseText(d, kDriver, "Jack"); });
    steps.push_back([](GtkWidget* d) { test::Click(d, test::kApplyButton); });
    steps.push_back([](GtkWidget*) { EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"}); });
  }
  tarn::test::gLateRtAudioWaits = true;
  {
    tarn::test::StopWatchdog watchdog("the dialog's stops", std::chrono::seconds(120));
    test::RunPreferences(*setup.host, steps, GTK_RESPONSE_OK, setup.warnings);
  }
  tarn::test::gLateRtAudioWaits = false;
  EXPECT_EQ(setup.host->AudioProblem(), "");
}

// The server stops while the driver changes, again and again: JACK to ALSA
// as the server goes, JACK chosen again while it is away (no devices) and
// once it is back; nothing ends or hangs, and Apply plays on the server
// that came back.
TEST(PreferencesAudioJack, AServerThatStopsDuringADriverChangeEndsNothingAndPlaysWhenItIsBack) {
  JackDialogHost setup;
  ASSERT_EQ(PlayingOn(), std::set<std::string>{"system"}) << setup.host->AudioProblem();
  // The stand-in devices are clients of this process on the server that goes.
  setup.desk->Close();
  setup.mono->Close();
  std::vector<Step> steps;
  for (int round = 0; round < 3; ++round) {
    steps.push_back([](GtkWidget* d) {
      std::thread stop([] { JackDialogHost::Server().Kill(); });
      ChooseText(d, kDriver, "ALSA");
      stop.join();
    });
    steps.push_back([](GtkWidget* d) {
      ChooseText(d, kDriver, "Jack");
      EXPECT_EQ(Entries(d, kOutputDevice), Strings{}) << "no server, no devices";
    });
    steps.push_back([](GtkWidget*) {
      ASSERT_TRUE(JackDialogHost::Server().Restart()) << JackDialogHost::Server().Error();
    });
    steps.push_back([](GtkWidget* d) {
      // The server is asked again at most once a second after it did not
      // answer: the driver is chosen again until its devices show.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Entries(d, kOutputDevice).empty() && std::chrono::steady_clock::now() < until) {
        ChooseText(d, kDriver, "ALSA");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ChooseText(d, kDriver, "Jack");
      }
      EXPECT_EQ(Entries(d, kOutputDevice), Strings{"system"});
    });
    steps.push_back([](GtkWidget* d) { test::Click(d, test::kApplyButton); });
    steps.push_back([](GtkWidget*) { EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"}); });
  }
  {
    tarn::test::StopWatchdog watchdog("the dialog while the server stops", std::chrono::seconds(300));
    test::RunPreferences(*setup.host, steps, GTK_RESPONSE_OK, setup.warnings);
  }
  EXPECT_EQ(setup.host->AudioProblem(), "");
  EXPECT_EQ(PlayingOn(), std::set<std::string>{"system"});
}

// With no device of the driver at all (ALSA without sound cards), Apply
// asks the user to check the settings and nothing plays.
TEST(PreferencesAudioJack, NoDeviceAtAllAsksToCheckTheSettings) {
  JackDialogHost setup;
  test::RunPreferences(*setup.host, {[](GtkWidget* d) { ChooseText(d, kDriver, "ALSA"); },
                                     [](GtkWidget* d) { test::Click(d, test::kApplyButton); }},
                       GTK_RESPONSE_OK, setup.warnings);
  EXPECT_EQ(setup.host->AudioProblem().rfind("Please check the audio settings", 0), 0u) << setup.host->AudioProblem();
  EXPECT_TRUE(PlayingOn().empty());
  EXPECT_EQ(setup.host->Settings().driverType, DriverIndex("ALSA"));
  EXPECT_EQ(setup.host->Settings().audioOutDevice, "system") << "the name stays for when the device is back";
}

}  // namespace
}  // namespace tarn::app::gtk
