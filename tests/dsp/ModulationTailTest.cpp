// What every modulation effect shares: silence after its tail is exact
// silence, a reset leaves nothing of the past, and settings keep their
// meaning at any sample rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsp/Delay.h"
#include "dsp/DigitalChorus.h"
#include "dsp/Flanger.h"
#include "dsp/Phaser.h"
#include "dsp/PitchChorus.h"
#include "dsp/StudioChorus.h"
#include "dsp/SynthChorus.h"
#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

struct Busy {
  std::string name;
  std::function<std::unique_ptr<EffectBase>()> make;
  std::vector<std::pair<int, double>> params;  // lively settings with feedback
  double tailSeconds;                          // when the output must be exactly 0
};

const std::vector<Busy>& BusyEffects() {
  static const std::vector<Busy> effects = {
      {"SynthChorus", [] { return std::make_unique<SynthChorus>(); }, {{0, 1.0}, {1, 0.5}, {2, 1.0}}, 1.0},
      {"StudioChorus", [] { return std::make_unique<StudioChorus>(); }, {{0, 1.0 / 3.0}, {1, 1.0}}, 2.0},
      {"DigitalChorus",
       [] { return std::make_unique<DigitalChorus>(); },
       {{0, 0.5}, {1, 1.0}, {3, 0.3}, {4, 0.5}, {5, 1.0}, {6, 1.0}},
       8.0},
      {"Flanger",
       [] { return std::make_unique<Flanger>(); },
       {{0, 0.5}, {1, 1.0}, {2, 0.5}, {3, 0.0}, {4, 1.0}, {5, 0.5}, {7, 1.0}},
       5.0},
      {"Phaser",
       [] { return std::make_unique<Phaser>(); },
       {{0, 0.5}, {1, 1.0}, {2, 0.5}, {3, 1.0}, {4, 0.5}, {5, 1.0}, {6, 0.5}, {7, 0.5}},
       8.0},
      {"Delay",
       [] { return std::make_unique<Delay>(); },
       {{0, 1.0}, {2, 0.0}, {3, 1.0}, {4, 0.2}, {5, 0.3}, {6, 1.0}, {7, 0.5}},
       3.0},
      {"PitchChorus",
       [] { return std::make_unique<PitchChorus>(); },
       {{0, 0.9}, {1, 0.1}, {2, 0.02}, {3, 0.04}, {4, 1.0}, {5, 0.5}, {6, 0.15}, {7, 0.5}},
       20.0},
  };
  return effects;
}

std::unique_ptr<EffectBase> MakeBusy(const Busy& busy, double rate) {
  auto effect = busy.make();
  for (const auto& [index, value] : busy.params) effect->SetParam(index, value);
  effect->Prepare(rate);
  return effect;
}

// Noise with a DC offset, so that a loop that kept DC would show it.
std::vector<double> Burst(size_t count, std::uint32_t seed) {
  auto signal = testing::Noise(count, 0.7, seed);
  for (double& s : signal) s += 0.3;
  return signal;
}

TEST(ModulationTailTest, SilenceInGivesExactSilenceOutAfterTheTail) {
  // As in the render loop, denormals are flushed to zero.
  testing::ScopedFlushDenormals flush;
  for (const Busy& busy : BusyEffects()) {
    for (const double rate : testing::kTestRates) {
      auto effect = MakeBusy(busy, rate);
      testing::Render(*effect, Burst(testing::Samples(0.3, rate), 1), Burst(testing::Samples(0.3, rate), 2));
      const size_t tail = testing::Samples(busy.tailSeconds, rate);
      const size_t check = testing::Samples(0.1, rate);
      const auto out = testing::RenderMono(*effect, testing::Silence(tail + check));
      size_t lastSound = 0;
      for (size_t n = 0; n < out.left.size(); ++n) {
        if (out.left[n] != 0.0 || out.right[n] != 0.0) lastSound = n;
      }
      EXPECT_LT(lastSound, tail) << busy.name << " at " << rate << ": sound until "
                                 << static_cast<double>(lastSound) / rate << " s, last " << out.left[lastSound] << " " << out.right[lastSound];
    }
  }
}

TEST(ModulationTailTest, AResetLeavesNothingOfThePast) {
  for (const Busy& busy : BusyEffects()) {
    for (const double rate : testing::kTestRates) {
      auto used = MakeBusy(busy, rate);
      auto fresh = MakeBusy(busy, rate);
      // Longer than the longest line, so that every stored sample is loud.
      testing::Render(*used, Burst(testing::Samples(2.6, rate), 3), Burst(testing::Samples(2.6, rate), 4));
      used->Reset();
      // Delay lines, filters, LFO and grain phases all start over: the used
      // effect now sounds exactly like a fresh one.
      const auto left = Burst(testing::Samples(0.2, rate), 5);
      const auto right = Burst(testing::Samples(0.2, rate), 6);
      const auto a = testing::Render(*used, left, right);
      const auto b = testing::Render(*fresh, left, right);
      EXPECT_EQ(a.left, b.left) << busy.name << " at " << rate;
      EXPECT_EQ(a.right, b.right) << busy.name << " at " << rate;
    }
  }
}

TEST(ModulationTailTest, SettingsKeepTheirMeaningWhateverRatesCameBefore) {
  // Settings made at 48 kHz, then a trip through 96 kHz and 22.05 kHz: at
  // the final rate the effect sounds exactly like one prepared only there.
  for (const Busy& busy : BusyEffects()) {
    for (const double rate : testing::kTestRates) {
      auto travelled = busy.make();
      for (const auto& [index, value] : busy.params) travelled->SetParam(index, value);
      travelled->Prepare(96000.0);
      travelled->Prepare(22050.0);
      travelled->Prepare(rate);
      auto direct = MakeBusy(busy, rate);
      const auto left = Burst(testing::Samples(0.3, rate), 7);
      const auto right = Burst(testing::Samples(0.3, rate), 8);
      const auto a = testing::Render(*travelled, left, right);
      const auto b = testing::Render(*direct, left, right);
      // (A line kept longer from a higher rate may round a wrapped read
      // position differently in the last bits.)
      double worst = 0.0;
      for (size_t n = 0; n < left.size(); ++n) {
        worst = std::max({worst, std::abs(a.left[n] - b.left[n]), std::abs(a.right[n] - b.right[n])});
      }
      EXPECT_LT(worst, 1e-9) << busy.name << " at " << rate;
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
