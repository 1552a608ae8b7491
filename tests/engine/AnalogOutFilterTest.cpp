#include "core/engine/AnalogOutFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace tarn {
namespace {

constexpr double kChipRate = 55930.390625;

TEST(AnalogOutFilterTest, CoefficientsAreTheFixedChipRateValues) {
  EXPECT_EQ(AnalogOutFilter::kDcB0, 0.9978141704417465);
  EXPECT_EQ(AnalogOutFilter::kDcB1, -0.9978141704417465);
  EXPECT_EQ(AnalogOutFilter::kDcA1, -0.995628340883493);
  EXPECT_EQ(AnalogOutFilter::kLpB0, 0.32931532453269013);
  EXPECT_EQ(AnalogOutFilter::kLpB1, 0.6586306490653803);
  EXPECT_EQ(AnalogOutFilter::kLpB2, 0.32931532453269013);
  EXPECT_EQ(AnalogOutFilter::kLpA1, 0.3312031648281224);
  EXPECT_EQ(AnalogOutFilter::kLpA2, -0.013941866697361938);
  // They are what the design gives: a pole near 39 Hz, gain (1 + R) / 2 and
  // unity gain of the low-pass at DC.
  const double pole = std::exp(-2.0 * std::numbers::pi * 39.0 / kChipRate);
  EXPECT_NEAR(-AnalogOutFilter::kDcA1, pole, 1e-8);
  EXPECT_NEAR(AnalogOutFilter::kDcB0, (1.0 - AnalogOutFilter::kDcA1) / 2.0, 1e-15);
  EXPECT_NEAR(AnalogOutFilter::kLpB0 + AnalogOutFilter::kLpB1 + AnalogOutFilter::kLpB2,
              1.0 + AnalogOutFilter::kLpA1 + AnalogOutFilter::kLpA2, 1e-15);
}

TEST(AnalogOutFilterTest, FirstSamplesFollowTheDifferenceEquations) {
  AnalogOutFilter filter;
  float left[3] = {1.0f, 0.0f, 0.0f};
  float right[3] = {0.5f, 0.0f, 0.0f};
  filter.Process(left, right, 3);
  // Impulse: d = 0.99781417, -0.00218583 x 1.0, ...; worked out by hand from
  // the difference equations with the stated coefficients.
  const double d0 = 0.9978141704417465;
  const double d1 = -0.9978141704417465 + 0.995628340883493 * d0;
  const double y0 = 0.32931532453269013 * d0;
  const double y1 = 0.32931532453269013 * d1 + 0.6586306490653803 * d0 - 0.3312031648281224 * y0;
  EXPECT_FLOAT_EQ(left[0], static_cast<float>(y0));
  EXPECT_FLOAT_EQ(left[1], static_cast<float>(y1));
  EXPECT_FLOAT_EQ(right[0], static_cast<float>(0.5 * y0));
}

// Two different channels of noise, in blocks of uneven sizes: each sample
// is exactly (bit for bit) what the difference equations give in double
// precision, one channel at a time, rounded to float. Both forms of the
// loop: the AVX one where the processor has AVX, and the plain one with the
// AVX forms turned off.
TEST(AnalogOutFilterTest, BothChannelsFollowTheEquationsBitForBit) {
  struct Reference {
    double dcInput = 0.0, dcOutput = 0.0, s1 = 0.0, s2 = 0.0;
    float Next(float in) {
      const double x = in;
      const double d = 0.9978141704417465 * x + -0.9978141704417465 * dcInput - -0.995628340883493 * dcOutput;
      dcInput = x;
      dcOutput = d;
      const double y = 0.32931532453269013 * d + s1;
      s1 = 0.6586306490653803 * d - 0.3312031648281224 * y + s2;
      s2 = 0.32931532453269013 * d - -0.013941866697361938 * y;
      return static_cast<float>(y);
    }
  };
  for (const bool avxAllowed : {true, false}) {
    Reference referenceLeft;
    Reference referenceRight;
    SetAvxFormsAllowed(avxAllowed);
    AnalogOutFilter filter;
    SetAvxFormsAllowed(true);
    uint32_t seed = 99;
    const auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<int32_t>(seed) >> 8) / 8388608.0f;
    };
    std::vector<float> left(700);
    std::vector<float> right(700);
    int mismatches = 0;
    for (int block = 0; block < 60; ++block) {
      const int n = 1 + (block * 97) % 700;
      std::vector<float> expectedLeft(static_cast<std::size_t>(n));
      std::vector<float> expectedRight(static_cast<std::size_t>(n));
      for (std::size_t i = 0; i < expectedLeft.size(); ++i) {
        left[i] = noise();
        right[i] = block % 5 == 3 ? 0.0f : 0.25f * noise();
        expectedLeft[i] = referenceLeft.Next(left[i]);
        expectedRight[i] = referenceRight.Next(right[i]);
      }
      filter.Process(left.data(), right.data(), n);
      for (std::size_t i = 0; i < expectedLeft.size(); ++i) {
        if (std::memcmp(&left[i], &expectedLeft[i], sizeof(float)) != 0) ++mismatches;
        if (std::memcmp(&right[i], &expectedRight[i], sizeof(float)) != 0) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "AVX allowed " << avxAllowed;
  }
}

TEST(AnalogOutFilterTest, ConstantInputSettlesToZero) {
  AnalogOutFilter filter;
  std::vector<float> left(20000, 1.0f);
  std::vector<float> right(20000, -1.0f);
  filter.Process(left.data(), right.data(), 20000);
  EXPECT_NEAR(left.back(), 0.0f, 1e-6);
  EXPECT_NEAR(right.back(), 0.0f, 1e-6);
}

TEST(AnalogOutFilterTest, PassesMidrangeAndCutsTheTop) {
  struct Case {
    double hz;
    double minGain;
    double maxGain;
  };
  // Second-order low-pass, Q 0.458, about 17 kHz: near unity at 1 kHz, about
  // Q at its corner, well down near the chip's Nyquist frequency.
  for (const Case& c : {Case{1000.0, 0.99, 1.0}, Case{17000.0, 0.40, 0.52}, Case{26000.0, 0.0, 0.2}}) {
    AnalogOutFilter filter;
    const int n = 40000;
    std::vector<float> left(n);
    std::vector<float> right(n);
    for (int i = 0; i < n; ++i) {
      left[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * c.hz * i / kChipRate));
    }
    filter.Process(left.data(), right.data(), n);
    float peak = 0.0f;
    for (int i = n / 2; i < n; ++i) peak = std::max(peak, std::abs(left[static_cast<std::size_t>(i)]));
    EXPECT_GE(peak, c.minGain) << c.hz;
    EXPECT_LE(peak, c.maxGain) << c.hz;
  }
}

TEST(AnalogOutFilterTest, ResetClearsTheMemoryAndEmptyCountsDoNothing) {
  AnalogOutFilter filter;
  std::vector<float> left(100, 1.0f);
  std::vector<float> right(100, 1.0f);
  filter.Process(left.data(), right.data(), 100);
  float probe = 5.0f;
  float probeRight = 5.0f;
  filter.Process(&probe, &probeRight, 0);
  filter.Process(&probe, &probeRight, -1);
  EXPECT_EQ(probe, 5.0f);
  filter.Reset();
  float silent[2] = {0.0f, 0.0f};
  float silentRight[2] = {0.0f, 0.0f};
  filter.Process(silent, silentRight, 2);
  EXPECT_EQ(silent[0], 0.0f);
  EXPECT_EQ(silent[1], 0.0f);
}

}  // namespace
}  // namespace tarn
