#include "dsp/StudioChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::kTestRates;
using std::numbers::pi;

enum Knob { kMode = 0, kWidth = 1 };

// Instantaneous delay (in samples, up to a constant) of a sine of period
// 48 samples in `signal`, from its phase measured over one whole period.
std::vector<double> TrackSineDelay(const std::vector<double>& signal) {
  constexpr size_t kPeriod = 48;
  const double omega = 2.0 * pi / kPeriod;
  // Running sums of the signal against a sine and a cosine over the last
  // period.
  std::vector<double> sinSum(signal.size() + 1, 0.0);
  std::vector<double> cosSum(signal.size() + 1, 0.0);
  for (size_t k = 0; k < signal.size(); ++k) {
    const double phase = omega * static_cast<double>(k % kPeriod);
    sinSum[k + 1] = sinSum[k] + signal[k] * std::sin(phase);
    cosSum[k + 1] = cosSum[k] + signal[k] * std::cos(phase);
  }
  std::vector<double> delay(signal.size(), 0.0);
  double unwrapped = 0.0;
  double previous = 0.0;
  for (size_t n = kPeriod; n < signal.size(); ++n) {
    const double s = sinSum[n + 1] - sinSum[n + 1 - kPeriod];
    const double c = cosSum[n + 1] - cosSum[n + 1 - kPeriod];
    const double phase = std::atan2(c, s);
    double step = phase - previous;
    while (step > pi) step -= 2.0 * pi;
    while (step < -pi) step += 2.0 * pi;
    unwrapped = n == kPeriod ? phase : unwrapped + step;
    previous = phase;
    delay[n] = -unwrapped / omega;
  }
  return delay;
}

// Delay in samples that the channel's fixed filters add at omega: the
// 80 Hz high-pass, the 9 kHz low-pass before the line and the one after.
double FilterDelay(double omega, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const double a = std::exp(-2.0 * pi * 80.0 / rate);
  const double c = 1.0 - std::exp(-2.0 * pi * 9000.0 / rate);
  const std::complex<double> highpass = a * (1.0 - z1) / (1.0 - a * z1);
  const std::complex<double> lowpass = c / (1.0 - (1.0 - c) * z1);
  return -std::arg(highpass * lowpass * lowpass) / omega;
}

TEST(StudioChorusTest, DelaySweepsAroundTheModeBaseAtTheModeRate) {
  struct Mode {
    double knob;
    double baseSeconds;
    double depthSeconds;
    double lfoHz;
  };
  const Mode modes[] = {{0.0, 0.01, 0.002, 0.25}, {1.0 / 3.0, 0.0075, 0.0025, 0.25}, {0.6, 0.0075, 0.0015, 0.5},
                        {1.0, 0.0075, 0.0015, 0.5}};
  for (const Mode& mode : modes) {
    for (const double rate : kTestRates) {
      StudioChorus chorus;
      chorus.SetParam(kMode, mode.knob);
      chorus.Prepare(rate);
      // A quiet sine on the left only: the left line's wet output is the
      // output less the dry input, and its phase tells the delay.
      const double period = rate / mode.lfoHz;
      const size_t length = static_cast<size_t>(1.05 * period);
      const auto input = testing::Sine(length, rate / 48.0, rate, 1e-3);
      const auto out = testing::Render(chorus, input, testing::Silence(length));
      std::vector<double> wet(length);
      for (size_t n = 0; n < length; ++n) wet[n] = out.left[n] - input[n];
      const auto delay = TrackSineDelay(wet);

      const size_t settled = static_cast<size_t>(0.06 * period);
      const auto [lo, hi] = std::minmax_element(delay.begin() + static_cast<long>(settled), delay.end());
      const std::string where = std::to_string(mode.knob) + " at " + std::to_string(rate);
      EXPECT_NEAR(*hi - *lo, 2.0 * mode.depthSeconds * rate, 0.3) << where;
      // A phase only tells the delay up to whole periods of the probe.
      double offset = (*hi + *lo) / 2.0 - (mode.baseSeconds * rate + FilterDelay(2.0 * pi / 48.0, rate));
      offset -= 48.0 * std::round(offset / 48.0);
      EXPECT_NEAR(offset, 0.0, 0.3) << where;
      // The triangle peaks a quarter period in and bottoms out at three
      // quarters.
      EXPECT_NEAR(static_cast<double>(hi - delay.begin()), 0.25 * period, 0.01 * period) << where;
      EXPECT_NEAR(static_cast<double>(lo - delay.begin()), 0.75 * period, 0.01 * period) << where;
    }
  }
}

TEST(StudioChorusTest, LastModeIsTheThirdFourAndAHalfDecibelsLouder) {
  const auto left = testing::Noise(20000, 0.5, 7);
  const auto right = testing::Noise(20000, 0.5, 8);
  StudioChorus third;
  third.SetParam(kMode, 2.0 / 3.0);
  StudioChorus fourth;
  fourth.SetParam(kMode, 1.0);
  const auto a = testing::Render(third, left, right);
  const auto b = testing::Render(fourth, left, right);
  const double ratio = std::pow(10.0, 4.5 / 20.0);
  for (size_t n = 0; n < left.size(); ++n) {
    ASSERT_NEAR(b.left[n] - left[n], (a.left[n] - left[n]) * ratio, 1e-12) << n;
    ASSERT_NEAR(b.right[n] - right[n], (a.right[n] - right[n]) * ratio, 1e-12) << n;
  }
  EXPECT_GT(testing::PeakAbs(a.left, 1000, left.size()), 0.1);
}

TEST(StudioChorusTest, DryStaysAtFullLevelAndWidthZeroGivesTheSameWetOnBothSides) {
  const auto left = testing::Noise(20000, 0.5, 9);
  const auto right = testing::Noise(20000, 0.5, 10);
  StudioChorus chorus;
  chorus.SetParam(kWidth, 0.0);
  const auto out = testing::Render(chorus, left, right);
  // Before the shortest delay returns anything, the output is the input.
  for (size_t n = 0; n < 300; ++n) ASSERT_EQ(out.left[n], left[n]) << n;
  double wetLevel = 0.0;
  for (size_t n = 0; n < left.size(); ++n) {
    ASSERT_NEAR(out.left[n] - left[n], out.right[n] - right[n], 1e-15) << n;
    wetLevel = std::max(wetLevel, std::abs(out.left[n] - left[n]));
  }
  EXPECT_GT(wetLevel, 0.01);
}

}  // namespace
}  // namespace tarn::dsp
