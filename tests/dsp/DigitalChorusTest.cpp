/*
 * Feeds a ramp through the chorus and uses input minus output to read each tap's delay in samples,
 * then checks that delay against the expected sine sweep for one voice and for four detuned
 * voices. Settings are made before Prepare, so the knobs must keep their meaning in time units at
 * every rate. The last two tests check width as a mid/side scaling of the wet sides, and check
 * that mix is exact at 0 and 1.
 */
#include "dsp/DigitalChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using std::numbers::pi;

// Indexes passed to SetParam; the tests use them as named slots instead of bare numbers.
enum Knob { kRate = 0, kDepth = 1, kWidth = 2, kFeedback = 3, kMix = 4, kVoices = 5, kDetune = 6 };

// Rate knob for 1 Hz: 0.05 * 120^v = 1.
const double kOneHertz = std::log(20.0) / std::log(120.0);

// Mix 1 leaves only the taps in the output and feedback 0 keeps any recirculated signal out of
// them. Rate at 1 Hz makes the sweep period one second, which the expected sine sin(2πn/rate)
// assumes.
void SetWetTaps(DigitalChorus& chorus) {
  chorus.SetParam(kMix, 1.0);
  chorus.SetParam(kWidth, 0.5);  // width 1: left hears the left taps only
  chorus.SetParam(kFeedback, 0.0);
  chorus.SetParam(kRate, kOneHertz);
}

TEST(DigitalChorusTest, OneVoiceSweepsFromTheBaseDelayOverTheDepthAtTheRate) {
  struct Case {
    double rate;
    double depthKnob;
    double base;   // samples: 7 ms, at most 4096
    double depth;  // samples: 15 ms x knob
  };
  // Base is 7 ms and depth is 15 ms times the knob, in samples: at 48 kHz, 0.007 x 48000 = 336 and
  // 0.015 x 0.5 x 48000 = 360; at 192 kHz with knob 1, 1344 and 2880.
  const Case cases[] = {{44100.0, 0.5, 308.7, 330.75},
                        {48000.0, 0.5, 336.0, 360.0},
                        {96000.0, 0.5, 672.0, 720.0},
                        {192000.0, 1.0, 1344.0, 2880.0}};
  for (const Case& c : cases) {
    // A fresh chorus per case, so each rate starts from the 48 kHz construction state.
    DigitalChorus chorus;  // settings made at 48 kHz keep their meaning
    SetWetTaps(chorus);
    chorus.SetParam(kVoices, 0.0);
    chorus.SetParam(kDetune, 1.0);  // no effect with one voice
    chorus.SetParam(kDepth, c.depthKnob);
    chorus.Prepare(c.rate);

    // 1.1 seconds covers more than one full 1 Hz sweep.
    const size_t length = static_cast<size_t>(1.1 * c.rate);
    const auto input = testing::Ramp(length);
    const auto out = testing::RenderMono(chorus, input);
    double worst = 0.0;
    // The first 4096 samples are skipped as a start-up stretch.
    for (size_t n = 4096; n < length; ++n) {
      const double sweep = std::sin(2.0 * pi * static_cast<double>(n) / c.rate);
      // The left delay moves between base and base + depth, centred at base + depth/2 (516 samples
      // at 48 kHz when the sine is 0).
      const double left = (sweep + 1.0) * c.depth / 2.0 + c.base;
      const double right = (1.0 - sweep) * c.depth / 2.0 + c.base;  // opposite phase
      // With a ramp input, a tap delayed by d gives input minus d, so input − output is the delay.
      worst = std::max(worst, std::abs(input[n] - out.left[n] - left));
      worst = std::max(worst, std::abs(input[n] - out.right[n] - right));
    }
    EXPECT_LT(worst, 1e-6) << c.rate;
  }
}

TEST(DigitalChorusTest, DetuneSpreadsTheVoiceRatesByFivePercent) {
  for (const double rate : testing::kTestRates) {
    DigitalChorus chorus;
    SetWetTaps(chorus);
    // Knob 1 selects four voices, as the 1/sqrt(4) scaling below assumes.
    chorus.SetParam(kVoices, 1.0);  // four voices
    chorus.SetParam(kDetune, 1.0);
    chorus.SetParam(kDepth, 0.5);
    chorus.Prepare(rate);

    // Full detune spreads the voice rates evenly from 0.95 to 1.05 of the base rate, in steps of
    // 0.1/3.
    const std::array<double, 4> factors = {0.95, 0.98333333333333333, 1.0166666666666667, 1.05};
    const double base = 0.007 * rate;
    // 15 ms times the depth knob of 0.5.
    const double depth = 0.0075 * rate;
    const size_t length = static_cast<size_t>(2.0 * rate);
    const auto input = testing::Ramp(length);
    const auto out = testing::RenderMono(chorus, input);
    double worst = 0.0;
    for (size_t n = 4096; n < length; ++n) {
      // The four taps sum to 4n less their delays, scaled by 1/sqrt(4).
      double delays = 0.0;
      for (size_t k = 0; k < 4; ++k) {
        // Each voice starts a quarter cycle after the previous one and runs at its own detuned
        // rate.
        const double phase = 2.0 * pi * static_cast<double>(k) / 4.0 +
                             2.0 * pi * factors[k] * static_cast<double>(n) / rate;
        delays += (std::sin(phase) + 1.0) * depth / 2.0 + base;
      }
      // Four taps sum to 4n − delays and are halved, so 4·input − 2·left equals the summed delays.
      worst = std::max(worst, std::abs(4.0 * input[n] - 2.0 * out.left[n] - delays));
    }
    EXPECT_LT(worst, 1e-5) << rate;
  }
}

TEST(DigitalChorusTest, WidthScalesTheDifferenceBetweenTheSides) {
  // Different seeds give the two sides different content, so the side signal is not zero.
  const auto left = testing::Noise(12000, 1.0, 13);
  const auto right = testing::Noise(12000, 1.0, 14);
  auto render = [&](double widthKnob) {
    DigitalChorus chorus;
    chorus.SetParam(kMix, 1.0);
    chorus.SetParam(kFeedback, 0.5);
    chorus.SetParam(kWidth, widthKnob);
    return testing::Render(chorus, left, right);
  };
  // Knob 0.5 is the reference where each side hears its own taps; mid and side are derived from
  // it.
  const auto plain = render(0.5);  // width 1: each side hears its own taps
  const auto mono = render(0.0);
  const auto wide = render(1.0);
  for (size_t n = 0; n < left.size(); ++n) {
    const double mid = (plain.left[n] + plain.right[n]) / 2.0;
    const double side = (plain.left[n] - plain.right[n]) / 2.0;
    // Width 0 must make the sides exactly equal, not just close.
    ASSERT_EQ(mono.left[n], mono.right[n]) << n;
    ASSERT_NEAR(mono.left[n], mid, 1e-12) << n;
    // Knob 1 doubles the side signal around the same mid.
    ASSERT_NEAR(wide.left[n], mid + 2.0 * side, 1e-12) << n;
    ASSERT_NEAR(wide.right[n], mid - 2.0 * side, 1e-12) << n;
  }
}

TEST(DigitalChorusTest, MixIsExactAtItsEnds) {
  const auto left = testing::Noise(10000, 1.0, 11);
  const auto right = testing::Noise(10000, 1.0, 12);
  DigitalChorus dry;
  // Even with maximal feedback, mix 0 must return the input unchanged, bit for bit.
  dry.SetParam(kFeedback, 1.0);
  dry.SetParam(kMix, 0.0);
  auto out = testing::Render(dry, left, right);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);

  // Fully wet: before the shortest tap returns, nothing is heard.
  DigitalChorus wet;
  wet.SetParam(kMix, 1.0);
  out = testing::Render(wet, left, right);
  // 336 samples is the 7 ms base delay at the default 48 kHz, so no tap has returned yet.
  EXPECT_EQ(testing::PeakAbs(out.left, 0, 336), 0.0);
  EXPECT_GT(testing::PeakAbs(out.left, 400, left.size()), 0.1);
}

}  // namespace
}  // namespace tarn::dsp
