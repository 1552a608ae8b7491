/*
 * Checks Distortion's transfer curves, its drive and output levels, and its dry/wet mix, one
 * stereo frame at a time. Parameter 0 picks the curve, 1 is drive, 2 is output level and 3 is mix.
 * MakeNeutral sets drive and output to 0 dB and mix to 1 so that a frame's output is the curve's
 * own value.
 */
#include "dsp/Distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarn::dsp {
namespace {

// Drive 0 dB, output 0 dB, mix 1: the output is the curve itself.
void MakeNeutral(Distortion& d, double algorithm) {
  // The algorithm value picks the curve in quarter steps and rounds to the nearest, so 0.125 gives
  // overdrive while 0.124 stays clip.
  d.SetParam(0, algorithm);
  d.SetParam(1, 0.0);
  // Output 0.5 is 0 dB, as the level table in the full-drive test shows.
  d.SetParam(2, 0.5);
  d.SetParam(3, 1.0);
}

TEST(DistortionTest, TransferCurves) {
  struct Case {
    const char* name;
    double algorithm;
    double in;
    double out;
  };
  // Worked values: overdrive is tanh (tanh 0.5 = 0.4621…), waveshaper gives 0.5/1.5 = 1/3, and
  // tape gives 0.5/sqrt(1.25) = 0.4472…. Tube is asymmetric: ±0.5 come out as 0.537 and −0.336.
  const Case cases[] = {
      {"clip", 0.0, 0.5, 0.5},
      {"clip", 0.0, 2.0, 1.0},
      {"clip", 0.0, -3.0, -1.0},
      {"overdrive", 0.25, 0.5, 0.46211715726000974},
      {"overdrive", 0.25, -0.5, -0.46211715726000974},
      {"waveshaper", 0.5, 0.5, 1.0 / 3.0},
      {"waveshaper", 0.5, -2.0, -2.0 / 3.0},
      {"tube", 0.75, 0.5, 0.5370495669980353},
      {"tube", 0.75, -0.5, -0.3363755443363322},
      {"tube", 0.75, 2.0, 0.9836748576936802},
      {"tube", 0.75, -2.0, -0.8853516482022625},
      {"tape", 1.0, 0.5, 0.4472135954999579},
      {"tape", 1.0, -2.0, -0.8944271909999159},
      {"half rounds up to overdrive", 0.125, 0.5, 0.46211715726000974},
      {"just below half stays clip", 0.124, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    Distortion d;
    MakeNeutral(d, c.algorithm);
    // The same input on both sides; the second check requires both channels to be shaped alike.
    double l = c.in, r = c.in;
    d.Process(&l, &r);
    EXPECT_NEAR(l, c.out, 1e-12) << c.name << " " << c.in;
    EXPECT_EQ(l, r);
  }
}

TEST(DistortionTest, FullDriveClipsASmallSineToASquareAtTheOutputLevel) {
  struct Case {
    double outputParam;
    double outputDb;
  };
  // Output knob to level: 0 → −24 dB, 0.25 → −12, 0.5 → 0, 0.75 → +6, 1 → +12.
  for (const Case c : {Case{0.0, -24.0}, Case{0.25, -12.0}, Case{0.5, 0.0}, Case{0.75, 6.0}, Case{1.0, 12.0}}) {
    Distortion d;
    d.SetParam(0, 0.0);  // clip
    d.SetParam(1, 1.0);  // 36 dB
    d.SetParam(2, c.outputParam);
    d.SetParam(3, 1.0);
    // Decibels to amplitude, e.g. −12 dB → 10^(−0.6) ≈ 0.251.
    const double level = std::pow(10.0, c.outputDb / 20.0);
    double peak = 0.0;
    int flat = 0;
    constexpr int kSamples = 4800;
    for (int n = 0; n < kSamples; ++n) {
      // A 100 Hz sine at 48 kHz; 4800 samples are ten cycles.
      double l = 0.1 * std::sin(2.0 * std::numbers::pi * 100.0 * n / 48000.0);
      double r = l;
      d.Process(&l, &r);
      peak = std::max(peak, std::fabs(l));
      // Counts samples sitting on the clipped ceiling, which is the output level.
      if (std::fabs(std::fabs(l) - level) < 1e-12) ++flat;
    }
    EXPECT_NEAR(peak, level, 1e-12) << c.outputDb;
    // 0.1 x 10^(36/20) = 6.3: the wave is clipped all but 10% of the time.
    EXPECT_GT(flat, kSamples * 0.89) << c.outputDb;
  }
}

TEST(DistortionTest, MixBlendsShapedAndDry) {
  for (const double mix : {0.0, 0.3, 1.0}) {
    Distortion d;
    MakeNeutral(d, 0.0);
    // Full drive pushes 0.25 far past 1, so the shaped part is exactly the clip ceiling of 1.
    d.SetParam(1, 1.0);
    d.SetParam(3, mix);
    const double in = 0.25;
    // Opposite signs on the two sides check that the curve is odd and that each channel is
    // processed independently.
    double l = in, r = -in;
    d.Process(&l, &r);
    // Linear blend: at mix 0.3, 0.3 x 1 + 0.7 x 0.25 = 0.475.
    EXPECT_DOUBLE_EQ(l, mix * 1.0 + (1.0 - mix) * in) << mix;
    EXPECT_DOUBLE_EQ(r, -l) << mix;
  }
}

}  // namespace
}  // namespace tarn::dsp
