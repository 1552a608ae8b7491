// The device choices of settings.ini across starts of the standalone's
// host: a start without I/O changes none of them, an output whose
// destination is not there yet keeps its choice and is joined once it
// appears, and a file that names the program's own output among the inputs
// has it left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "core/base/FileIo.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/LogCapture.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;

// Every key set, none to the values a start would choose by itself.
constexpr const char* kChosen =
    "[audio]\ndriver=1\nindev=Studio In\noutdev=Studio Out\nin1=3\nin2=4\nout1=3\nout2=4\nbuffer=256\nsr=48000\n"
    "[midi]\nindev=Keys\tPads\noutdev=Synth In\ninchan=2\noutchan=3\n";

std::string FileText(const fs::path& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  ReadFileBytes(path, bytes, error);
  return std::string(bytes.begin(), bytes.end());
}

struct Start {
  explicit Start(const std::string& settings)
      : root(fs::temp_directory_path() / ("tarnwick-choices-" + std::to_string(::getpid()))),
        folders((fs::remove_all(root), root)) {
    fs::create_directories(folders.LocalAppDataFolder());
    std::string error;
    EXPECT_TRUE(WriteFileAtomically(File(), settings, error)) << error;
  }
  ~Start() { fs::remove_all(root); }
  fs::path File() const { return folders.LocalAppDataFolder() / kSettingsFileName; }
  // A start of the host on this home and these ports.
  AppOptions Options() {
    AppOptions options;
    options.userFolders = &folders;
    options.midiSystem = &midi;
    return options;
  }

  fs::path root;
  platform::FakeUserFolders folders;
  platform::FakeMidiSystem midi;
};

TEST(AppHostDeviceChoices, AStartWithoutIoChangesNoDeviceSetting) {
  Start start(kChosen);
  {
    AppOptions options = start.Options();
    options.noIo = true;
    AppHost host(options);
    host.Init();
    host.StartAudio();
    for (int tick = 0; tick < 3; ++tick) host.OnIdle();
    EXPECT_EQ(host.Settings().midiOutDevice, "Synth In");
    EXPECT_EQ(host.Settings().midiInDevices, "Keys\tPads");
  }
  EXPECT_EQ(SettingsFromIni(FileText(start.File())), SettingsFromIni(kChosen));
}

TEST(AppHostDeviceChoices, AnOutputStartedBeforeItsDestinationIsJoinedWhenItAppears) {
  Start start(kChosen);
  test::LogCapture log;
  {
    AppHost host(start.Options());
    host.Init();
    host.OnIdle();
    EXPECT_EQ(host.Midi().WaitingOutputName(), "Synth In");
    start.midi.ReturnOutput("Synth In");
    host.SendMidiMsg({0, 0x90, 60, 100});
    host.OnIdle();
    ASSERT_EQ(start.midi.sent.size(), 1u);
    EXPECT_EQ(start.midi.sent[0].port, "Synth In");
  }
  EXPECT_EQ(SettingsFromIni(FileText(start.File())).midiOutDevice, "Synth In");
  EXPECT_EQ(log.Lines("MIDI output 'Synth In' is not there").size(), 1u);
  EXPECT_EQ(log.Lines("MIDI output 'Synth In' appeared and is open").size(), 1u);
}

TEST(AppHostDeviceChoices, TheProgramsOwnOutputNamedAsAnInputIsLeftOut) {
  Start start("[midi]\nindev=Keys\tTarnwick MIDI out:out\noutdev=Synth In\n");
  start.midi.inputs = {"Keys", "Tarnwick MIDI out:out"};
  start.midi.outputs = {"Synth In"};
  test::LogCapture log;
  {
    AppHost host(start.Options());
    host.Init();
    EXPECT_EQ(host.Midi().OpenInputNames(), std::vector<std::string>{"Keys"});
    EXPECT_EQ(host.Settings().midiInDevices, "Keys");
  }
  EXPECT_EQ(SettingsFromIni(FileText(start.File())).midiInDevices, "Keys");
  EXPECT_EQ(log.Lines("MIDI input 'Tarnwick MIDI out:out' is this program's own port").size(), 1u);
}

}  // namespace
}  // namespace tarn::app
