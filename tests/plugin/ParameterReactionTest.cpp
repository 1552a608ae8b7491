// Where each parameter's value acts, and how changes from other threads wait
// for the audio thread.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

using test::MakeHost;

// Sets a real value as the host's automation would, then runs one block.
void SetAndRender(HeadlessHost& host, int index, double real) {
  // The change is queued at the host's current position, so the 64-frame render that follows is
  // the block that applies it; the tests read the plug-in only after that render.
  host.AddParamChange(host.Position(), index, real);
  host.Render(64);
}

TEST(ParameterReaction, GainsFollowTheVolumesWithTheMasterOffset) {
  struct Case {
    double masterDb;
    double patchDb;
    double gain;  // 10^((master + 4 + patch) / 20)
  };
  // Worked cases: {-4, 0} cancels the +4 dB offset and gives exactly 1.0, and {12, 12} gives
  // 10^(28/20) ≈ 25.12.
  const Case cases[] = {
      {0.0, 0.0, 1.5848931924611136},
      {-4.0, 0.0, 1.0},
      {-30.0, 0.0, 0.050118723362727229},
      {12.0, 12.0, 25.118864315095799},
      {0.0, -12.0, 0.39810717055349731},
  };
  for (const Case& c : cases) {
    // A fresh host for each case, so the previous case's volumes cannot carry over.
    auto host = MakeHost();
    SetAndRender(*host, param::kMasterVolume, c.masterDb);
    SetAndRender(*host, param::kPatchVolume, c.patchDb);
    // The tolerance is relative to the expected gain, so 0.05 and 25 are held to the same
    // precision.
    EXPECT_NEAR(host->Plug().Output().GainTarget(), c.gain, c.gain * 1e-12) << c.masterDb << " " << c.patchDb;
    // The target must also equal the product of the master and patch factors.
    EXPECT_NEAR(host->Plug().MasterGain() * host->Plug().PatchGain(), c.gain, c.gain * 1e-12);
  }
}

TEST(ParameterReaction, GainAfterAResetStartsAtItsTarget) {
  auto host = MakeHost();
  // Both volumes default to 0 dB, so right after the reset the gain is 10^(4/20), and Gain equals
  // GainTarget exactly because no ramp is pending.
  EXPECT_NEAR(host->Plug().Output().Gain(), 1.5848931924611136, 1e-12);
  EXPECT_EQ(host->Plug().Output().Gain(), host->Plug().Output().GainTarget());
}

TEST(ParameterReaction, MasterTuneStepsAreOneSixtyFourthOfASemitone) {
  struct Case {
    double steps;
    double cents;
  };
  // One step is 100/64 = 1.5625 cents, so 63 steps give 98.4375 and -64 give -100; each is exact
  // in binary, which is why EXPECT_EQ can compare doubles here.
  for (const Case c : {Case{-64.0, -100.0}, Case{63.0, 98.4375}, Case{0.0, 0.0}, Case{1.0, 1.5625}}) {
    auto host = MakeHost();
    SetAndRender(*host, param::kMasterTune, c.steps);
    EXPECT_EQ(host->Plug().MasterTuneCents(), c.cents) << c.steps;
  }
}

TEST(ParameterReaction, VoiceParametersReachTheSingleVoiceRounded) {
  struct Case {
    int index;
    double real;
    int stored;
  };
  // The parameter index is also the index into the voice's values; reals are rounded half away
  // from zero, so 50.5 is stored as 51 and 12.4 as 12.
  const Case cases[] = {
      {7, 50.0, 50},    // OP1 output level
      {7, 50.5, 51},    // halves away from zero
      {26, 12.4, 12},   // OP2 output level
      {76, 3.0, 3},     // algorithm
      {96, 42.0, 42},   // portamento time
      {103, 99.0, 99},  // the last voice parameter
  };
  for (const Case& c : cases) {
    auto host = MakeHost();
    SetAndRender(*host, c.index, c.real);
    EXPECT_EQ(host->Plug().Single().Voice().values[static_cast<std::size_t>(c.index)], c.stored) << c.index;
  }
}

TEST(ParameterReaction, AnalogOutSwitchesTheOutputFilter) {
  auto host = MakeHost();
  // Analog out is on by default, so the first switch turns it off.
  EXPECT_TRUE(host->Plug().AnalogOutOn());
  SetAndRender(*host, param::kAnalogOut, 0.0);
  EXPECT_FALSE(host->Plug().AnalogOutOn());
  SetAndRender(*host, param::kAnalogOut, 1.0);
  EXPECT_TRUE(host->Plug().AnalogOutOn());
}

TEST(ParameterReaction, EffectTypeSelectsTheSlotAndRequestsATenMillisecondRamp) {
  struct Case {
    double rate;
    int ramp;  // (int)(rate x 0.01)
  };
  for (const Case c : {Case{44100.0, 441}, Case{48000.0, 480}, Case{96000.0, 960}}) {
    auto host = MakeHost(c.rate, 64);
    // Queued at frame 0, so the whole 64-frame block counts down the ramp; type 10 is Reverb in
    // slot index 2.
    host->AddParamChange(0, param::EffectTypeParam(2), 10.0);  // FX 3: Reverb
    std::vector<double> left(64);
    std::vector<double> right(64);
    host->ProcessBlock(64, left.data(), right.data());
    const dsp::EffectChain& chain = host->Plug().Effects();
    EXPECT_EQ(chain.SlotAt(2).type, 10) << c.rate;
    EXPECT_EQ(host->Plug().Output().FadeLength(), c.ramp) << c.rate;
    // The ramp is int(rate × 0.01) frames, e.g. 48000 gives 480, and one block leaves 480 - 64 =
    // 416.
    EXPECT_EQ(host->Plug().Output().FadeRemaining(), c.ramp - 64) << c.rate;
  }
}

TEST(ParameterReaction, ReservedEffectTypeLeavesTheSlotOff) {
  auto host = MakeHost();
  // Type 14 is one of the reserved entries; the slot gets no active effect.
  SetAndRender(*host, param::EffectTypeParam(0), 14.0);
  EXPECT_EQ(host->Plug().Effects().SlotAt(0).active, nullptr);
}

TEST(ParameterReaction, BypassParametersSetTheSlotFlags) {
  auto host = MakeHost();
  for (int slot = 0; slot < 5; ++slot) {
    // Each slot is set and then cleared on the same host, which checks that 0 clears the flag and
    // not only that 1 sets it.
    SetAndRender(*host, param::BypassParam(slot), 1.0);
    EXPECT_TRUE(host->Plug().Effects().Bypassed(slot)) << slot;
    SetAndRender(*host, param::BypassParam(slot), 0.0);
    EXPECT_FALSE(host->Plug().Effects().Bypassed(slot)) << slot;
  }
}

TEST(ParameterReaction, ControllerMapEntriesFollowTheirParameters) {
  struct Case {
    double value;
    int controller;
  };
  // Values are rounded to the nearest controller: 119.4 names 119, while 120 and above, or -1,
  // give -1, meaning no controller.
  const Case cases[] = {{7.0, 7}, {0.0, 0}, {119.0, 119}, {119.4, 119}, {120.0, -1}, {127.0, -1}, {-1.0, -1}};
  for (const Case& c : cases) {
    auto host = MakeHost();
    SetAndRender(*host, param::CcMapParam(33), c.value);
    EXPECT_EQ(host->Plug().Controllers().ccMap[33].controller, c.controller) << c.value;
  }
}

TEST(ParameterReaction, SameControllerAgainStillResetsItsTakeover) {
  auto host = MakeHost();
  SetAndRender(*host, param::CcMapParam(5), 20.0);
  // What the mapping would have recorded while the controller moved.
  auto& entry = const_cast<ControllerAssignment&>(host->Plug().Controllers().ccMap[5]);
  // The test writes the takeover state straight into the entry returned by Controllers(), so that
  // re-sending the same controller number has something to clear.
  entry.takeover = {64, 0.5, 0.25};
  SetAndRender(*host, param::CcMapParam(5), 20.0);
  EXPECT_EQ(entry.controller, 20);
  EXPECT_EQ(entry.takeover.lastControllerValue, -1);
  EXPECT_EQ(entry.takeover.lastSetValue, -1.0);
  EXPECT_EQ(entry.takeover.anchor, -1.0);
}

TEST(ParameterReaction, ChangeFromAnotherThreadWaitsForTheNextBlock) {
  auto host = MakeHost();
  Tarnwick& plug = host->Plug();
  std::thread editor([&plug] {
    // The changes are made on another thread and converted to normalised values first, as a host
    // would send them.
    plug.SetParameterValueFromHost(7, plug.Params().At(7).ToNormalized(12.0));
    plug.SetParameterValueFromHost(param::kMasterTune, plug.Params().At(param::kMasterTune).ToNormalized(32.0));
    plug.SetParameterValueFromHost(param::EffectTypeParam(0), plug.Params().At(param::EffectTypeParam(0)).ToNormalized(4.0));
  });
  editor.join();
  // Nothing has reached the engine or the chain yet: the audio thread does that.
  EXPECT_NE(plug.Single().Voice().values[7], 12);
  EXPECT_EQ(plug.MasterTuneCents(), 0.0);
  EXPECT_EQ(plug.Effects().SlotAt(0).type, 0);
  // One block on this thread applies all three changes: 32 tune steps become 32 × 1.5625 = 50
  // cents, voice value 7 becomes 12, and slot 0 takes type 4.
  host->Render(64);
  EXPECT_EQ(plug.Single().Voice().values[7], 12);
  EXPECT_EQ(plug.MasterTuneCents(), 50.0);
  EXPECT_EQ(plug.Effects().SlotAt(0).type, 4);
}

TEST(ParameterReaction, FreshObjectReportsEightVoicesUntilTheResetPushesPolyphony) {
  // Built directly rather than through MakeHost, so no reset has run yet: the requested and
  // applied counts are still 8 while the polyphony parameter already reports 16.
  HeadlessHost host(InstanceInfo{false, &test::TestFolders()});
  EXPECT_EQ(host.Plug().PolyphonyRequested(), 8);
  EXPECT_EQ(host.Plug().PolyphonyApplied(), 8);
  EXPECT_EQ(host.Plug().GetPolyphonyVoices(), 16);
  host.Reset(48000.0, 64);
  EXPECT_EQ(host.Plug().PolyphonyRequested(), 16);
  // The reset only raises the request to 16; the count is applied in the render that follows,
  // after which the voice runs on 2 chips.
  host.Render(64);
  EXPECT_EQ(host.Plug().PolyphonyApplied(), 16);
  EXPECT_EQ(host.Plug().Single().ChipCount(), 2);
}

TEST(ParameterReaction, EditorChangeTellsTheHostAndTheEditorTheRealValue) {
  class RecordingEditor final : public EditorMessages {
   public:
    void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override {
      lastTag = tag;
      lastSize = size;
      // The 12-byte payload is read as a 4-byte index and then an 8-byte real value; memcpy avoids
      // relying on the payload's alignment.
      std::memcpy(&index, data, 4);
      std::memcpy(&real, static_cast<const char*>(data) + 4, 8);
    }
    void EvaluateJavaScript(const char*) override {}
    int lastTag = 0;
    int lastSize = 0;
    int32_t index = -1;
    double real = 0.0;
  };
  auto host = MakeHost();
  RecordingEditor editor;
  host->Plug().SetEditorMessages(&editor);
  host->Plug().SetParameterValueFromEditor(param::kMasterTune, 0.75);
  // One host notification and one editor message per editor change.
  EXPECT_EQ(host->HostInformCount(), 1);
  EXPECT_EQ(editor.lastTag, 207);
  EXPECT_EQ(editor.lastSize, 12);
  EXPECT_EQ(editor.index, param::kMasterTune);
  EXPECT_EQ(editor.real, 31.25);  // -64 + 0.75 x 127
  // editor is a local, so the plug-in is given back a null pointer before the editor goes out of
  // scope.
  host->Plug().SetEditorMessages(nullptr);
}

TEST(ParameterReaction, EffectValueReachesTheActiveEffect) {
  // The same tone through a driven distortion with its mix (p3) at 0 and 1.
  auto render = [](double value) {
    auto host = MakeHost();
    // Slot index 4 set to type 9 (Distortion) with P1 at its maximum; only P3 differs between the
    // two renders.
    host->AddParamChange(0, param::EffectTypeParam(4), 9.0);
    host->AddParamChange(0, param::EffectValueParam(4, 1), 1.0);
    host->AddParamChange(0, param::EffectValueParam(4, 3), value);
    host->AddNoteOn(0, 57, 100);
    return host->Render(4096);
  };
  const StereoBuffer low = render(0.0);
  const StereoBuffer high = render(1.0);
  // Different left channels show that the P3 value reached the running effect.
  EXPECT_NE(low.left, high.left);
}

TEST(ParameterReaction, ResetOfAllValuesReachesTheEngineAndAsksForAResend) {
  auto host = MakeHost();
  std::vector<double> values(kParamCount);
  // Starting from the current values means that only the four entries set below change.
  for (int i = 0; i < kParamCount; ++i) values[static_cast<std::size_t>(i)] = host->Plug().Params().At(i).Value();
  values[7] = 33.0;
  values[param::kMasterTune] = -64.0;
  values[param::kPolyphony] = 3.0;
  values[static_cast<std::size_t>(param::CcMapParam(12))] = 64.0;
  host->Plug().RestoreParameterValues(values, ParamSource::kPresetRecall);
  host->Render(64);
  EXPECT_EQ(host->Plug().Single().Voice().values[7], 33);
  EXPECT_EQ(host->Plug().MasterTuneCents(), -100.0);
  // Polyphony index 3 is 32 voices, which runs on 4 chips, against 2 chips for 16 voices in the
  // fresh-object test.
  EXPECT_EQ(host->Plug().Single().ChipCount(), 4);
  EXPECT_EQ(host->Plug().Controllers().ccMap[12].controller, 64);
}

TEST(ParameterReaction, RawVoiceValueIsClampedAndShownLikeAnEditorChange) {
  class ScriptEditor final : public EditorMessages {
   public:
    void SendArbitraryMsgFromDelegate(int, int, const void*) override { ++messages; }
    void EvaluateJavaScript(const char* text) override { script = text; }
    int messages = 0;
    std::string script;
  };
  auto host = MakeHost();
  ScriptEditor editor;
  host->Plug().SetEditorMessages(&editor);
  // 250 is clamped to the parameter's maximum of 99.
  host->Plug().SetVoiceParamRaw(7, 250);  // OP1 output level: 0..99
  // Index 104 is past the last voice parameter (103), so this call changes nothing and sends
  // nothing, which keeps both counts below at 1.
  host->Plug().SetVoiceParamRaw(104, 1);  // not a voice parameter: ignored
  host->Render(64);
  EXPECT_EQ(host->Plug().Params().At(7).Value(), 99.0);
  EXPECT_EQ(host->Plug().Single().Voice().values[7], 99);
  EXPECT_EQ(host->HostInformCount(), 1);
  EXPECT_EQ(editor.messages, 1);
  // The editor is told the normalised value, and 99 is the maximum, hence 1.000000.
  EXPECT_EQ(editor.script, "SPVFD(7, 1.000000)");
  host->Plug().SetEditorMessages(nullptr);
}

TEST(ParameterReaction, InstancesMadeAtTheSameTimeAreEachComplete) {
  std::vector<std::unique_ptr<Tarnwick>> plugs(4);
  std::vector<std::thread> creators;
  for (auto& plug : plugs) {
    // Four instances are built at once on separate threads; each must still come out with its
    // whole table.
    creators.emplace_back([&plug] { plug = MakePlug(InstanceInfo{false, &test::TestFolders()}); });
  }
  for (std::thread& creator : creators) creator.join();
  for (const auto& plug : plugs) {
    ASSERT_NE(plug, nullptr);
    // One name near the end of the settings and one CC map name, each drawn from a different part
    // of the table.
    EXPECT_EQ(plug->Params().At(param::kPolyphony).Name(), "Polyphony");
    EXPECT_EQ(plug->Params().At(param::CcMapParam(7)).Name(), "CC Map: OP1 Output");
  }
}

}  // namespace
}  // namespace tarn
