// The compressor's decibel conversions against the library's, over the
// whole range of levels and gains it meets and beyond: within 1e-10 dB and
// 1e-13 of the gain, a thousand times finer than the compressor's own tests
// look (1e-6 dB), so the fast forms cannot move its curves or times.
#include "dsp/FastDecibels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn::dsp {
namespace {

TEST(FastDecibelsTest, LevelToDecibelsMatchesTheLibrary) {
  double worst = 0.0;
  // 1e-6 (the detector's floor) to 1e6 in steps of 0.13 %, and the edges
  // of the range where the mantissa folds over (powers of two, sqrt 2).
  for (double x = 1e-6; x < 1e6; x *= 1.0013) {
    worst = std::max(worst, std::fabs(FastGainToDb(x) - 20.0 * std::log10(x)));
  }
  for (const double x : {1.0, 2.0, 0.5, 1.4142135623730951, 1.4142135623730954, 0.7071067811865475, 1e-300, 1e300}) {
    worst = std::max(worst, std::fabs(FastGainToDb(x) - 20.0 * std::log10(x)));
  }
  EXPECT_LT(worst, 1e-10);
  EXPECT_EQ(FastGainToDb(1.0), 0.0);
  // Outside: the library's answers.
  EXPECT_EQ(FastGainToDb(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(FastGainToDb(-1.0)));
  EXPECT_TRUE(std::isnan(FastGainToDb(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(FastGainToDb(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(FastDecibelsTest, DecibelsToGainMatchesTheLibrary) {
  double worst = 0.0;
  for (double db = -400.0; db <= 400.0; db += 0.0137) {
    const double exact = std::pow(10.0, db / 20.0);
    worst = std::max(worst, std::fabs(FastDbToGain(db) - exact) / exact);
  }
  for (const double db : {0.0, -6.0, 6.0, 18.0, -120.0, -5999.0, 5999.0}) {
    const double exact = std::pow(10.0, db / 20.0);
    worst = std::max(worst, std::fabs(FastDbToGain(db) - exact) / exact);
  }
  EXPECT_LT(worst, 1e-13);
  EXPECT_EQ(FastDbToGain(0.0), 1.0);
  EXPECT_EQ(FastDbToGain(-7000.0), 0.0);
  EXPECT_EQ(FastDbToGain(7000.0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(FastDbToGain(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace tarn::dsp
