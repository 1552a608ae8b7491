// Learned controllers on the audio thread: parameters follow the knob mode,
// effect-knob entries follow the knob layout the slot shows, Performance
// parts get their pan, volume, mute and solo actions, the preset steps come
// on a rise through 64, and full rings drop what does not fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

// A plug-in of its own, whose preferences choose the knob mode.
struct MappedPlug {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-controller-map-" + std::to_string(::getpid()));
  test::FakeUserFolders folders{folder};
  platform::FakeMidiStack stack;
  std::unique_ptr<HeadlessHost> host;

  explicit MappedPlug(const char* knobMode) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "preferences.json") << R"({"knobMode":")" << knobMode << R"("})";
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 64);
  }
  ~MappedPlug() {
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Tarnwick& Plug() { return host->Plug(); }
  // One controller value, played in a block of its own.
  void Turn(int controller, int value) {
    host->AddControlChange(0, controller, value);
    host->Render(64);
  }
  double Normalized(int index) { return Plug().Params().At(index).Normalized(); }
  std::vector<CcActionRecord> TakeActions() {
    std::vector<CcActionRecord> taken;
    CcActionRecord record;
    while (Plug().CcActions().PopInto(record)) taken.push_back(record);
    return taken;
  }
  std::vector<int> TakeSteps() {
    std::vector<int> taken;
    int step = 0;
    while (Plug().PresetSteps().PopInto(step)) taken.push_back(step);
    return taken;
  }
};

// The effect value parameters move in steps of 0.001 over 0..1. A
// Phaser shows all eight knobs in their own order, so slot 0's fourth knob
// is its P3.
constexpr double kEffectStep = 0.0005;
const int kFx0P3 = param::EffectValueParam(0, 3);
constexpr double kPhaser = 5.0;

void ShowPhaser(Tarnwick& plug) {
  const int type = param::EffectTypeParam(0);
  plug.SetParameterValueFromEditor(type, plug.Params().At(type).ToNormalized(kPhaser));
}

TEST(ControllerMap, EachKnobModeDrivesALearnedParameter) {
  struct Case {
    const char* mode;
    double start;
    std::vector<int> values;
    std::vector<double> after;  // the parameter after each value
  };
  const Case cases[] = {
      {"jump", 0.9, {64, 0}, {64.0 / 127, 0.0}},
      {"pickup", 0.8, {10, 50, 90, 101, 102, 20}, {0.8, 0.8, 0.8, 0.8, 102.0 / 127, 20.0 / 127}},
      {"scaling", 0.5, {64, 95, 0}, {0.5, 0.5 + 31.0 / 63 * 0.5, 0.0}},
  };
  for (const Case& c : cases) {
    MappedPlug p(c.mode);
    ShowPhaser(p.Plug());
    p.Plug().SetParameterValueFromEditor(kFx0P3, c.start);
    p.Plug().SetParamCc(kFx0P3, 21);
    p.host->Render(64);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      p.Turn(21, c.values[i]);
      EXPECT_NEAR(p.Normalized(kFx0P3), c.after[i], kEffectStep) << c.mode << ", value " << c.values[i];
    }
    // Each change made on the audio thread is echoed to the editor.
    ParamChangeRecord echo;
    bool echoed = false;
    while (p.Plug().ParamChangesOut().PopInto(echo)) echoed |= echo.index == kFx0P3;
    EXPECT_TRUE(echoed) << c.mode;
  }
}

TEST(ControllerMap, PickUpMustCatchAgainAfterTheEditorMovedTheParameter) {
  MappedPlug p("pickup");
  ShowPhaser(p.Plug());
  p.Plug().SetParameterValueFromEditor(kFx0P3, 0.5);
  p.Plug().SetParamCc(kFx0P3, 21);
  p.host->Render(64);
  p.Turn(21, 64);  // 63.5 away by half a step: caught
  EXPECT_NEAR(p.Normalized(kFx0P3), 64.0 / 127, kEffectStep);
  p.Turn(21, 70);
  EXPECT_NEAR(p.Normalized(kFx0P3), 70.0 / 127, kEffectStep);
  p.Plug().SetParameterValueFromEditor(kFx0P3, 0.2);
  p.host->Render(64);
  p.Turn(21, 80);
  EXPECT_NEAR(p.Normalized(kFx0P3), 0.2, 1e-12);
}

TEST(ControllerMap, OneControllerDrivesEveryTargetItIsLearnedFor) {
  MappedPlug p("jump");
  p.Plug().SetParamCc(param::kMasterVolume, 119);  // the last learnable controller
  p.Plug().SetParamCc(param::kPatchVolume, 119);
  p.Plug().SetParamCc(param::kMasterTune, 120);  // stored, but maps nothing
  p.host->Render(64);
  const double before = p.Normalized(param::kMasterTune);
  p.Turn(119, 127);
  p.Turn(120, 0);  // all sound off: never a mapped controller
  EXPECT_EQ(p.Normalized(param::kMasterVolume), 1.0);
  EXPECT_EQ(p.Normalized(param::kPatchVolume), 1.0);
  EXPECT_EQ(p.Normalized(param::kMasterTune), before);
  EXPECT_EQ(p.Plug().Params().At(param::CcMapParam(param::kMasterTune)).Value(), 120.0);
}

TEST(ControllerMap, EffectKnobEntriesFollowTheKnobsTheSlotShows) {
  // Entry 110 is slot 0's third knob on the panel.
  struct Case {
    double type;
    int moved;  // the value parameter it resolves to, -1 none
  };
  const Case cases[] = {
      {3.0, param::EffectValueParam(0, 5)},  // Digital Chorus: offsets 0, 1, 5, ...
      {8.0, param::EffectValueParam(0, 1)},  // Compressor: offsets 5, 0, 1, ...
      {2.0, -1},                             // Studio Chorus shows two knobs
  };
  for (const Case& c : cases) {
    MappedPlug p("jump");
    p.Plug().SetParamCc(110, 30);
    p.Plug().SetParameterValueFromEditor(param::EffectTypeParam(0),
                                         p.Plug().Params().At(param::EffectTypeParam(0)).ToNormalized(c.type));
    for (int k = 0; k < 8; ++k) p.Plug().SetParameterValueFromEditor(param::EffectValueParam(0, k), 0.25);
    p.host->Render(64);
    p.Turn(30, 127);
    for (int k = 0; k < 8; ++k) {
      const int index = param::EffectValueParam(0, k);
      EXPECT_NEAR(p.Normalized(index), index == c.moved ? 1.0 : 0.25, 1e-9) << "type " << c.type << ", P" << k;
    }
  }
}

TEST(ControllerMap, PresetStepsComeOnARiseThroughSixtyFour) {
  MappedPlug p("jump");
  p.Plug().SetPresetNavCc(1, 40);
  p.Plug().SetPresetNavCc(0, 41);
  p.Plug().SetPresetNavCc(2, 42);  // no such slot
  p.host->Render(64);
  for (int value : {0, 127, 127, 0, 127}) p.Turn(40, value);
  EXPECT_EQ(p.TakeSteps(), (std::vector<int>{1, 1}));
  p.Turn(41, 64);  // the first value of 64 or more after the assignment steps at once
  p.Turn(41, 63);
  p.Turn(41, 64);
  p.Turn(42, 127);
  EXPECT_EQ(p.TakeSteps(), (std::vector<int>{-1, -1}));
  // The ring holds 32 steps; the rest is dropped.
  for (int i = 0; i < 40; ++i) {
    p.Turn(40, 0);
    p.Turn(40, 127);
  }
  EXPECT_EQ(p.TakeSteps().size(), 32u);
}

TEST(ControllerMap, PerformancePartsGetTheirFieldActions) {
  MappedPlug p("jump");
  Performance performance = test::EightPartPerformance(0);
  performance.common.parts[1].volume = 99;
  performance.pan[1] = 0;
  performance.common.parts[1].outputAssign = 3;
  test::Publish(p.Plug(), performance);
  p.host->Render(48000);  // past the switch's mute ramp
  ASSERT_TRUE(p.Plug().PerformanceModeActive());
  p.Plug().SetPartFieldCc(4, 50);  // part 2 pan
  p.Plug().SetPartFieldCc(5, 51);  // part 2 volume
  p.Plug().SetPartFieldCc(6, 52);  // part 2 mute
  p.Plug().SetPartFieldCc(7, 53);  // part 2 solo
  p.Plug().SetPartFieldCc(11, 53);  // part 3 solo, same controller
  p.host->Render(64);

  p.Turn(50, 127);
  p.Turn(51, 64);  // 99 x 64/127 = 49.9
  p.Turn(52, 100);
  p.Turn(53, 100);
  const std::vector<CcActionRecord> actions = p.TakeActions();
  const CcActionRecord expected[] = {{1, 0, 200}, {1, 1, 50}, {1, 2, 1}, {1, 3, 1}, {2, 3, 2}};
  ASSERT_EQ(actions.size(), std::size(expected));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i].part, expected[i].part) << i;
    EXPECT_EQ(actions[i].field, expected[i].field) << i;
    EXPECT_EQ(actions[i].value, expected[i].value) << i;
  }

  // The mute reaches the audio thread's Performance: further values above
  // 63 ask for nothing, one below 64 for the unmute.
  p.Plug().CcActions().Push({1, 2, 1});
  p.Plug().OnIdle();
  p.host->Render(64);
  ASSERT_EQ(p.Plug().Playback().Active().common.parts[1].outputAssign, 0);
  p.Turn(52, 127);
  EXPECT_TRUE(p.TakeActions().empty());
  p.Turn(52, 10);
  const std::vector<CcActionRecord> unmute = p.TakeActions();
  ASSERT_EQ(unmute.size(), 1u);
  EXPECT_EQ(unmute[0].value, 0);

  // Part 2 soloed: releasing part 3's solo asks nothing, part 2's releases it.
  p.Plug().CcActions().Push({1, 3, 1});
  p.Plug().OnIdle();
  p.Plug().SetPartFieldCc(11, 54);
  p.host->Render(64);
  p.Turn(54, 10);
  EXPECT_TRUE(p.TakeActions().empty());
  p.Turn(53, 10);
  const std::vector<CcActionRecord> release = p.TakeActions();
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].part, 1);
  EXPECT_EQ(release[0].value, -1);

  // A volume already at the rounded result asks for nothing.
  p.Turn(51, 127);
  EXPECT_EQ(p.TakeActions().size(), 0u);  // 99 stays 99
}

TEST(ControllerMap, PartFieldsOnlyActInPerformanceModeAndAFullRingDrops) {
  MappedPlug p("jump");
  p.Plug().SetPartFieldCc(2, 60);  // part 1 mute
  p.host->Render(64);
  p.Turn(60, 127);
  EXPECT_TRUE(p.TakeActions().empty());

  test::Publish(p.Plug(), test::EightPartPerformance(0));
  p.host->Render(48000);
  ASSERT_TRUE(p.Plug().PerformanceModeActive());
  for (int i = 0; i < 200; ++i) p.Turn(60, 127);  // the part stays unmuted: each asks again
  EXPECT_EQ(p.TakeActions().size(), 128u);
}

}  // namespace
}  // namespace tarn
