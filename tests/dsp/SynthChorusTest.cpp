#include "dsp/SynthChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::kTestRates;

enum Knob { kModel = 0, kMode = 1, kWidth = 2, kAmount = 3 };

// One row of the model table as the listener gets it.
struct Row {
  std::string name;
  double modelKnob;
  double modeKnob;
  double lfoHz;
  double baseSeconds;
  double depth;
  double wetGain;
  double dryFeed;
  double inputGain;
  double inputLowpassHz;
  double outputLowpassHz;
  double widthFactor;
};

// Model knob 0.49 still picks "60", 0.5 already "106"; the mode knob
// rounds 2v.
const Row kRows[] = {
    {"60 I", 0.0, 0.0, 0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},
    {"60 II", 0.49, 0.25, 0.86, 0.0067, 0.24, 0.94, 0.9, 1.24, 7200.0, 5200.0, 1.0},
    {"60 I+II", 0.2, 1.0, 7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},
    {"106 I", 0.5, 0.2, 0.6, 0.0066, 0.18, 0.88, 0.9, 1.1, 8400.0, 6300.0, 1.08},
    {"106 II", 1.0, 0.5, 1.08, 0.0061, 0.28, 1.0, 0.88, 1.14, 8500.0, 6500.0, 1.14},
    {"106 I+II", 0.8, 0.75, 6.7, 0.0053, 0.15, 0.8, 0.92, 1.08, 9000.0, 7000.0, 1.16},
};

// Lag of a one-pole low-pass behind a unit-slope ramp, in samples.
double RampLag(double hz, double rate) {
  const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate);
  return (1.0 - c) / c;
}

size_t ArgMax(const std::vector<double>& v, size_t begin, size_t end) {
  return static_cast<size_t>(std::max_element(v.begin() + static_cast<long>(begin), v.begin() + static_cast<long>(end)) -
                             v.begin());
}

TEST(SynthChorusTest, EachLineSweepsBetweenTheModelDelaysAtTheModelRate) {
  for (const Row& row : kRows) {
    for (const double rate : kTestRates) {
      SynthChorus chorus;
      chorus.SetParam(kModel, row.modelKnob);
      chorus.SetParam(kMode, row.modeKnob);
      // Width x width factor = 1: the left output carries line 0 only, the
      // right line 1 only, each next to the dry feed.
      chorus.SetParam(kWidth, 0.5 / row.widthFactor);
      chorus.Prepare(rate);

      const double period = rate / row.lfoHz;
      const size_t length = static_cast<size_t>(2.2 * period);
      const auto input = testing::Ramp(length);
      const auto out = testing::RenderMono(chorus, input);

      // A ramp through the line comes back as n - delay; undo the mix.
      const double normalisation = 1.0 / (row.inputGain * row.wetGain + row.dryFeed);
      std::vector<double> delay0(length);
      std::vector<double> delay1(length);
      for (size_t n = 0; n < length; ++n) {
        const double x = input[n];
        delay0[n] = x - (out.left[n] / normalisation - x * row.dryFeed) / row.wetGain / row.inputGain;
        delay1[n] = x - (out.right[n] / normalisation - x * row.dryFeed) / row.wetGain / row.inputGain;
      }

      const double base = row.baseSeconds * rate;
      const double lags = RampLag(row.inputLowpassHz, rate) + RampLag(row.outputLowpassHz, rate);
      const double shortest = base / (1.0 + row.depth) + lags;
      const double longest = base / (1.0 - row.depth) + lags;
      const size_t settled = static_cast<size_t>(0.1 * period) + 64;
      const std::string where = row.name + " at " + std::to_string(rate);
      for (const auto* line : {&delay0, &delay1}) {
        const auto [lo, hi] = std::minmax_element(line->begin() + static_cast<long>(settled), line->end());
        EXPECT_NEAR(*lo, shortest, 0.1) << where;
        EXPECT_NEAR(*hi, longest, 0.1) << where;
      }

      // Line 0 is longest half a cycle in (triangle at -1), again one
      // period later; line 1 runs the other way, longest at whole periods.
      const size_t first = ArgMax(delay0, static_cast<size_t>(0.25 * period), static_cast<size_t>(0.75 * period));
      const size_t second = ArgMax(delay0, static_cast<size_t>(1.25 * period), static_cast<size_t>(1.75 * period));
      EXPECT_NEAR(static_cast<double>(second - first), period, 2.0) << where;
      EXPECT_NEAR(static_cast<double>(first), 0.5 * period, 3.0) << where;
      const size_t opposite = ArgMax(delay1, static_cast<size_t>(0.75 * period), static_cast<size_t>(1.25 * period));
      EXPECT_NEAR(static_cast<double>(opposite), period, 3.0) << where;
    }
  }
}

TEST(SynthChorusTest, AmountBlendsAgainstTheUntouchedInput) {
  const auto left = testing::Noise(4000, 1.0, 1);
  const auto right = testing::Noise(4000, 1.0, 2);
  std::vector<double> negated(left.size());
  std::transform(left.begin(), left.end(), negated.begin(), [](double v) { return -v; });

  // Amount 0: the input passes untouched.
  SynthChorus off;
  off.SetParam(kAmount, 0.0);
  auto out = testing::Render(off, left, right);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);

  // Amount 1: nothing of the input arrives but through the mono sum, so a
  // pure side signal vanishes.
  SynthChorus full;
  out = testing::Render(full, left, negated);
  EXPECT_EQ(testing::PeakAbs(out.left, 0, left.size()), 0.0);
  EXPECT_EQ(testing::PeakAbs(out.right, 0, left.size()), 0.0);
}

TEST(SynthChorusTest, WidthZeroIsMonoAndWidthSpreadsTheLines) {
  const auto left = testing::Noise(8000, 1.0, 3);
  const auto right = testing::Noise(8000, 1.0, 4);
  SynthChorus mono;
  mono.SetParam(kWidth, 0.0);
  auto out = testing::Render(mono, left, right);
  EXPECT_EQ(out.left, out.right);

  SynthChorus wide;
  wide.SetParam(kWidth, 1.0);
  out = testing::Render(wide, left, right);
  double difference = 0.0;
  for (size_t i = 0; i < left.size(); ++i) difference += std::abs(out.left[i] - out.right[i]);
  EXPECT_GT(difference / static_cast<double>(left.size()), 0.01);
}

}  // namespace
}  // namespace tarn::dsp
