#include "dsp/Phaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using std::numbers::pi;

enum Knob { kRate = 0, kDepth = 1, kFeedback = 2, kStages = 3, kCenter = 4, kStereo = 5, kMix = 6, kSharp = 7 };

const double kHalfHertz = std::log(10.0) / std::log(200.0);  // 0.05 * 200^v = 0.5
const double kCentreKnob = 0.5;                              // 200 * 20^0.5 Hz
const double kCentreHz = 200.0 * std::sqrt(20.0);            // 894.43 Hz

TEST(PhaserTest, WithoutSweepSixPolesNotchTheCentreAndFourEightTwelvePassIt) {
  // Each section turns the phase by pi at the centre: three sections make
  // the chain the inverted input there, an even count the input itself.
  struct Case {
    double stagesKnob;
    double expectedGain;
  };
  for (const Case& c : {Case{0.0, 1.0}, Case{1.0 / 3.0, 0.0}, Case{2.0 / 3.0, 1.0}, Case{1.0, 1.0}}) {
    for (const double rate : testing::kTestRates) {
      Phaser phaser;
      phaser.SetParam(kDepth, 0.0);
      phaser.SetParam(kStages, c.stagesKnob);
      phaser.SetParam(kCenter, kCentreKnob);
      phaser.SetParam(kMix, 1.0);
      phaser.Prepare(rate);
      EXPECT_NEAR(testing::SteadySineGain(phaser, kCentreHz, rate), c.expectedGain, 1e-4) << c.stagesKnob << " at " << rate;
    }
  }
}

// Level of the phaser's output in blocks of 2 ms, for a unit sine probe.
std::vector<double> BlockLevels(const std::vector<double>& signal, double rate) {
  const size_t block = testing::Samples(0.002, rate);
  std::vector<double> levels;
  for (size_t begin = 0; begin + block <= signal.size(); begin += block) {
    double energy = 0.0;
    for (size_t n = begin; n < begin + block; ++n) energy += signal[n] * signal[n];
    levels.push_back(std::sqrt(2.0 * energy / static_cast<double>(block)));
  }
  return levels;
}

TEST(PhaserTest, NotchSweepsBetweenTheDepthLimitsAtTheRate) {
  // Six poles, centre 894 Hz, depth 1/3 (one octave each way), 0.5 Hz: the
  // notch passes a probe when centre * 2^(triangle) equals it. The triangle
  // is +1 at the start of each 2 s cycle and -1 halfway.
  struct Case {
    std::string name;
    double probeHz;
    std::vector<double> dipsInCycles;  // where the probe is notched
  };
  // (Six poles give three notches; the two outer ones, at about 3.7 times
  // and a 3.7th of the centre, sweep along and are not probed here.)
  const Case cases[] = {
      {"centre", kCentreHz, {0.25, 0.75}},
      {"half an octave up", kCentreHz * std::sqrt(2.0), {0.125, 0.875}},
      {"half an octave down", kCentreHz / std::sqrt(2.0), {0.375, 0.625}},
      {"upper limit", 2.0 * kCentreHz, {1.0}},
      {"lower limit", kCentreHz / 2.0, {0.5}},
  };
  for (const Case& c : cases) {
    for (const double rate : testing::kTestRates) {
      Phaser phaser;
      phaser.SetParam(kRate, kHalfHertz);
      phaser.SetParam(kDepth, 1.0 / 3.0);
      phaser.SetParam(kStages, 1.0 / 3.0);
      phaser.SetParam(kCenter, kCentreKnob);
      phaser.SetParam(kStereo, 1.0);  // the right side runs half a cycle behind
      phaser.SetParam(kMix, 1.0);
      phaser.Prepare(rate);
      const size_t length = testing::Samples(2.6, rate);  // 1.3 cycles
      const auto out = testing::RenderMono(phaser, testing::Sine(length, c.probeHz, rate));
      const auto left = BlockLevels(out.left, rate);
      const auto right = BlockLevels(out.right, rate);
      const double blocksPerCycle = 2.0 / 0.002;
      const std::string where = c.name + " at " + std::to_string(rate);

      // The deepest block within a tenth of a cycle of `cycles`.
      auto deepestNear = [&](const std::vector<double>& levels, double cycles) {
        const double centre = cycles * blocksPerCycle;
        const size_t begin = static_cast<size_t>(std::max(centre - 0.1 * blocksPerCycle, 10.0));
        const size_t end = std::min(static_cast<size_t>(centre + 0.1 * blocksPerCycle), levels.size());
        const auto it =
            std::min_element(levels.begin() + static_cast<long>(begin), levels.begin() + static_cast<long>(end));
        return std::make_pair(static_cast<double>(it - levels.begin()) / blocksPerCycle, *it);
      };
      for (const double dip : c.dipsInCycles) {
        const auto [at, level] = deepestNear(left, dip);
        EXPECT_NEAR(at, dip, 0.01) << where;
        EXPECT_LT(level, 0.05) << where;
        const double rightDip = dip + 0.5 <= 1.2 ? dip + 0.5 : dip - 0.5;
        const auto [rightAt, rightLevel] = deepestNear(right, rightDip);
        EXPECT_NEAR(rightAt, rightDip, 0.01) << where;
        EXPECT_LT(rightLevel, 0.05) << where;
      }
    }
  }
}

TEST(PhaserTest, FeedbackHasTheSetAmountAndSign) {
  // Without sweep, at the centre the chain is +1 (two sections) or -1
  // (three). The loop: the last output, one sample late, through the
  // 140 Hz high-pass and 9 kHz low-pass, times feedback, added to the input:
  // y = A x / (1 - g z^-1 H A); out = (y + x) / 2.
  struct Case {
    double stagesKnob;
    double chainAtCentre;
    double feedbackKnob;
  };
  const Case cases[] = {{0.0, 1.0, 0.5}, {0.0, 1.0, 1.0}, {1.0 / 3.0, -1.0, 0.5}, {1.0 / 3.0, -1.0, 1.0}};
  for (const Case& c : cases) {
    for (const double rate : testing::kTestRates) {
      Phaser phaser;
      phaser.SetParam(kDepth, 0.0);
      phaser.SetParam(kStages, c.stagesKnob);
      phaser.SetParam(kCenter, kCentreKnob);
      phaser.SetParam(kFeedback, c.feedbackKnob);
      phaser.SetParam(kMix, 1.0);
      phaser.Prepare(rate);
      const double omega = 2.0 * pi * kCentreHz / rate;
      const double a = std::exp(-2.0 * pi * 140.0 / rate);
      const double k = 1.0 - std::exp(-2.0 * pi * 9000.0 / rate);
      const std::complex<double> z1 = std::polar(1.0, -omega);
      const std::complex<double> h = (1.0 - z1) / (1.0 - a * z1) * k / (1.0 - (1.0 - k) * z1);
      const double g = 0.97 * c.feedbackKnob;
      const std::complex<double> y = c.chainAtCentre / (1.0 - g * z1 * h * c.chainAtCentre);
      const double expected = std::abs((y + 1.0) / 2.0);
      EXPECT_NEAR(testing::SteadySineGain(phaser, kCentreHz, rate), expected, 0.002 * expected + 1e-4)
          << c.stagesKnob << " " << c.feedbackKnob << " at " << rate;
    }
  }
}

TEST(PhaserTest, MixZeroPassesTheInput) {
  const auto left = testing::Noise(4000, 1.0, 41);
  const auto right = testing::Noise(4000, 1.0, 42);
  Phaser phaser;
  phaser.SetParam(kFeedback, 1.0);
  phaser.SetParam(kDepth, 1.0);
  phaser.SetParam(kMix, 0.0);
  const auto out = testing::Render(phaser, left, right);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);
}

}  // namespace
}  // namespace tarn::dsp
