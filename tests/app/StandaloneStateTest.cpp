// The standalone's sound across its runs: the state the host of the program
// writes on the way out comes back at the next start (the link's ports as
// the standalone's own file keeps them), changes are written once they are
// calm so that a crash loses little, and a file that cannot be used is set
// aside whole while the program starts as it would without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/StandaloneState.h"
#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/LogCapture.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

Bytes QuietState(Tarnwick& plug) {
  Bytes chunk;
  EXPECT_TRUE(plug.SaveStateQuietly(chunk));
  return chunk;
}

void SetReal(Tarnwick& plug, int index, double real) {
  plug.SetParameterValueFromHost(index, plug.Params().At(index).ToNormalized(real));
}

// A folder of the test's own, with the per-user folders in it.
class StateFolder {
 public:
  explicit StateFolder(const char* name)
      : root(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))), folders(root) {
    fs::remove_all(root);
  }
  ~StateFolder() { fs::remove_all(root); }
  fs::path StateFile() const { return folders.AppDataFolder() / kStandaloneStateFile; }

  fs::path root;
  platform::FakeUserFolders folders;
};

// The plug-in object of a standalone, without devices.
std::unique_ptr<HeadlessHost> StandalonePlug(const StateFolder& folder) {
  static const platform::FakeMidiStack stack;
  static platform::FakeMidiSystem midi;
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &folder.folders;
  info.midiStack = &stack;
  info.midiSystem = &midi;
  auto host = std::make_unique<HeadlessHost>(info);
  host->Reset(48000.0, 256);
  return host;
}

TEST(StandaloneStateFile, HeaderAndChecksum) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);
  EXPECT_EQ(StandaloneStateFileBytes({1, 2, 3}),
            (Bytes{'T', 'W', 'S', 'T', 1, 0, 0, 0, 3, 0, 0, 0, 0x1D, 0x80, 0xBC, 0x55, 1, 2, 3}));
  Bytes chunk;
  std::string why;
  ASSERT_TRUE(StandaloneStateChunk(StandaloneStateFileBytes({1, 2, 3}), chunk, why));
  EXPECT_EQ(chunk, (Bytes{1, 2, 3}));
}

TEST(StandaloneState, TheSoundOfOneRunComesBackAtTheNextWithTheLinksOwnPorts) {
  StateFolder folder("tarnwick-state-runs");
  platform::FakeMidiSystem midi;
  midi.outputs = {"TX81Z Out"};
  AppOptions options;
  options.noIo = true;
  options.userFolders = &folder.folders;
  options.midiSystem = &midi;

  Bytes played;
  {
    test::LogCapture log;
    AppHost host(options);
    host.Init();
    EXPECT_EQ(log.Lines("StandaloneState:"), Lines{"StandaloneState: no saved state at " + folder.StateFile().string()});
    Tarnwick& plug = host.Plug();
    plug.HandlePresetAction(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})");
    SetReal(plug, 107, 4);   // FX 1 type: Delay
    SetReal(plug, 26, 72);   // OP2 output level
    SetReal(plug, 104, -6);  // master volume
    host.OnIdle();
    played = QuietState(plug);
  }
  ASSERT_TRUE(fs::exists(folder.StateFile()));

  {
    test::LogCapture log;
    AppHost host(options);
    host.Init();
    EXPECT_EQ(log.Lines("StandaloneState:"), Lines{"StandaloneState: restored " + std::to_string(played.size()) +
                                                   " bytes from " + folder.StateFile().string()});
    EXPECT_EQ(QuietState(host.Plug()), played);
  }

  // Meanwhile the link's ports were chosen, which the standalone keeps in
  // its own file: the state's (none open) must not undo that.
  std::ofstream(folder.folders.AppDataFolder() / "standalone-midi.json") << R"({"in": "", "out": "TX81Z Out"})";
  test::LogCapture log;
  AppHost host(options);
  host.Init();
  host.OnIdle();
  EXPECT_EQ(log.Lines("MidiPortRestore:"), Lines{"MidiPortRestore: in='' -> open=0, out='TX81Z Out' -> open=1"});
}

TEST(StandaloneState, AChangeIsWrittenOnceItIsCalmAndAtTheLatestTenSecondsAfterIt) {
  StateFolder folder("tarnwick-state-pace");
  auto host = StandalonePlug(folder);
  Tarnwick& plug = host->Plug();
  StandaloneState state(plug, folder.StateFile());
  state.Restore();
  test::LogCapture log;
  const auto writes = [&] { return log.Lines("StandaloneState: saved").size(); };

  // Nothing changed: nothing is written, also on the way out. Each tick a
  // second after the last is a look.
  for (int64_t t = 0; t <= 5000; t += 1000) state.Tick(t);
  state.Tick(5500);  // no look: too soon
  state.Save();
  EXPECT_EQ(writes(), 0u);
  EXPECT_FALSE(fs::exists(folder.StateFile()));

  // One change: written at the first look that finds it unchanged again.
  SetReal(plug, 26, 50);
  state.Tick(6000);
  EXPECT_EQ(writes(), 0u) << "this look saw it change";
  state.Tick(7000);
  EXPECT_EQ(writes(), 1u);
  for (int64_t t = 8000; t <= 12000; t += 1000) state.Tick(t);
  EXPECT_EQ(writes(), 1u);

  // A knob turned without end: written ten seconds after the first change.
  for (int64_t t = 13000; t <= 23000; t += 1000) {
    SetReal(plug, 26, static_cast<double>(t / 1000));
    state.Tick(t);
    EXPECT_EQ(writes(), t < 23000 ? 1u : 2u) << t;
  }

  // What the file holds is the state of that moment, and what quitting
  // writes is the last one.
  SetReal(plug, 26, 7);
  state.Save();
  EXPECT_EQ(writes(), 3u);
  Bytes chunk;
  std::string why;
  ASSERT_TRUE(StandaloneStateChunk(ReadBytes(folder.StateFile()), chunk, why)) << why;
  EXPECT_EQ(chunk, QuietState(plug));
}

TEST(StandaloneState, AFileThatCannotBeUsedIsSetAsideAndTheProgramStartsWithoutIt) {
  StateFolder folder("tarnwick-state-damaged");
  Bytes good;
  {
    auto host = StandalonePlug(folder);
    SetReal(host->Plug(), 26, 72);
    good = StandaloneStateFileBytes(QuietState(host->Plug()));
  }
  Bytes wrongSum = good;
  wrongSum[200] ^= 0x01;
  Bytes cut = good;
  cut.resize(good.size() - 10);
  Bytes newer = good;
  newer[4] = 2;
  const Bytes refused = StandaloneStateFileBytes(Bytes(100, 0));
  struct Case {
    const char* name;
    Bytes bytes;  // empty: a folder in its place
    std::string why;
  };
  const Case cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'}, "not a saved state"},
      {"a wrong checksum", wrongSum, "its checksum does not match"},
      {"cut short", cut, "cut short"},
      {"a newer format", newer, "saved in format 2, which this version does not read"},
      {"a state the instrument refuses", refused, "the instrument refused the state it holds"},
      {"a folder", {}, "not a file"},
  };
  Bytes fresh;
  {
    auto host = StandalonePlug(folder);
    fresh = QuietState(host->Plug());
  }
  int asideCount = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder.StateFile());
    if (c.bytes.empty()) {
      fs::create_directories(folder.StateFile() / "inside");
    } else {
      WriteBytes(folder.StateFile(), c.bytes);
    }
    auto host = StandalonePlug(folder);
    StandaloneState state(host->Plug(), folder.StateFile());
    test::LogCapture log;
    state.Restore();
    ++asideCount;
    const fs::path aside = folder.folders.AppDataFolder() /
                           (asideCount == 1 ? std::string("standalone-state.damaged.bin")
                                            : "standalone-state.damaged-" + std::to_string(asideCount) + ".bin");
    EXPECT_EQ(log.Lines("StandaloneState:"),
              Lines{"StandaloneState: " + folder.StateFile().string() + " cannot be used (" + c.why + "); set aside as " +
                    aside.string() + ", starting without it"});
    if (c.bytes.empty()) {
      EXPECT_TRUE(fs::is_directory(aside / "inside"));
    } else {
      EXPECT_EQ(ReadBytes(aside), c.bytes);
    }
    EXPECT_EQ(QuietState(host->Plug()), fresh) << "as a start without a file";

    // The next change is written afresh; what was set aside stays.
    SetReal(host->Plug(), 26, 33);
    state.Save();
    Bytes chunk;
    std::string why;
    EXPECT_TRUE(StandaloneStateChunk(ReadBytes(folder.StateFile()), chunk, why)) << why;
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadBytes(aside), c.bytes);
    }
  }
}

}  // namespace
}  // namespace tarn::app
