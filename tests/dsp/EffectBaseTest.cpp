/*
 * Drives EffectBase through ProbeEffect, a one-pole low-pass that records every call the base
 * forwards to it. The tests check that Prepare replaces an unusable rate with 48 kHz, recomputes
 * the rate-dependent coefficient and clears state through Reset. They also check that SetParam
 * clamps values and drops unknown indexes, and that SetTempo passes on only usable tempos. The
 * last two tests bound FastTanh's error against std::tanh and check where it saturates.
 */
#include "dsp/EffectBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/FastTanh.h"

namespace tarn::dsp {
namespace {

// A one-pole low-pass whose cutoff is a setting in hertz: the smallest effect
// that shows whether the base keeps rate-dependent values in step.
class ProbeEffect final : public EffectBase {
 public:
  // The base starts at 48 kHz; computing the coefficient here keeps it valid before any Prepare.
  ProbeEffect() { ApplySampleRate(); }
  void Reset() override {
    state = 0.0;
    ++resets;
  }
  void Process(double* left, double* right) override {
    // One-pole step: moves the state toward the input by the coefficient fraction. Both outputs
    // take the left-driven state.
    state += coefficient * (*left - state);
    *left = state;
    *right = state;
  }
  double coefficient = 0.0;
  double state = 0.0;
  int resets = 0;
  std::vector<std::pair<int, double>> params;
  std::vector<double> tempos;

 protected:
  // At 48 kHz, 2π x 1000/48000 ≈ 0.1309, so the coefficient is 1 − e^−0.1309 ≈ 0.1227.
  void ApplySampleRate() override { coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * cutoffHz / SampleRate()); }
  // Records the index and the value as the base passes them on, after clamping.
  void ApplyParam(int index, double value) override { params.emplace_back(index, value); }
  void ApplyTempo(double bpm) override { tempos.push_back(bpm); }

 private:
  double cutoffHz = 1000.0;
};

// Reference formula, kept separate from the effect so that the test does not read back the value
// under test.
double CoefficientAt(double rate) { return 1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / rate); }

TEST(EffectBaseTest, PrepareTakesTheRateRecomputesAndClears) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double requested;
    double expected;
  };
  // A rate of 0, a negative rate, NaN or infinity all fall back to 48 kHz.
  for (const Case& c : {Case{44100.0, 44100.0}, Case{96000.0, 96000.0}, Case{0.0, 48000.0},
                        Case{-1.0, 48000.0}, Case{nan, 48000.0},
                        Case{std::numeric_limits<double>::infinity(), 48000.0}}) {
    ProbeEffect effect;
    EXPECT_EQ(effect.SampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(effect.coefficient, CoefficientAt(48000.0));
    // A nonzero state makes the clearing by Prepare visible.
    effect.state = 0.5;
    effect.Prepare(c.requested);
    EXPECT_EQ(effect.SampleRate(), c.expected) << c.requested;
    EXPECT_DOUBLE_EQ(effect.coefficient, CoefficientAt(c.expected)) << c.requested;
    EXPECT_EQ(effect.state, 0.0);
    // Prepare resets exactly once.
    EXPECT_EQ(effect.resets, 1);
  }
}

TEST(EffectBaseTest, SetParamClampsAndIgnoresForeignIndexes) {
  ProbeEffect effect;
  effect.SetParam(0, -0.5);
  effect.SetParam(1, 1.5);
  effect.SetParam(2, std::numeric_limits<double>::quiet_NaN());
  effect.SetParam(7, 0.25);
  effect.SetParam(8, 0.5);
  effect.SetParam(-1, 0.5);
  // −0.5 and 1.5 are clamped to 0 and 1 and NaN becomes 0; index 7 passes, while 8 and −1 never
  // reach ApplyParam.
  const std::vector<std::pair<int, double>> expected = {{0, 0.0}, {1, 1.0}, {2, 0.0}, {7, 0.25}};
  EXPECT_EQ(effect.params, expected);
}

TEST(EffectBaseTest, SetTempoPassesOnlyUsableTempos) {
  ProbeEffect effect;
  for (double bpm : {120.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 33.5}) {
    effect.SetTempo(bpm);
  }
  // Zero, negative, NaN and infinite tempos are dropped; only 120 and 33.5 arrive.
  EXPECT_EQ(effect.tempos, (std::vector<double>{120.0, 33.5}));
}

TEST(FastTanhTest, StaysWithinItsErrorBound) {
  double worst = 0.0;
  // Samples −10…10 in steps of 1e-4, covering both sides of the ±9.2 clip point.
  for (int i = -100000; i <= 100000; ++i) {
    const double x = i * 1e-4;
    worst = std::max(worst, std::abs(FastTanh(x) - std::tanh(x)));
  }
  EXPECT_LT(worst, 2.1e-8);
  EXPECT_EQ(FastTanh(0.0), 0.0);
}

TEST(FastTanhTest, ClipsOnlyBeyondNinePointTwo) {
  EXPECT_EQ(FastTanh(9.2000001), 1.0);
  EXPECT_EQ(FastTanh(-9.2000001), -1.0);
  EXPECT_EQ(FastTanh(1e300), 1.0);
  // 9.2 itself goes through the formula, which is not exactly 1 there.
  EXPECT_NE(FastTanh(9.2), 1.0);
  EXPECT_NEAR(FastTanh(9.2), 1.0, 2.1e-8);
  // NaN is not clipped; it comes out as NaN.
  EXPECT_TRUE(std::isnan(FastTanh(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace tarn::dsp
