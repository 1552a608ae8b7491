// The audio thread renders while another thread changes parameters, asks
// for mute ramps and for all notes off: nothing is lost, nothing races
// (run it under ThreadSanitizer), and the last value of each parameter is
// the one the engine ends with.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

TEST(TwoThreads, ParameterChangesWhileRenderingEndAtTheLastValue) {
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  for (int i = 0; i < 8; ++i) host->AddNoteOn(i * 500, 60 + i, 100);
  std::atomic<bool> done{false};
  std::thread editor([&] {
    for (int round = 0; round < 2000; ++round) {
      const double level = round % 100;
      plug.SetParameterValueFromHost(7, plug.Params().At(7).ToNormalized(level));
      plug.SetParameterValueFromHost(param::kMasterVolume, plug.Params().At(param::kMasterVolume).ToNormalized(-(round % 30)));
      plug.SetParameterValueFromHost(param::EffectValueParam(0, 1), (round % 10) / 10.0);
      plug.SetParameterValueFromHost(param::EffectTypeParam(0), (round % 3 == 0 ? 9.0 : 7.0) / 15.0);
      plug.SetParameterValueFromHost(param::CcMapParam(round % 160), plug.Params().At(param::CcMapParam(0)).ToNormalized(round % 120));
      if (round % 50 == 0) plug.RequestFadeRamp(0.002);
      if (round % 500 == 0) plug.RequestAllNotesOff();
    }
    plug.SetParameterValueFromHost(7, plug.Params().At(7).ToNormalized(77.0));
    plug.SetParameterValueFromHost(param::kMasterVolume, plug.Params().At(param::kMasterVolume).ToNormalized(-10.0));
    plug.SetParameterValueFromHost(param::EffectTypeParam(0), 10.0 / 15.0);
    done.store(true);
  });
  std::vector<double> left(64);
  std::vector<double> right(64);
  while (!done.load()) host->ProcessBlock(64, left.data(), right.data());
  editor.join();
  host->ProcessBlock(64, left.data(), right.data());
  EXPECT_EQ(plug.Single().Voice().values[7], 77);
  EXPECT_NEAR(plug.Output().GainTarget(), 0.5011872336272722, 1e-12);  // -10 dB + 4 dB
  EXPECT_EQ(plug.Effects().SlotAt(0).type, 10);
  EXPECT_TRUE(test::AllFinite(StereoBuffer{left, right}));
}

}  // namespace
}  // namespace tarn
