#include "dsp/Delay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tests/dsp/ModulationTestSupport.h"

namespace tarn::dsp {
namespace {

using testing::kTestRates;

// Knob positions for real values.
double SyncKnob(int index) { return index / 11.0; }
double FreeTimeKnob(double ms) { return std::log(ms) / std::log(2000.0); }
double ToneKnob(double hz) { return std::log(hz / 500.0) / std::log(36.0); }

enum Knob { kMode = 0, kSyncTime = 1, kFreeTime = 2, kStereo = 3, kFeedback = 4, kTone = 5, kWidth = 6, kMix = 7 };

// Wet only, width 1: the left output is what the left line returns.
void SetWetOnly(Delay& delay) {
  delay.SetParam(kMix, 1.0);
  delay.SetParam(kWidth, 0.5);
}

double Centroid(const std::vector<double>& signal) {
  double moment = 0.0;
  double area = 0.0;
  for (size_t i = 0; i < signal.size(); ++i) {
    moment += static_cast<double>(i) * signal[i];
    area += signal[i];
  }
  return moment / area;
}

TEST(DelayTest, AnImpulseComesBackAtTheSetTime) {
  struct Case {
    std::string name;
    bool free;
    double knob;
    double bpm;
    std::array<double, 3> expectedSamples;  // at 44.1, 48 and 96 kHz
  };
  const Case cases[] = {
      {"1/16 at 120 BPM", false, SyncKnob(3), 120.0, {5512.5, 6000.0, 12000.0}},
      {"1/4T at 100 BPM", false, SyncKnob(7), 100.0, {17640.0, 19200.0, 38400.0}},
      {"1/4. at 140 BPM", false, SyncKnob(10), 140.0, {28350.0, 30857.142857142857, 61714.285714285714}},
      {"free 1 ms", true, 0.0, 120.0, {44.1, 48.0, 96.0}},
      {"free 2000 ms", true, 1.0, 120.0, {88200.0, 96000.0, 192000.0}},
      // 4 s do not fit: cut to the 2.5 s line less 4 samples.
      {"1/2 at 30 BPM", false, SyncKnob(11), 30.0, {110246.0, 119996.0, 239996.0}},
  };
  for (const Case& c : cases) {
    for (size_t r = 0; r < 3; ++r) {
      const double rate = kTestRates[r];
      const double expected = c.expectedSamples[r];
      Delay delay;  // set up at 48 kHz, then moved to the test rate
      SetWetOnly(delay);
      delay.SetTempo(c.bpm);
      delay.SetParam(kMode, c.free ? 1.0 : 0.0);
      delay.SetParam(c.free ? kFreeTime : kSyncTime, c.knob);
      delay.Prepare(rate);

      const size_t length = static_cast<size_t>(expected) + 8;
      const auto out = testing::RenderMono(delay, testing::Impulse(length));
      const std::string where = c.name + " at " + std::to_string(rate);
      EXPECT_NEAR(testing::Sum(out.left, 0, length), 1.0, 1e-9) << where;
      EXPECT_NEAR(Centroid(out.left), expected, 1e-6) << where;
      EXPECT_EQ(testing::PeakAbs(out.left, 0, static_cast<size_t>(expected)), 0.0) << where;
      EXPECT_EQ(out.left, out.right) << where;
    }
  }
}

TEST(DelayTest, EachRepeatFallsByTheFeedback) {
  struct Case {
    std::string name;
    double feedbackKnob;
    bool pingPong;
    double widthKnob;
    // Area of echo k (1..4) on each side, as multiples of powers of the
    // feedback g.
    std::array<double, 4> leftPower;  // -1: silent
    std::array<double, 4> rightPower;
    double scale;
  };
  const Case cases[] = {
      {"mono 0.38", 0.4, false, 0.5, {0, 1, 2, 3}, {0, 1, 2, 3}, 1.0},
      {"mono 0.95", 1.0, false, 0.5, {0, 1, 2, 3}, {0, 1, 2, 3}, 1.0},
      // Ping-pong: the first echo on the left, then alternating.
      {"ping-pong 0.6", 0.6 / 0.95, true, 0.5, {0, -1, 2, -1}, {-1, 1, -1, 3}, 1.0},
      // Width 0 folds both sides to the middle: each gets half.
      {"ping-pong width 0", 0.6 / 0.95, true, 0.0, {0, 1, 2, 3}, {0, 1, 2, 3}, 0.5},
  };
  for (const Case& c : cases) {
    for (const double rate : kTestRates) {
      Delay delay;
      SetWetOnly(delay);
      delay.SetParam(kWidth, c.widthKnob);
      delay.SetParam(kFeedback, c.feedbackKnob);
      delay.SetParam(kStereo, c.pingPong ? 1.0 : 0.0);
      delay.SetParam(kSyncTime, SyncKnob(3));  // 1/16 at 120 BPM: 0.125 s
      delay.Prepare(rate);
      const double g = 0.95 * c.feedbackKnob;
      const double period = 0.125 * rate;
      const auto out = testing::RenderMono(delay, testing::Impulse(static_cast<size_t>(4.5 * period)));
      for (int k = 1; k <= 4; ++k) {
        const size_t begin = static_cast<size_t>(k * period) - 2;
        const size_t end = static_cast<size_t>(k * period) + static_cast<size_t>(k) + 2;
        const double left = c.leftPower[static_cast<size_t>(k - 1)];
        const double right = c.rightPower[static_cast<size_t>(k - 1)];
        const std::string where = c.name + " echo " + std::to_string(k) + " at " + std::to_string(rate);
        EXPECT_NEAR(testing::Sum(out.left, begin, end), left < 0 ? 0.0 : c.scale * std::pow(g, left), 1e-12) << where;
        EXPECT_NEAR(testing::Sum(out.right, begin, end), right < 0 ? 0.0 : c.scale * std::pow(g, right), 1e-12)
            << where;
      }
    }
  }
}

// Level of the second echo of a sine burst against the first, less the
// feedback: what the tone filter did to one pass, in dB.
double ToneFilterGainDb(Delay& delay, double hz, double rate) {
  const auto burst = testing::Sine(testing::Samples(0.15, rate), hz, rate);
  std::vector<double> input(testing::Samples(0.6, rate), 0.0);
  std::copy(burst.begin(), burst.end(), input.begin());
  const auto out = testing::RenderMono(delay, input);
  // Echo 1 at 0.2 s, echo 2 at 0.4 s; measure 100 ms of their steady parts.
  const double first = testing::SineAmplitude(out.left, testing::Samples(0.22, rate), testing::Samples(0.32, rate), hz, rate);
  const double second = testing::SineAmplitude(out.left, testing::Samples(0.42, rate), testing::Samples(0.52, rate), hz, rate);
  return 20.0 * std::log10(second / (first * 0.95));
}

TEST(DelayTest, ToneFilterIsThreeDecibelsDownAtItsFrequencyBeforeAndAfterAReset) {
  for (const double toneHz : {1000.0, 2000.0}) {
    for (const double rate : kTestRates) {
      Delay delay;
      SetWetOnly(delay);
      delay.SetParam(kMode, 1.0);
      delay.SetParam(kFreeTime, FreeTimeKnob(200.0));
      delay.SetParam(kFeedback, 1.0);
      delay.SetParam(kTone, ToneKnob(toneHz));
      delay.Prepare(rate);
      const std::string where = std::to_string(toneHz) + " Hz at " + std::to_string(rate);
      EXPECT_NEAR(ToneFilterGainDb(delay, toneHz, rate), -3.0, 0.1) << where;
      // An octave below, the filter lets nearly everything through.
      delay.Reset();
      EXPECT_GT(ToneFilterGainDb(delay, toneHz / 4.0, rate), -0.5) << where;

      // A host reset prepares and resets every effect: the filter stays.
      delay.Prepare(rate);
      delay.Reset();
      EXPECT_NEAR(ToneFilterGainDb(delay, toneHz, rate), -3.0, 0.1) << where << " after reset";
    }
  }
}

TEST(DelayTest, SyncedTimeFollowsTheHostTempo) {
  for (const double rate : kTestRates) {
    Delay delay;
    SetWetOnly(delay);
    delay.SetParam(kSyncTime, SyncKnob(9));  // one beat
    delay.Prepare(rate);
    delay.SetTempo(90.0);
    // Let the 20 ms crossfade to the new time finish, then send an impulse.
    const size_t settle = testing::Samples(0.03, rate);
    const size_t beat = testing::Samples(60.0 / 90.0, rate);
    auto out = testing::RenderMono(delay, testing::Impulse(settle + beat + 4, settle));
    EXPECT_DOUBLE_EQ(out.left[settle + beat], 1.0) << rate;

    // A change smaller than 1e-6 BPM, or a tempo of zero, changes nothing.
    delay.SetTempo(90.0 + 1e-7);
    delay.SetTempo(0.0);
    delay.Reset();
    out = testing::RenderMono(delay, testing::Impulse(beat + 4));
    EXPECT_DOUBLE_EQ(out.left[beat], 1.0) << rate;

    // In free mode the tempo does not matter.
    delay.SetParam(kMode, 1.0);
    delay.SetParam(kFreeTime, FreeTimeKnob(250.0));
    delay.Reset();
    delay.SetTempo(150.0);
    out = testing::RenderMono(delay, testing::Impulse(testing::Samples(0.3, rate)));
    EXPECT_NEAR(Centroid(out.left), 0.25 * rate, 1e-6) << rate;
  }
}

TEST(DelayTest, ANewTimeCrossfadesOverTwentyMilliseconds) {
  for (const double rate : kTestRates) {
    Delay delay;
    SetWetOnly(delay);
    delay.SetParam(kSyncTime, SyncKnob(9));  // one beat: 0.5 s at 120 BPM
    delay.Prepare(rate);
    const size_t oldTime = testing::Samples(0.5, rate);
    const size_t newTime = testing::Samples(1.0, rate);
    const size_t change = oldTime - testing::Samples(0.01, rate);

    auto input = testing::Impulse(newTime + 4);
    testing::Stereo out{input, input};
    for (size_t i = 0; i < input.size(); ++i) {
      if (i == change) delay.SetTempo(60.0);
      delay.Process(&out.left[i], &out.right[i]);
    }
    // Halfway through the fade the old echo is down by cos(pi/4); the new
    // time then plays the same impulse at full level.
    EXPECT_NEAR(out.left[oldTime], std::cos(std::numbers::pi / 4.0), 1e-12) << rate;
    EXPECT_NEAR(out.left[newTime], 1.0, 1e-12) << rate;
  }
}

TEST(DelayTest, MixIsExactAtItsEndsAndEqualPowerInTheMiddle) {
  const auto input = testing::Noise(2000);
  struct Case {
    double knob;
    double dryGain;
  };
  for (const Case& c : {Case{0.0, 1.0}, Case{0.5, 0.70710678118654757}, Case{1.0, 0.0}}) {
    Delay delay;
    delay.SetParam(kMode, 1.0);
    delay.SetParam(kFreeTime, FreeTimeKnob(100.0));  // echo after 4800 samples
    delay.SetParam(kMix, c.knob);
    delay.Prepare(48000.0);
    const auto out = testing::Render(delay, input, testing::Silence(input.size()));
    for (size_t i = 0; i < input.size(); ++i) {
      ASSERT_NEAR(out.left[i], input[i] * c.dryGain, 1e-15) << c.knob << " at " << i;
      ASSERT_EQ(out.right[i], 0.0) << c.knob << " at " << i;
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
