/*
 * Tests of the flanger that check its output against closed-form models of the delay and feedback
 * loop, at each test rate. Each test sets knobs by index through SetParam, calls Prepare with the
 * rate, then renders test signals through the helpers in ModulationTestSupport.h. The knob indices
 * and the exponential knob curves written next to the constants are the mapping these checks
 * assume. If that mapping changes, the constants here have to change with it.
 */
#include "dsp/Flanger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using std::numbers::pi;

enum Knob { kRate = 0, kDepth = 1, kFeedback = 2, kManual = 3, kStereo = 4, kMix = 5, kColor = 6, kTzf = 7 };

// Works out to about 0.590 on the rate knob. The 2 ms constant below works out to about 0.436.
const double kOneHertz = std::log(20.0) / std::log(160.0);  // 0.05 * 160^v = 1
const double kTwoMs = std::log(4.0) / std::log(24.0);       // 0.5 * 24^v = 2

// Unit-period triangle: +1 at whole cycles, 0 at a quarter cycle, -1 at half a cycle. So
// 2^Triangle spans one octave each way around the manual delay.
double Triangle(double cycles) { return std::abs(cycles - std::floor(cycles) - 0.5) * 4.0 - 1.0; }

TEST(FlangerTest, FirstNotchSweepsBetweenTheDepthLimitsAtTheRate) {
  // Manual 2 ms, depth one octave each way: the delay runs from 1 to 4 ms,
  // so the first notch of (wet + dry) / 2 runs from 500 Hz down to 125 Hz.
  for (const bool stereo : {false, true}) {
    for (const double rate : testing::kTestRates) {
      Flanger flanger;
      flanger.SetParam(kRate, kOneHertz);
      flanger.SetParam(kDepth, 0.5);
      flanger.SetParam(kManual, kTwoMs);
      flanger.SetParam(kStereo, stereo ? 1.0 : 0.0);
      flanger.SetParam(kMix, 1.0);
      flanger.Prepare(rate);

      const size_t length = static_cast<size_t>(1.2 * rate);
      const auto input = testing::Ramp(length);
      const auto out = testing::RenderMono(flanger, input);
      double worst = 0.0;
      double shortest = 1e9;
      double longest = 0.0;
      // Starting at 1024 skips the start-up, where the longest delay (4 ms, 384 samples at 96 kHz)
      // would read from before the ramp began.
      for (size_t n = 1024; n < length; ++n) {
        const double cycles = static_cast<double>(n) / rate;
        // A ramp comes back as n - delay: wet = 2 out - dry.
        const double left = input[n] - (2.0 * out.left[n] - input[n]);
        const double right = input[n] - (2.0 * out.right[n] - input[n]);
        // Expected delay in samples. At cycle 0 it is 0.002 * rate * 2 = 4 ms; halfway through the
        // cycle it is 1 ms. In stereo the right side runs half a cycle apart.
        worst = std::max(worst, std::abs(left - 0.002 * rate * std::exp2(Triangle(cycles))));
        worst = std::max(worst, std::abs(right - 0.002 * rate * std::exp2(Triangle(cycles + (stereo ? 0.5 : 0.0)))));
        shortest = std::min(shortest, left);
        longest = std::max(longest, left);
      }
      const std::string where = std::string(stereo ? "stereo" : "mono") + " at " + std::to_string(rate);
      EXPECT_LT(worst, 1e-6) << where;
      // A delay of d samples puts the first notch of (wet + dry) / 2 at rate / (2d). For example,
      // 1 ms gives rate / (0.002 rate) = 500 Hz.
      EXPECT_NEAR(rate / (2.0 * shortest), 500.0, 0.5) << where;
      EXPECT_NEAR(rate / (2.0 * longest), 125.0, 0.1) << where;
    }
  }
}

TEST(FlangerTest, WithoutSweepTheNotchAndThePeakSitAtTheManualDelay) {
  for (const double rate : testing::kTestRates) {
    Flanger flanger;
    flanger.SetParam(kManual, kTwoMs);
    flanger.SetParam(kMix, 1.0);
    flanger.Prepare(rate);
    // At 2 ms the first notch is at 250 Hz. At 500 Hz the delay is one whole period, so wet equals
    // dry and the gain is 1.
    EXPECT_LT(testing::SteadySineGain(flanger, 250.0, rate), 1e-4) << rate;
    // Clears the line so the 250 Hz run cannot leak into the 500 Hz measurement.
    flanger.Reset();
    EXPECT_NEAR(testing::SteadySineGain(flanger, 500.0, rate), 1.0, 1e-4) << rate;
  }
}

TEST(FlangerTest, FeedbackHasTheSetAmountAndTheColourSign) {
  // The loop: the last output, one sample late, through the 100 Hz
  // high-pass and the 9 kHz low-pass, times feedback and colour, into the
  // line: y = z^-D x / (1 - colour g z^-(D+1) H); out = (colour y + x) / 2.
  struct Case {
    double feedbackKnob;
    bool inverted;
  };
  for (const Case& c : {Case{0.5, false}, Case{1.0, false}, Case{0.5, true}, Case{1.0, true}}) {
    for (const double rate : testing::kTestRates) {
      Flanger flanger;
      flanger.SetParam(kManual, kTwoMs);
      flanger.SetParam(kMix, 1.0);
      flanger.SetParam(kFeedback, c.feedbackKnob);
      flanger.SetParam(kColor, c.inverted ? 1.0 : 0.0);
      flanger.Prepare(rate);
      const double colour = c.inverted ? -1.0 : 1.0;
      // The model assumes the feedback knob scales linearly to at most 0.97.
      const double g = 0.97 * c.feedbackKnob;
      const double delay = 0.002 * rate;
      const double a = std::exp(-2.0 * pi * 100.0 / rate);
      const double k = 1.0 - std::exp(-2.0 * pi * 9000.0 / rate);
      for (const double hz : {250.0, 375.0, 500.0}) {
        const double omega = 2.0 * pi * hz / rate;
        const std::complex<double> z1 = std::polar(1.0, -omega);
        // H is the one-pole high-pass (pole a) times the one-pole low-pass (gain k) in the loop.
        const std::complex<double> h = (1.0 - z1) / (1.0 - a * z1) * k / (1.0 - (1.0 - k) * z1);
        const std::complex<double> zd = std::polar(1.0, -omega * delay);
        const std::complex<double> y = zd / (1.0 - colour * g * zd * z1 * h);
        const double expected = std::abs((colour * y + 1.0) / 2.0);
        // Each frequency starts from an empty line and fresh filters.
        flanger.Reset();
        const std::string where = std::to_string(c.feedbackKnob) + (c.inverted ? " inv " : " normal ") +
                                  std::to_string(hz) + " Hz at " + std::to_string(rate);
        // The tolerance is 0.5% of the expected gain plus a floor of 1e-4.
        EXPECT_NEAR(testing::SteadySineGain(flanger, hz, rate), expected, 0.005 * expected + 1e-4) << where;
      }
    }
  }
}

TEST(FlangerTest, ThroughZeroReferenceIsTheTapAtTheManualDelay) {
  const auto input = testing::Noise(8000, 1.0, 31);
  for (const bool inverted : {false, true}) {
    Flanger flanger;
    flanger.SetParam(kManual, kTwoMs);  // 96 samples at 48 kHz
    flanger.SetParam(kMix, 1.0);
    flanger.SetParam(kTzf, 1.0);
    flanger.SetParam(kColor, inverted ? 1.0 : 0.0);
    const auto out = testing::RenderMono(flanger, input);
    // Starts once the fixed tap has stored input to read.
    for (size_t n = 96; n < input.size(); ++n) {
      // Normal: the delayed input; inverted: swept and fixed tap cancel.
      ASSERT_NEAR(out.left[n], inverted ? 0.0 : input[n - 96], 1e-12) << n;
    }
  }
}

TEST(FlangerTest, MixZeroPassesTheInput) {
  const auto left = testing::Noise(4000, 1.0, 32);
  const auto right = testing::Noise(4000, 1.0, 33);
  Flanger flanger;
  flanger.SetParam(kFeedback, 1.0);
  flanger.SetParam(kDepth, 1.0);
  flanger.SetParam(kMix, 0.0);
  const auto out = testing::Render(flanger, left, right);
  // Exact equality: even with full feedback and depth, mix 0 must leave the input bit for bit
  // unchanged.
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);
}

}  // namespace
}  // namespace tarn::dsp
