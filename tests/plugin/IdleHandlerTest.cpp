// The idle handler through the headless host: the rings the audio thread
// fills are emptied on each tick, the editor hears each parameter once per
// tick with its latest value, the live control values go out in tag order,
// MIDI-learn captures and learned part controllers reach their targets, and
// requests raised as flags are served once.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin/IdleControlValues.h"
#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

// What the plug-in sent to the editor page.
class RecordingEditor final : public EditorMessages {
 public:
  void SendArbitraryMsgFromDelegate(int tag, int /*size*/, const void* /*data*/) override { tags.push_back(tag); }
  void EvaluateJavaScript(const char* script) override { scripts.emplace_back(script); }

  // The scripts that start with prefix ("SPVFD", "SCVFD"), and forget all.
  std::vector<std::string> Take(const char* prefix) {
    std::vector<std::string> taken;
    for (const std::string& script : scripts) {
      if (script.rfind(prefix, 0) == 0) taken.push_back(script);
    }
    scripts.clear();
    tags.clear();
    return taken;
  }

  std::vector<std::string> scripts;
  std::vector<int> tags;
};

struct Fixture {
  std::unique_ptr<HeadlessHost> host = test::MakeHost(48000.0, 256);
  RecordingEditor editor;
  Tarnwick& plug = host->Plug();
  Fixture() { plug.SetEditorMessages(&editor); }
};

double ControlValue(const std::vector<std::string>& scripts, int tag) {
  for (const std::string& script : scripts) {
    int scriptTag = -1;
    double value = 0.0;
    if (std::sscanf(script.c_str(), "SCVFD(%d, %lf)", &scriptTag, &value) == 2 && scriptTag == tag) return value;
  }
  ADD_FAILURE() << "no control value for tag " << tag;
  return NAN;
}

TEST(IdleHandler, EditorHearsEachChangedParameterOnceWithItsLatestValue) {
  Fixture f;
  // Controller 5 sets "Porta Time" on the audio thread, three times in a block.
  f.host->AddControlChange(0, 5, 10);
  f.host->AddControlChange(20, 5, 127);
  f.host->AddControlChange(40, 5, 64);
  f.host->Render(256);
  // As a learned controller would leave them, with two indexes out of range.
  f.plug.ParamChangesOut().Push({5, 0.25});
  f.plug.ParamChangesOut().Push({200, 0.9});
  f.plug.ParamChangesOut().Push({-1, 0.5});
  f.plug.ParamChangesOut().Push({5, 0.75});
  const int informedBefore = f.host->HostInformCount();

  f.plug.OnIdle();
  EXPECT_EQ(f.editor.Take("SPVFD"), (std::vector<std::string>{"SPVFD(5, 0.750000)", "SPVFD(96, 0.505051)"}));
  EXPECT_EQ(f.host->HostInformCount(), informedBefore);  // only the editor is told
  EXPECT_TRUE(f.plug.ParamChangesOut().Empty());
  f.plug.OnIdle();
  EXPECT_TRUE(f.editor.Take("SPVFD").empty());
}

TEST(IdleHandler, ControlValuesGoOutInTagOrderWhenTheyChange) {
  Fixture f;
  f.plug.OnIdle();
  EXPECT_EQ(f.editor.Take("SCVFD"), (std::vector<std::string>{"SCVFD(0, -60.000000)", "SCVFD(1, -60.000000)",
                                                               "SCVFD(2, 0.500000)", "SCVFD(3, 0.000000)",
                                                               "SCVFD(4, 1.000000)", "SCVFD(5, 0.120000)"}));
  // An idle editor is sent nothing.
  f.plug.OnIdle();
  f.host->Render(256);
  f.plug.OnIdle();
  EXPECT_TRUE(f.editor.Take("SCVFD").empty());

  f.host->SetTimeInfo(TimeInfo{140.0, 0.0, true});
  f.host->AddMidi(0, 0xE0, 0x7F, 0x7F);  // bend fully up: 16383
  f.host->AddControlChange(0, 1, 64);
  f.host->AddControlChange(0, 7, 100);
  f.host->Render(256);
  f.plug.OnIdle();
  EXPECT_EQ(f.editor.Take("SCVFD"), (std::vector<std::string>{"SCVFD(2, 0.999939)",    // ((16383 - 8192) / 8192 + 1) / 2
                                                               "SCVFD(3, 0.503937)",    // 64 / 127
                                                               "SCVFD(4, 0.787402)",    // 100 / 127
                                                               "SCVFD(5, 0.140000)"}));
}

TEST(IdleHandler, MeterShowsThePeakInDecibelsDownToMinus60) {
  struct Case {
    float peak;
    double db;
  };
  const Case cases[] = {{1.0f, 0.0},      {0.5f, -6.0206},   {0.001f, -60.0}, {0.0005f, -60.0},
                        {0.0f, -60.0},    {-0.25f, -60.0},   {NAN, -60.0},    {2.0f, 6.0206}};
  for (const Case& c : cases) EXPECT_NEAR(MeterDb(c.peak), c.db, 1e-4) << c.peak;
}

TEST(IdleHandler, MetersFallByTheFactorPerTickUntilTheAudioRaisesThem) {
  Fixture f;
  f.host->AddNoteOn(0, 60, 127);
  f.host->Render(1024);
  const float peak = f.plug.MeterPeakL();
  ASSERT_GT(peak, 0.01f);
  f.plug.OnIdle();
  const double first = ControlValue(f.editor.Take("SCVFD"), 0);
  EXPECT_NEAR(first, 20.0 * std::log10(peak), 1e-5);
  EXPECT_EQ(f.plug.MeterPeakL(), peak * 0.93f);
  f.plug.OnIdle();
  const double second = ControlValue(f.editor.Take("SCVFD"), 0);
  EXPECT_NEAR(second - first, -0.6303, 1e-4);  // 20 x log10(0.93)
}

TEST(IdleHandler, AllValuesAreSentAgainOnceAfterEveryValueWasReplaced) {
  Fixture f;
  std::vector<double> values(Tarnwick::kNumParams);
  for (int i = 0; i < Tarnwick::kNumParams; ++i) values[static_cast<std::size_t>(i)] = f.plug.Params().At(i).Default();
  values[param::kMasterVolume] = -9.0;  // -30..12 dB: halfway
  f.plug.RestoreParameterValues(values, ParamSource::kPresetRecall);
  f.plug.OnIdle();
  const std::vector<std::string> sent = f.editor.Take("SPVFD");
  ASSERT_EQ(sent.size(), 320u);
  char expected[64];
  for (int i = 0; i < Tarnwick::kNumParams; ++i) {
    std::snprintf(expected, sizeof expected, "SPVFD(%i, ", i);
    EXPECT_EQ(sent[static_cast<std::size_t>(i)].rfind(expected, 0), 0u) << i;
  }
  EXPECT_EQ(sent[param::kMasterVolume], "SPVFD(104, 0.500000)");
  f.plug.OnIdle();
  EXPECT_TRUE(f.editor.Take("SPVFD").empty());
}

TEST(IdleHandler, PerformanceStateRequestIsTakenByOneTick) {
  Fixture f;
  f.plug.SetParameterValueFromEditor(param::kPolyphony, 1.0);  // tells the editor the Performance state changed
  ASSERT_TRUE(f.plug.PerformanceStatePushPending());
  f.plug.OnIdle();
  EXPECT_FALSE(f.plug.PerformanceStatePushPending());
}

TEST(IdleHandler, MidiLearnCapturesReachTheirTargets) {
  Fixture f;
  const MidiLearnRecord records[] = {
      {7, 7},        // parameter 7 learns controller 7
      {20005, 33},   // part 2's volume
      {10001, 40},   // next preset
      {10000, 120},  // not a learnable controller
      {20032, 5},    // past the last part field
      {160, 3},      // past the last parameter
      {-1, 3},       // no target
      {9999, 2},
  };
  for (const MidiLearnRecord& record : records) f.plug.MidiLearnEvents().Push(record);
  const int informedBefore = f.host->HostInformCount();
  f.plug.OnIdle();
  EXPECT_TRUE(f.plug.MidiLearnEvents().Empty());
  EXPECT_EQ(f.plug.Params().At(167).Value(), 7.0);
  EXPECT_DOUBLE_EQ(f.plug.Params().At(167).Normalized(), 8.0 / 128.0);
  EXPECT_EQ(f.host->HostInformCount(), informedBefore + 1);  // as the editor sets it
  EXPECT_EQ(f.editor.tags, (std::vector<int>{207, 219}));    // shows it, then the learn state
  EXPECT_EQ(f.plug.MidiLearnTarget(), -1);
  // The assignments belong to the audio thread: in place from the next block.
  f.host->Render(256);
  const ControllerAssignments& assignments = f.plug.Controllers();
  EXPECT_EQ(assignments.ccMap[7].controller, 7);
  EXPECT_EQ(assignments.partFieldCc[5].controller, 33);
  EXPECT_EQ(assignments.presetNavController[1], 40);
  EXPECT_EQ(assignments.presetNavController[0], -1);
  for (int slot = 0; slot < ControllerAssignments::kPartFieldSlots; ++slot) {
    if (slot != 5) {
      EXPECT_EQ(assignments.partFieldCc[static_cast<std::size_t>(slot)].controller, -1) << slot;
    }
  }
}

TEST(IdleHandler, MidiLearnWithNothingApplicableChangesNothing) {
  Fixture f;
  f.plug.MidiLearnEvents().Push({7, 120});
  f.plug.MidiLearnEvents().Push({30000, 7});
  const int informedBefore = f.host->HostInformCount();
  f.plug.OnIdle();
  EXPECT_TRUE(f.plug.MidiLearnEvents().Empty());
  EXPECT_EQ(f.plug.Params().At(167).Value(), -1.0);
  EXPECT_EQ(f.host->HostInformCount(), informedBefore);
  EXPECT_TRUE(f.editor.tags.empty());
}

TEST(IdleHandler, LearnedPartControllersEditTheActivePerformanceWithTheirLastValue) {
  Fixture f;
  {
    PerformancePublishLinks links = f.plug.PublishLinks();
    ASSERT_TRUE(ReactivateDormantPerformance(f.plug.StateMutex(), f.plug.PerformanceUi(), links, f.plug.EffectParams(),
                                             f.plug.EffectSnapshots()));
  }
  const CcActionRecord actions[] = {
      {0, 1, 50}, {1, 0, 120}, {0, 1, 60},  // part 1 volume twice: the last counts
      {2, 2, 1},                            // part 3 muted
      {8, 0, 5},  {0, 4, 5},  {-1, 1, 5},   // no such part or field
  };
  for (const CcActionRecord& action : actions) f.plug.CcActions().Push(action);
  f.plug.OnIdle();
  EXPECT_TRUE(f.plug.CcActions().Empty());

  std::lock_guard<std::mutex> lock(f.plug.StateMutex());
  const Performance& pending = f.plug.PerformanceUi().mPendingPerformance.performance;
  EXPECT_EQ(pending.common.parts[0].volume, 60);
  EXPECT_EQ(pending.pan[1], 20);
  EXPECT_EQ(pending.common.parts[2].outputAssign, 0);
  // One edit each, slot by slot (part, then field), for the Performance published last.
  struct Queued {
    int kind;
    int part;
    int value;
  };
  const Queued expected[] = {{2, 0, 60}, {12, 1, 120}, {13, 2, 1}};
  for (const Queued& e : expected) {
    const QueuedPerformanceEdit* queued = f.plug.EditQueue().Peek();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->edit.kind, e.kind);
    EXPECT_EQ(queued->edit.part, e.part);
    EXPECT_EQ(queued->edit.value, e.value);
    EXPECT_EQ(queued->edit.generation, f.plug.PerformanceUi().mPendingGeneration);
    f.plug.EditQueue().Drop();
  }
  EXPECT_TRUE(f.plug.EditQueue().Empty());
}

TEST(IdleHandler, LearnedSoloChangesTheSoloedPartAndTellsTheEditorWhenItChanged) {
  Fixture f;
  PerformancePublishLinks links = f.plug.PublishLinks();
  f.plug.CcActions().Push({3, 3, 5});
  f.plug.CcActions().Push({3, 3, 3});
  f.plug.OnIdle();
  EXPECT_EQ(links.soloPart.load(), 3);
  EXPECT_TRUE(f.plug.PerformanceStatePushPending());  // served at the next tick
  f.plug.OnIdle();
  EXPECT_FALSE(f.plug.PerformanceStatePushPending());
  f.plug.CcActions().Push({3, 3, 3});
  f.plug.OnIdle();
  EXPECT_FALSE(f.plug.PerformanceStatePushPending());
  // Without a Performance the other fields have nothing to edit.
  f.plug.CcActions().Push({0, 1, 50});
  f.plug.OnIdle();
  EXPECT_TRUE(f.plug.EditQueue().Empty());
  EXPECT_FALSE(f.plug.PerformanceStatePushPending());
}

TEST(IdleHandler, PresetStepsAndHostSysExAreTakenEachTick) {
  Fixture f;
  for (const int step : {1, 1, -1}) f.plug.PresetSteps().Push(step);
  f.host->AddSysEx(10, {0xF0, 0x43, 0x10, 0x24, 0x07, 0x01, 0xF7});
  f.host->AddSysEx(20, {0x90, 0x40});  // no System Exclusive: dropped on the way
  f.host->Render(256);
  ASSERT_FALSE(f.plug.HostSysExRecords().Empty());
  f.plug.OnIdle();
  EXPECT_TRUE(f.plug.PresetSteps().Empty());
  EXPECT_TRUE(f.plug.HostSysExRecords().Empty());
}

}  // namespace
}  // namespace tarn
