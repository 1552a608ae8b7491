/*
 * Checks the Compressor's static gain curve with knee and make-up, its attack and release time
 * constants, the slower Opto release after long compression, and silent and fully dry output. Each
 * case sets all seven parameters through Apply, prepares the effect, feeds constant levels and
 * reads the gain back from the output in dB, repeating at three sample rates.
 */
#include "dsp/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarn::dsp {
namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// A zero sample gives minus infinity.
double Db(double x) { return 20.0 * std::log10(std::fabs(x)); }
double FromDb(double db) { return std::pow(10.0, db / 20.0); }

// Knob positions in 0..1; mode 0 is the default linked mode.
struct Settings {
  double threshold;
  double ratio;
  double knee;
  double mode = 0.0;
  double attack = 0.5;
  double release = 0.5;
};

// Index 4 at 1 is full wet; the mix test sets it to 0 for dry output.
void Apply(Compressor& c, const Settings& s) {
  c.SetParam(0, s.threshold);
  c.SetParam(1, s.ratio);
  c.SetParam(2, s.attack);
  c.SetParam(3, s.release);
  c.SetParam(4, 1.0);
  c.SetParam(5, s.mode);
  c.SetParam(6, s.knee);
}

// With 1 + 19 v^2 the knob spans ratio 1 at 0 to ratio 20 at 1.
constexpr double kRatio4 = 0.39735970711951313;  // 1 + 19 v^2 = 4

// Worked for -24 dB threshold, ratio 4, 9 dB make-up: -12 dB is 12 over, reduced to 3 over, so -21
// + 9 = -12; in a 12 dB knee at -24, -0.75 x 6^2 / 24 = -1.125 dB, so -25.125 + 9 = -16.125.
TEST(CompressorTest, StaticCurveWithThresholdRatioKneeAndMakeUp) {
  struct Case {
    const char* what;
    Settings settings;
    double inDb;
    double outDb;
  };
  const Case cases[] = {
      // -24 dB threshold, ratio 4: 9 dB make-up (0.75 x 24 / 2).
      {"above threshold", {0.6, kRatio4, 0.0}, -12.0, -12.0},
      {"below threshold", {0.6, kRatio4, 0.0}, -30.0, -21.0},
      {"exactly at threshold, hard knee", {0.6, kRatio4, 0.0}, -24.0, -15.0},
      {"middle of a 12 dB knee", {0.6, kRatio4, 0.5}, -24.0, -16.125},
      {"below a 12 dB knee", {0.6, kRatio4, 0.5}, -30.5, -21.5},
      {"above a 12 dB knee", {0.6, kRatio4, 0.5}, -17.0, -13.25},
      {"threshold 0 dB: no make-up", {1.0, 1.0, 0.0}, -6.0, -6.0},
      {"make-up capped at 18 dB", {0.0, 1.0, 0.0}, -40.0, -41.0},
      {"vari-mu keeps a 12 dB knee", {0.6, kRatio4, 0.0, 1.0}, -24.0, -16.223254136060813},
  };
  for (const double rate : kRates) {
    for (const Case& c : cases) {
      Compressor comp;
      Apply(comp, c.settings);
      comp.Prepare(rate);
      const double in = FromDb(c.inDb);
      double l = 0.0, r = 0.0;
      // One second of steady level lets the envelope settle fully.
      for (int n = 0; n < static_cast<int>(rate); ++n) {
        l = in;
        // Half level with opposite sign: in mode 0 both channels get the same gain, so the right
        // output stays -0.5 x left.
        r = -0.5 * in;  // the louder channel drives both
        comp.Process(&l, &r);
      }
      EXPECT_NEAR(Db(l), c.outDb, 1e-6) << c.what << " at " << rate;
      if (c.settings.mode == 0.0) {
        EXPECT_NEAR(r, -0.5 * l, 1e-12) << c.what;
      }
    }
  }
}

// Gain reduction in dB after each sample of a level step, read from the
// output (the make-up gain is known from the settings).
std::vector<double> ReductionAfterStep(Compressor& comp, double fromDb, double toDb, int settle, int length,
                                       double makeUpDb) {
  // Settles at the first level, then records the reduction for each sample of the second.
  for (int n = 0; n < settle; ++n) {
    double l = FromDb(fromDb), r = l;
    comp.Process(&l, &r);
  }
  std::vector<double> reduction;
  for (int n = 0; n < length; ++n) {
    double l = FromDb(toDb), r = l;
    comp.Process(&l, &r);
    // At 0 dB in with 18 dB reduction the output is -9 dB, so 9 - (-9 - 0) = 18.
    reduction.push_back(makeUpDb - (Db(l) - toDb));
  }
  return reduction;
}

// Samples until the reduction has covered 1 - 1/e of the way from `from`
// to `to` (the time constant of a one-pole envelope).
int TimeConstantSamples(const std::vector<double>& reduction, double from, double to) {
  // From 0 to 18 dB the mark is 18 x 0.632 = 11.38 dB; returns a sample count from 1, or -1 if
  // never reached.
  const double mark = from + (to - from) * (1.0 - std::exp(-1.0));
  for (std::size_t n = 0; n < reduction.size(); ++n) {
    if ((to > from && reduction[n] >= mark) || (to < from && reduction[n] <= mark)) return static_cast<int>(n) + 1;
  }
  return -1;
}

TEST(CompressorTest, AttackAndReleaseTimesOnAStep) {
  // Threshold -24 dB, ratio 4, hard knee: a step from -40 dB to 0 dB asks
  // for 18 dB of reduction; stepping back lets it fall to 0.
  const double makeUpDb = 9.0;
  struct Case {
    double param;
    double attackMs;
    double releaseMs;
  };
  // Knob 0.5 lands on the geometric middle: sqrt(0.1 x 200) = 4.47 ms and sqrt(5 x 1000) = 70.7
  // ms, 214.7 and 3394 samples at 48 kHz.
  const Case cases[] = {{0.0, 0.1, 5.0}, {0.5, 4.47213595499958, 70.71067811865476}, {1.0, 200.0, 1000.0}};
  for (const double rate : kRates) {
    for (const Case& c : cases) {
      Compressor comp;
      Apply(comp, {0.6, kRatio4, 0.0, 0.0, c.param, c.param});
      comp.Prepare(rate);
      const double attackSamples = c.attackMs * 0.001 * rate;
      const double releaseSamples = c.releaseMs * 0.001 * rate;
      // Twenty time constants bring the reduction within e^-20 of its target, so its last value
      // must be 18 dB.
      const auto attack = ReductionAfterStep(comp, -40.0, 0.0, 100, static_cast<int>(attackSamples * 20) + 10, makeUpDb);
      EXPECT_NEAR(attack.back(), 18.0, 1e-3);
      EXPECT_NEAR(TimeConstantSamples(attack, 0.0, 18.0), attackSamples, 1.0) << c.attackMs << " ms at " << rate;
      // Starts straight from the attack's end state, with no settling.
      const auto release =
          ReductionAfterStep(comp, 0.0, -40.0, 0, static_cast<int>(releaseSamples * 8) + 10, makeUpDb);
      EXPECT_NEAR(TimeConstantSamples(release, attack.back(), 0.0), releaseSamples, 1.0) << c.releaseMs << " ms at " << rate;
    }
  }
}

TEST(CompressorTest, OptoLetsGoMoreSlowlyAfterLongCompression) {
  constexpr double kRate = 48000.0;
  const double releaseSamples = 0.07071067811865476 * kRate;
  auto releaseAfter = [&](int heldSamples) {
    Compressor comp;
    Apply(comp, {0.6, kRatio4, 0.0, 1.0 / 3.0});  // Opto
    comp.Prepare(kRate);
    ReductionAfterStep(comp, -40.0, 0.0, 10, heldSamples, 9.0);
    const auto release = ReductionAfterStep(comp, 0.0, -40.0, 0, static_cast<int>(40 * releaseSamples), 9.0);
    // Measures from the first release sample's reduction, whatever the held compression left.
    return TimeConstantSamples(release, release.front(), 0.0);
  };
  // 50 ms against 4 s of compression at the same level.
  const int afterShort = releaseAfter(static_cast<int>(0.05 * kRate));
  const int afterLong = releaseAfter(static_cast<int>(4.0 * kRate));
  // The slow release runs between 5 and 15 times the set release as the
  // memory of compression fills.
  EXPECT_GT(afterShort, 4.0 * releaseSamples);
  EXPECT_LT(afterShort, 8.0 * releaseSamples);
  EXPECT_GT(afterLong, 10.0 * releaseSamples);
  EXPECT_GT(afterLong, 1.5 * afterShort);
  EXPECT_LT(afterLong, 15.5 * releaseSamples);
}

// All four modes; ratio knob 1.0 is ratio 20 by the formula above.
TEST(CompressorTest, SilenceStaysSilentAndMixZeroIsDry) {
  for (const double mode : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
    Compressor comp;
    Apply(comp, {0.2, 1.0, 0.3, mode});
    for (int n = 0; n < 1000; ++n) {
      double l = 0.0, r = 0.0;
      comp.Process(&l, &r);
      ASSERT_EQ(l, 0.0) << mode;
      ASSERT_EQ(r, 0.0) << mode;
    }
    // Mix 0 must return the input bit for bit, not merely close to it.
    comp.SetParam(4, 0.0);
    for (int n = 0; n < 1000; ++n) {
      const double in = std::sin(n * 0.05);
      double l = in, r = -in;
      comp.Process(&l, &r);
      ASSERT_EQ(l, in) << mode;
      ASSERT_EQ(r, -in) << mode;
    }
  }
}

}  // namespace
}  // namespace tarn::dsp
