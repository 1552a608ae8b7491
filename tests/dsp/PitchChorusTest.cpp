#include "dsp/PitchChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using std::numbers::pi;

enum Knob { kPitchA = 0, kPitchB = 1, kDelayA = 2, kDelayB = 3, kModDepth = 4, kModRate = 5, kFeedback = 6, kMix = 7 };

// Mod rate knob for 1 Hz: 0.05 * 120^v = 1.
const double kOneHertz = std::log(20.0) / std::log(120.0);

TEST(PitchChorusTest, WithoutPitchEachVoiceReadsItsDelayWobbledByTheModulation) {
  struct Case {
    double delayKnobA;
    double delayKnobB;
    double delaySecondsA;
    double delaySecondsB;
  };
  // Delays set before the first Prepare still count; 500 ms fits at every
  // rate.
  const Case cases[] = {{0.02, 0.05, 0.010, 0.025}, {1.0, 0.0, 0.5, 0.0}};
  for (const Case& c : cases) {
    for (const double rate : testing::kTestRates) {
      auto make = [&] {
        auto chorus = std::make_unique<PitchChorus>();
        chorus->SetParam(kPitchA, 0.5);
        chorus->SetParam(kPitchB, 0.5);
        chorus->SetParam(kDelayA, c.delayKnobA);
        chorus->SetParam(kDelayB, c.delayKnobB);
        chorus->SetParam(kModDepth, 1.0);  // 2 ms
        chorus->SetParam(kModRate, kOneHertz);
        chorus->SetParam(kMix, 1.0);
        chorus->Prepare(rate);
        return chorus;
      };
      const size_t length = static_cast<size_t>(1.6 * rate);
      // A constant input shows the two grain windows' sum; a ramp n comes
      // back as (n - delay) times that sum.
      const auto windows = testing::RenderMono(*make(), std::vector<double>(length, 1.0));
      const auto input = testing::Ramp(length);
      const auto out = testing::RenderMono(*make(), input);

      const double amplitude = 0.002 * rate;
      const double settled = 1024.0 + std::max(c.delaySecondsA, c.delaySecondsB) * rate + amplitude + 4.0;
      double worst = 0.0;
      for (size_t n = static_cast<size_t>(settled); n < length; ++n) {
        const double lfo = 2.0 * pi * static_cast<double>(n) / rate;
        const double expectedA = 1024.0 + c.delaySecondsA * rate + amplitude * std::sin(lfo);
        const double expectedB = 1024.0 + c.delaySecondsB * rate + amplitude * std::sin(lfo + pi);
        worst = std::max(worst, std::abs(input[n] - out.left[n] / windows.left[n] - expectedA));
        worst = std::max(worst, std::abs(input[n] - out.right[n] / windows.right[n] - expectedB));
      }
      EXPECT_LT(worst, 1e-6) << c.delayKnobA << " at " << rate;
    }
  }
}

TEST(PitchChorusTest, EachReadHeadDriftsAtThePitchRatio) {
  // +50 cents on A, -50 cents on B. Where grain A's window is closed (every
  // 2048 samples) only grain B is heard, 1024 samples into its drift.
  const double ratioA = 1.0293022366434921;  // 2^(50/1200)
  const double ratioB = 0.97153194115360586;  // 2^(-50/1200)
  for (const double rate : testing::kTestRates) {
    PitchChorus chorus;
    chorus.SetParam(kPitchA, 1.0);
    chorus.SetParam(kPitchB, 0.0);
    chorus.SetParam(kDelayA, 0.0);
    chorus.SetParam(kDelayB, 0.0);
    chorus.SetParam(kMix, 1.0);
    chorus.Prepare(rate);
    const auto input = testing::Ramp(12 * 2048);
    const auto out = testing::RenderMono(chorus, input);
    for (size_t n = 2 * 2048 - 1; n < input.size(); n += 2048) {
      EXPECT_NEAR(input[n] - out.left[n], 1024.0 * (2.0 - ratioA), 1e-6) << n << " at " << rate;
      EXPECT_NEAR(input[n] - out.right[n], 1024.0 * (2.0 - ratioB), 1e-6) << n << " at " << rate;
    }
  }
}

TEST(PitchChorusTest, MixIsExactAtItsEnds) {
  const auto left = testing::Noise(6000, 1.0, 21);
  const auto right = testing::Noise(6000, 1.0, 22);
  PitchChorus dry;
  dry.SetParam(kFeedback, 1.0);
  dry.SetParam(kMix, 0.0);
  auto out = testing::Render(dry, left, right);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);

  // Fully wet: only the voices, and they carry only the mono sum, so a
  // pure side signal gives silence.
  std::vector<double> negated(left.size());
  std::transform(left.begin(), left.end(), negated.begin(), [](double v) { return -v; });
  PitchChorus wet;
  wet.SetParam(kMix, 1.0);
  out = testing::Render(wet, left, negated);
  EXPECT_EQ(testing::PeakAbs(out.left, 0, left.size()), 0.0);
  EXPECT_EQ(testing::PeakAbs(out.right, 0, left.size()), 0.0);
}

}  // namespace
}  // namespace tarn::dsp
