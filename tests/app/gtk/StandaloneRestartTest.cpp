// The standalone quit and started again, or ended by a crash and started
// again, with the real page in its window: what the page shows (the effect
// slots, the preset's changed mark) and the sound come back as they were.
// A crash is a start with the state file as the last calm moment left it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppHost.h"
#include "app/SingleInstance.h"
#include "app/StandaloneState.h"
#include "app/gtk/MainWindow.h"
#include "patch/EffectSnapshot.h"
#include "patch/InitPerformances.h"
#include "patch/VoiceFile.h"
#include "patch/VoiceParams.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/support/KeptAnswer.h"

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Studio Chorus in slot 1 and Reverb in slot 2, with values of their own.
nlohmann::json ChorusAndReverb() {
  EffectChainSnapshot snapshot;
  snapshot.values[0] = 2.0 / 15.0;
  snapshot.values[1] = 0.35;
  snapshot.values[2] = 0.6;
  snapshot.values[9] = 10.0 / 15.0;
  snapshot.values[11] = 0.1;  // pre-delay
  snapshot.values[12] = 0.6;  // decay
  snapshot.values[17] = 0.4;  // mix
  return EffectSnapshotToJson(snapshot);
}

// The Init voice with another level for OP1, so that files differ.
std::string VoiceText(int op1Level, bool effects) {
  nlohmann::json document = nlohmann::json::parse(BuiltinInitVoiceText());
  document["voice"][VoiceParamKey(7)] = op1Level;
  if (effects) document["effects"] = ChorusAndReverb();
  return document.dump(2);
}

std::string PerformanceText() {
  nlohmann::json document = nlohmann::json::parse(InitPerformanceTable()[0].text);  // Init DUAL
  document["effects"] = ChorusAndReverb();
  document["patch"] = {{"volumeDb", 1.0}};
  return document.dump(2);
}

class StandaloneRestartTest : public ::tarn::test::GtkTest {
 protected:
  // One run of the program: its host with the state of the last run, and
  // its window with the page loaded.
  struct Run {
    std::unique_ptr<AppHost> host;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<MainWindow> window;
  };

  void SetUp() override {
    root = fs::temp_directory_path() / ("tarnwick-restart-" + std::to_string(::getpid()));
    fs::remove_all(root);
    folders = std::make_unique<platform::FakeUserFolders>(root);
    const fs::path library = folders->documents / "Tarnwick";
    fs::create_directories(library / "Voices" / "Test");
    fs::create_directories(library / "Performances" / "Test");
    std::ofstream(library / "Voices" / "Test" / "Chorus Reverb.twv") << VoiceText(90, true);
    std::ofstream(library / "Voices" / "Test" / "First.twv") << VoiceText(80, false);
    std::ofstream(library / "Voices" / "Test" / "Second.twv") << VoiceText(70, false);
    std::ofstream(library / "Performances" / "Test" / "Chorus Reverb Layers.twp") << PerformanceText();
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path StateFile() const { return folders->appData / kStandaloneStateFile; }

  void Start(Run& run) {
    AppOptions options;
    options.noIo = true;
    options.userFolders = folders.get();
    options.midiSystem = &midi;
    run.host = std::make_unique<AppHost>(options);
    run.host->Init();
    run.instance = std::make_unique<SingleInstance>(root);
    run.window = std::make_unique<MainWindow>(*run.host, *run.instance, MainWindowOptions{});
    run.window->Show();
    ASSERT_TRUE(WaitFor([&] { return Evaluate(run, "document.getElementById('splash').className") == "hidden"; },
                        test::kPageGuardMs))
        << "the page never got the plug-in's initial state";
  }
  // Quit: the window closes, the host writes the state and goes.
  static void Quit(Run& run) {
    run.window.reset();
    run.instance.reset();
    run.host.reset();
  }

  std::string Evaluate(Run& run, const std::string& script) {
    const test::KeptAnswer<std::optional<std::string>> answer;
    run.window->PageView().EvaluateScript(script, answer.Callback());
    EXPECT_TRUE(WaitFor([&] { return answer.Came(); }, 60000)) << script;
    if (!answer.Came()) return "";
    return answer.Value().value_or("(none)");
  }
  std::string TextOf(Run& run, const std::string& testId) {
    return Evaluate(run, "(function(){const e = document.querySelector('[data-testid=\"" + testId +
                             "\"]'); return e ? e.textContent : '(missing)';})()");
  }
  // The effect slots as the page names them.
  std::array<std::string, 5> SlotNames(Run& run) {
    std::array<std::string, 5> names;
    for (int slot = 0; slot < 5; ++slot) names[static_cast<std::size_t>(slot)] = TextOf(run, "slot-name-" + std::to_string(slot));
    return names;
  }
  // Waits until the page shows what is wanted; what it shows then.
  template <typename Read, typename Value>
  Value WaitForPage(Run& run, Read read, const Value& wanted) {
    Value shown = read(run);
    WaitFor([&] {
      shown = read(run);
      return shown == wanted;
    }, 60000);
    return shown;
  }
  // Waits until the state file holds the state of this moment, as the
  // program writes it once the state is calm.
  bool StateWritten(Run& run) {
    return WaitFor([&] {
      std::vector<uint8_t> now;
      std::vector<uint8_t> saved;
      std::string why;
      const std::string bytes = ReadBytes(StateFile());
      return run.host->Plug().SaveStateQuietly(now) &&
             StandaloneStateChunk(std::vector<uint8_t>(bytes.begin(), bytes.end()), saved, why) && saved == now;
    }, 60000);
  }
  void Picture(Run& run, const std::string& name) {
    const test::KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
    run.window->PageView().TakeSnapshot(snapshot.Callback());
    ASSERT_TRUE(WaitFor([&] { return snapshot.Came(); }, 60000));
    const std::optional<platform::RgbaImage>& image = snapshot.Value();
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / name));
  }

  fs::path root;
  platform::FakeMidiSystem midi;
  std::unique_ptr<platform::FakeUserFolders> folders;
};

// C4 held for half a second, then the tail, rendered from a reset as a
// new stream would play it.
std::vector<double> PlayC4(Tarnwick& plug) {
  constexpr int kBlock = 64;
  plug.SetSampleRate(48000.0);
  plug.SetBlockSize(kBlock);
  plug.OnReset();
  std::vector<double> heard;
  std::array<double, kBlock> left{};
  std::array<double, kBlock> right{};
  double* outputs[2] = {left.data(), right.data()};
  for (int block = 0; block < 1500; ++block) {
    if (block == 0) plug.ProcessMidiMsg(MidiMessage{0, 0x90, 60, 100});
    if (block == 375) plug.ProcessMidiMsg(MidiMessage{0, 0x80, 60, 0});
    plug.ProcessBlock(nullptr, outputs, kBlock);
    heard.insert(heard.end(), left.begin(), left.end());
  }
  return heard;
}

double Rms(const std::vector<double>& samples, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The voice's effects are parked while a Performance plays with its own;
// after a restart the page shows the Performance's, and the Single's when
// the user goes back to it, and each sounds as before.
// The same sound, with the reverb's tail after the key was let go.
void ExpectSameSound(const char* what, const std::vector<double>& before, const std::vector<double>& after) {
  const std::size_t release = 375 * 64;
  const double tail = Rms(after, release + 4800, release + 24000);
  EXPECT_GT(tail, 1e-3) << what << ": no reverb after the key was let go";
  double largest = 0.0;
  for (std::size_t i = 0; i < before.size(); ++i) largest = std::max(largest, std::fabs(after[i] - before[i]));
  EXPECT_LT(largest, 1e-6) << what << ": the sound after the restart differs from the one before";
  std::printf("[ figures  ] %s: RMS held %.4f, tail %.4f; largest difference %g\n", what, Rms(after, 4800, release),
              tail, largest);
}

TEST_F(StandaloneRestartTest, EffectsComeBackInSingleAndPerformanceMode) {
  const std::array<std::string, 5> chain{"Studio Chorus", "Reverb", "Off", "Off", "Off"};
  const auto slots = [&](Run& r) { return SlotNames(r); };
  Run run;
  ASSERT_NO_FATAL_FAILURE(Start(run));
  // As the page's library menus ask for them.
  run.host->Plug().HandlePresetAction(R"({"operation":"loadVoice","path":"Test/Chorus Reverb.twv"})");
  ASSERT_EQ(WaitForPage(run, slots, chain), chain);
  const std::vector<double> singleBefore = PlayC4(run.host->Plug());
  run.host->Plug().HandlePresetAction(R"({"operation":"loadPerformance","path":"Test/Chorus Reverb Layers.twp"})");
  const std::string performance = "Chorus Reverb Layers";
  ASSERT_EQ(WaitForPage(run, [&](Run& r) { return TextOf(r, "preset-name"); }, performance), performance);
  ASSERT_EQ(WaitForPage(run, slots, chain), chain);
  Picture(run, "restart-effects-before.png");
  const std::vector<double> performanceBefore = PlayC4(run.host->Plug());
  Quit(run);

  Run again;
  ASSERT_NO_FATAL_FAILURE(Start(again));
  EXPECT_EQ(WaitForPage(again, [&](Run& r) { return TextOf(r, "preset-name"); }, performance), performance);
  EXPECT_EQ(WaitForPage(again, slots, chain), chain);
  Picture(again, "restart-effects-after.png");
  ExpectSameSound("Performance", performanceBefore, PlayC4(again.host->Plug()));
  // The page's Single tab.
  again.host->Plug().HandlePresetAction(R"({"operation":"selectSingle"})");
  EXPECT_EQ(WaitForPage(again, [&](Run& r) { return TextOf(r, "preset-name"); }, std::string("Chorus Reverb")),
            "Chorus Reverb");
  EXPECT_EQ(WaitForPage(again, slots, chain), chain);
  ExpectSameSound("Single", singleBefore, PlayC4(again.host->Plug()));
  Quit(again);
}

// A voice stepped to in the page comes back with the mark it had: none when
// it was not changed, "*" when it was; after a crash and after a quit.
TEST_F(StandaloneRestartTest, AStepToAVoiceComesBackWithTheMarkItHad) {
  const auto name = [&](Run& r) { return TextOf(r, "preset-name"); };
  Run run;
  ASSERT_NO_FATAL_FAILURE(Start(run));
  run.host->Plug().HandlePresetAction(R"({"operation":"loadVoice","path":"Test/Chorus Reverb.twv"})");
  ASSERT_EQ(WaitForPage(run, name, std::string("Chorus Reverb")), "Chorus Reverb");
  Evaluate(run, "document.querySelector('[data-testid=\"preset-next\"]').click(); 'clicked'");
  ASSERT_EQ(WaitForPage(run, name, std::string("First")), "First");
  ASSERT_TRUE(StateWritten(run)) << "the state was never written";
  const std::string leftByACrash = ReadBytes(StateFile());
  run.host->Plug().SetVoiceParamRaw(7, 50);
  ASSERT_EQ(WaitForPage(run, name, std::string("First *")), "First *");
  Quit(run);

  Run changed;
  ASSERT_NO_FATAL_FAILURE(Start(changed));
  EXPECT_EQ(WaitForPage(changed, name, std::string("First *")), "First *") << "after a quit";
  // Back to the file's level: the mark goes.
  changed.host->Plug().SetVoiceParamRaw(7, 80);
  EXPECT_EQ(WaitForPage(changed, name, std::string("First")), "First");
  Quit(changed);

  Run unchanged;
  ASSERT_NO_FATAL_FAILURE(Start(unchanged));
  EXPECT_EQ(WaitForPage(unchanged, name, std::string("First")), "First") << "after a quit";
  Quit(unchanged);

  std::ofstream(StateFile(), std::ios::binary | std::ios::trunc) << leftByACrash;
  Run crashed;
  ASSERT_NO_FATAL_FAILURE(Start(crashed));
  EXPECT_EQ(WaitForPage(crashed, name, std::string("First")), "First") << "after a crash";
  Quit(crashed);
}

}  // namespace
}  // namespace tarn::app::gtk
