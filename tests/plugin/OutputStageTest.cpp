// The output stage: gain smoothing, the mute ramp's shape and the DC blocker.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin/OutputStage.h"

namespace tarn {
namespace {

TEST(OutputStage, CoefficientsFollowTheSampleRate) {
  struct Case {
    double rate;
    double smoothing;  // 1 - exp(-1 / (rate x 0.01))
    double dc;         // 1 - 2 pi 5 / rate
  };
  const Case cases[] = {
      {44100.0, 0.002265004693079553, 0.9992876207134717},
      {48000.0, 0.002081164700700744, 0.9993455015305022},
      {96000.0, 0.0010411243202754772, 0.9996727507652511},
  };
  for (const Case& c : cases) {
    OutputStage stage;
    stage.Prepare(c.rate);
    EXPECT_NEAR(stage.Smoothing(), c.smoothing, 1e-15) << c.rate;
    EXPECT_NEAR(stage.DcCoefficient(), c.dc, 1e-15) << c.rate;
  }
}

TEST(OutputStage, RateThatIsNoPositiveNumberRunsAt48k) {
  for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    OutputStage stage;
    stage.Prepare(rate);
    EXPECT_NEAR(stage.Smoothing(), 0.002081164700700744, 1e-15) << rate;
    EXPECT_NEAR(stage.DcCoefficient(), 0.9993455015305022, 1e-15) << rate;
    stage.RequestFadeRamp(0.01);
    double left = 0.5;
    double right = 0.5;
    stage.Process(left, right);
    EXPECT_EQ(stage.FadeLength(), 480) << rate;
    EXPECT_TRUE(std::isfinite(left) && std::isfinite(right)) << rate;
  }
}

TEST(OutputStage, DcBlockerIsTheOnePoleHighPass) {
  OutputStage stage;
  stage.Prepare(48000.0);
  stage.SetGainTarget(1.0);
  stage.SnapGainToTarget();
  const double r = 0.9993455015305022;
  // A unit step: y0 = 1, y1 = R, y2 = R^2; an impulse afterwards subtracts.
  double expected = 1.0;
  for (int i = 0; i < 5; ++i) {
    double left = 1.0;
    double right = -1.0;
    stage.Process(left, right);
    EXPECT_NEAR(left, expected, 1e-15) << i;
    EXPECT_NEAR(right, -expected, 1e-15) << i;
    expected *= r;
  }
}

// The block form with the gain steady (float inputs from the resampler,
// double ones from the effect chain) gives, bit for bit, what Process gives
// frame by frame, and the peaks of the outputs taken as floats. Both forms
// of its loop: the AVX one where the processor has AVX, and the plain one
// with the AVX forms turned off.
TEST(OutputStage, SteadyBlockIsProcessFrameByFrameBitForBit) {
  uint32_t seed = 7;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(static_cast<int32_t>(seed) >> 8) / 8388608.0;
  };
  for (const bool avxAllowed : {true, false}) {
    for (const bool floatInputs : {true, false}) {
      SetAvxFormsAllowed(avxAllowed);
      OutputStage block;
      SetAvxFormsAllowed(true);
      OutputStage frames;
      for (OutputStage* stage : {&block, &frames}) {
        stage->Prepare(44100.0);
        stage->SetGainTarget(0.7);
        stage->SnapGainToTarget();
      }
      int mismatches = 0;
      float peakL = 0.0f;
      float peakR = 0.0f;
      float expectedPeakL = 0.0f;
      float expectedPeakR = 0.0f;
      for (int n : {1, 64, 37, 256, 5}) {
        std::vector<float> floatsL(n), floatsR(n);
        std::vector<double> doublesL(n), doublesR(n), outL(n), outR(n);
        for (int i = 0; i < n; ++i) {
          floatsL[i] = static_cast<float>(noise());
          floatsR[i] = static_cast<float>(0.5 * noise());
          doublesL[i] = floatInputs ? floatsL[i] : noise();
          doublesR[i] = floatInputs ? floatsR[i] : noise();
        }
        if (floatInputs) {
          block.ProcessBlock(floatsL.data(), floatsR.data(), outL.data(), outR.data(), n, peakL, peakR);
        } else {
          block.ProcessBlock(doublesL.data(), doublesR.data(), outL.data(), outR.data(), n, peakL, peakR);
        }
        for (int i = 0; i < n; ++i) {
          double left = doublesL[i];
          double right = doublesR[i];
          frames.Process(left, right);
          expectedPeakL = std::max(expectedPeakL, std::fabs(static_cast<float>(left)));
          expectedPeakR = std::max(expectedPeakR, std::fabs(static_cast<float>(right)));
          if (std::memcmp(&left, &outL[i], sizeof left) != 0) ++mismatches;
          if (std::memcmp(&right, &outR[i], sizeof right) != 0) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0) << "AVX allowed " << avxAllowed << ", float inputs " << floatInputs;
      EXPECT_EQ(peakL, expectedPeakL) << avxAllowed << floatInputs;
      EXPECT_EQ(peakR, expectedPeakR) << avxAllowed << floatInputs;
    }
  }
}

TEST(OutputStage, GainMovesToItsTargetWithTheSmoothingStep) {
  OutputStage stage;
  stage.Prepare(48000.0);
  stage.SetGainTarget(1.0);
  stage.SnapGainToTarget();
  stage.SetGainTarget(2.0);
  const double a = 0.002081164700700744;
  double gain = 1.0;
  for (int i = 0; i < 3; ++i) {
    double left = 0.0;
    double right = 0.0;
    stage.Process(left, right);
    gain += (2.0 - gain) * a;
    EXPECT_NEAR(stage.Gain(), gain, 1e-15);
  }
  for (int i = 0; i < 20000; ++i) {
    double left = 0.0;
    double right = 0.0;
    stage.Process(left, right);
  }
  EXPECT_EQ(stage.Gain(), 2.0);  // snapped once within 1e-9
}

// The factor the ramp applies, read through a stage whose DC blocker sees a
// constant: y_n - R y_(n-1) = x_n - x_(n-1), so x_n is recovered exactly.
class RampProbe {
 public:
  explicit RampProbe(double rate) {
    mStage.Prepare(rate);
    mStage.SetGainTarget(1.0);
    mStage.SnapGainToTarget();
    mR = mStage.DcCoefficient();
  }
  OutputStage& Stage() { return mStage; }
  double Next() {
    double left = 1.0;
    double right = 1.0;
    mStage.Process(left, right);
    const double x = left - mR * mLastY + mLastX;
    mLastY = left;
    mLastX = x;
    return x;
  }

 private:
  OutputStage mStage;
  double mR = 0.0;
  double mLastX = 0.0;
  double mLastY = 0.0;
};

TEST(OutputStage, TenMillisecondRampFadesOutRestsAndFadesIn) {
  RampProbe probe(48000.0);
  probe.Stage().RequestFadeRamp(0.010);
  std::vector<double> m;
  for (int i = 0; i < 482; ++i) m.push_back(probe.Next());
  EXPECT_EQ(probe.Stage().FadeLength(), 480);
  for (int t = 0; t < 120; ++t) EXPECT_NEAR(m[t], 1.0 - t / 120.0, 1e-9) << t;
  for (int t = 120; t < 360; ++t) EXPECT_NEAR(m[t], 0.0, 1e-9) << t;
  for (int t = 360; t < 480; ++t) EXPECT_NEAR(m[t], 1.0 - (480 - t) / 120.0, 1e-9) << t;
  EXPECT_NEAR(m[480], 1.0, 1e-9);
  EXPECT_NEAR(m[481], 1.0, 1e-9);
}

// A 480-sample ramp is silent from its sample 120 to 359.
TEST(OutputStage, SamplesUntilTheRampSilencesTheOutput) {
  struct Case {
    double seconds;  // 0: no ramp
    int processed;   // samples processed since the request
    int expected;
  };
  const Case cases[] = {{0.0, 0, 0},      {0.010, 0, 120},   {0.010, 50, 70},  {0.010, 119, 1},
                        {0.010, 120, 0},  {0.010, 300, 0},   {0.010, 400, 0},  {0.010, 480, 0},
                        {2.5 / 48000, 0, 0}};  // 2 samples: no silent stretch
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " after " << c.processed);
    RampProbe probe(48000.0);
    if (c.seconds > 0.0) probe.Stage().RequestFadeRamp(c.seconds);
    for (int i = 0; i < c.processed; ++i) probe.Next();
    EXPECT_EQ(probe.Stage().SamplesUntilSilent(), c.expected);
    // Asking does not move the ramp.
    EXPECT_EQ(probe.Stage().SamplesUntilSilent(), c.expected);
  }
}

TEST(OutputStage, ShorterRequestLeavesTheRunningRampAlone) {
  RampProbe probe(48000.0);
  probe.Stage().RequestFadeRamp(0.010);
  for (int i = 0; i < 10; ++i) probe.Next();
  probe.Stage().RequestFadeRamp(0.005);  // 240 < 470 still pending
  const double m = probe.Next();
  EXPECT_NEAR(m, 1.0 - 10 / 120.0, 1e-9);
  EXPECT_EQ(probe.Stage().FadeLength(), 480);
}

TEST(OutputStage, LongerRequestDuringARampNeverJumpsBackUp) {
  struct Case {
    int elapsed;  // samples of the first 480-sample ramp already played
    const char* where;
  };
  for (const Case c : {Case{60, "fading out"}, Case{200, "silent"}, Case{420, "fading in"}}) {
    RampProbe probe(48000.0);
    probe.Stage().RequestFadeRamp(0.010);
    double last = 1.0;
    for (int i = 0; i < c.elapsed; ++i) last = probe.Next();
    probe.Stage().RequestFadeRamp(0.020);  // 960 samples
    // The new ramp starts from the factor reached and only goes down.
    double previous = last;
    for (int t = 0; t < 240; ++t) {
      const double m = probe.Next();
      EXPECT_LE(m, previous + 1e-12) << c.where << " t=" << t;
      previous = m;
    }
    for (int t = 240; t < 720; ++t) EXPECT_NEAR(probe.Next(), 0.0, 1e-9) << c.where << " t=" << t;
    for (int t = 720; t < 960; ++t) EXPECT_NEAR(probe.Next(), 1.0 - (960 - t) / 240.0, 1e-9) << c.where;
    EXPECT_NEAR(probe.Next(), 1.0, 1e-9) << c.where;
  }
}

TEST(OutputStage, TinyRampUsesAQuarterOfAtLeastOneSample) {
  RampProbe probe(1000.0);
  probe.Stage().RequestFadeRamp(0.004);  // 4 samples: quarter 1
  const double expected[] = {1.0, 0.0, 0.0, 0.0, 1.0};
  for (double e : expected) EXPECT_NEAR(probe.Next(), e, 1e-9);
}

}  // namespace
}  // namespace tarn
