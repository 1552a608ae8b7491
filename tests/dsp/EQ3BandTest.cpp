#include "dsp/EQ3Band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/dsp/SignalProbe.h"

namespace tarn::dsp {
namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// Settings are made at the construction rate of 48 kHz and the equaliser
// is then prepared at `rate`, as the host does.
std::vector<double> ImpulseResponse(const double (&values)[6], double rate) {
  EQ3Band eq;
  for (int i = 0; i < 6; ++i) eq.SetParam(i, values[i]);
  eq.Prepare(rate);
  std::vector<double> ir(static_cast<std::size_t>(rate));
  for (std::size_t n = 0; n < ir.size(); ++n) {
    double l = n == 0 ? 1.0 : 0.0, r = l;
    eq.Process(&l, &r);
    EXPECT_EQ(l, r);
    ir[n] = l;
  }
  return ir;
}

TEST(EQ3BandTest, FlatWhenEveryGainIsZero) {
  for (const double rate : kRates) {
    EQ3Band eq;
    const double values[] = {0.5, 0.3, 0.5, 0.8, 0.5, 0.1};
    for (int i = 0; i < 6; ++i) eq.SetParam(i, values[i]);
    eq.Prepare(rate);
    for (int n = 0; n < 2000; ++n) {
      const double inL = std::sin(n * 0.3) + 0.2, inR = std::cos(n * 1.7);
      double l = inL, r = inR;
      eq.Process(&l, &r);
      ASSERT_EQ(l, inL);
      ASSERT_EQ(r, inR);
    }
  }
}

TEST(EQ3BandTest, EachBandReachesItsGainAtItsFrequency) {
  struct Case {
    const char* band;
    double values[6];  // low gain, low freq, mid gain, mid freq, high gain, high freq
    double gainDb;
    double fullGainHz;    // where the band's whole gain applies
    double cornerHz;      // shelf corner (half the gain in dB), 0 for the peak
  };
  // Frequencies: low 50 x 10^v, mid 200 x 25^v, high 2000 x 6^v. Gains
  // -36 dB at 0, 0 dB at 0.5, +12 dB at 1.
  const Case cases[] = {
      {"low -36 dB", {0.0, 0.5, 0.5, 0.5, 0.5, 0.5}, -36.0, 0.0, 158.11388300841898},
      {"low +12 dB", {1.0, 0.0, 0.5, 0.5, 0.5, 0.5}, 12.0, 0.0, 50.0},
      {"low -12 dB", {1.0 / 3.0, 1.0, 0.5, 0.5, 0.5, 0.5}, -12.0, 0.0, 500.0},
      {"mid +6 dB", {0.5, 0.5, 0.75, 0.5, 0.5, 0.5}, 6.0, 1000.0, 0.0},
      {"mid -36 dB", {0.5, 0.5, 0.0, 0.0, 0.5, 0.5}, -36.0, 200.0, 0.0},
      {"mid +12 dB", {0.5, 0.5, 1.0, 1.0, 0.5, 0.5}, 12.0, 5000.0, 0.0},
      {"high +12 dB", {0.5, 0.5, 0.5, 0.5, 1.0, 0.0}, 12.0, -1.0, 2000.0},
      {"high -36 dB", {0.5, 0.5, 0.5, 0.5, 0.0, 0.5}, -36.0, -1.0, 4898.979485566356},
  };
  for (const double rate : kRates) {
    for (const Case& c : cases) {
      const std::vector<double> ir = ImpulseResponse(c.values, rate);
      // -1 stands for the Nyquist frequency, where a high shelf is complete.
      const double fullHz = c.fullGainHz < 0.0 ? rate / 2.0 : c.fullGainHz;
      EXPECT_NEAR(probe::Db(std::abs(probe::Dtft(ir, fullHz, rate))), c.gainDb, 0.1) << c.band << " at " << rate;
      if (c.cornerHz > 0.0) {
        EXPECT_NEAR(probe::Db(std::abs(probe::Dtft(ir, c.cornerHz, rate))), c.gainDb / 2.0, 0.1)
            << c.band << " corner at " << rate;
      }
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
