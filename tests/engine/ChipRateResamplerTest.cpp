#include "core/engine/ChipRateResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/base/AvxForms.h"

namespace tarn {
namespace {

constexpr double kChipRate = 55930.390625;

// Drives the resampler as the render loop does: sub-blocks of varying size,
// each rendering exactly the chip frames that ChipFramesFor asks for, from a
// chip-rate signal given as a function of the chip sample index.
template <typename Signal>
std::vector<float> RunStream(ChipRateResampler& resampler, int hostFrames, Signal signal) {
  static constexpr int kSubBlocks[] = {64, 1, 512, 37, 200, 3, 448};
  std::vector<float> out;
  std::vector<float> chipLeft;
  std::vector<float> chipRight;
  std::vector<float> hostLeft(512);
  std::vector<float> hostRight(512);
  long chipIndex = 0;
  int block = 0;
  while (static_cast<int>(out.size()) < hostFrames) {
    const int n = std::min(kSubBlocks[block++ % 7], hostFrames - static_cast<int>(out.size()));
    const int chipCount = resampler.ChipFramesFor(n);
    chipLeft.resize(static_cast<std::size_t>(chipCount));
    chipRight.resize(static_cast<std::size_t>(chipCount));
    for (int i = 0; i < chipCount; ++i, ++chipIndex) {
      chipLeft[static_cast<std::size_t>(i)] = static_cast<float>(signal(chipIndex));
      chipRight[static_cast<std::size_t>(i)] = -chipLeft[static_cast<std::size_t>(i)];
    }
    resampler.Process(chipLeft.data(), chipRight.data(), chipCount, hostLeft.data(), hostRight.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(hostRight[static_cast<std::size_t>(i)], -hostLeft[static_cast<std::size_t>(i)]);
      out.push_back(hostLeft[static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

// Amplitude of the component at frequency hz, by a Hann-windowed projection.
double AmplitudeAt(const std::vector<float>& x, std::size_t first, double hz, double rate) {
  double re = 0.0;
  double im = 0.0;
  double windowSum = 0.0;
  const std::size_t n = x.size() - first;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += w * x[first + i] * std::cos(phase);
    im += w * x[first + i] * std::sin(phase);
    windowSum += w;
  }
  return 2.0 * std::hypot(re, im) / windowSum;
}

TEST(ChipRateResamplerTest, PreparesRatioLatencyAndHistoryForTheHostRate) {
  struct Case {
    double rate;
    double ratio;
    double latency;
  };
  for (const Case& c : {Case{44100.0, 1.268262, 37.847}, Case{48000.0, 1.165216, 41.194},
                        Case{96000.0, 0.582608, 82.388}, Case{kChipRate, 1.0, 48.0},
                        Case{0.0, 1.165216, 41.194}, Case{std::nan(""), 1.165216, 41.194}}) {
    ChipRateResampler resampler;
    resampler.Prepare(c.rate, 256);
    EXPECT_NEAR(resampler.Ratio(), c.ratio, 1e-6) << c.rate;
    EXPECT_NEAR(resampler.Latency(), c.latency, 1e-3) << c.rate;
    EXPECT_EQ(resampler.HistorySize(), static_cast<int>(std::ceil(256 * c.ratio)) + 194) << c.rate;
  }
  ChipRateResampler fresh;
  EXPECT_EQ(fresh.SampleRate(), 48000.0);
  EXPECT_EQ(fresh.BlockSize(), 512);
  fresh.Prepare(44100.0, 0);
  EXPECT_EQ(fresh.BlockSize(), 512);
}

TEST(ChipRateResamplerTest, ChipFramesForCountsFromTheResetState) {
  ChipRateResampler resampler;
  resampler.Prepare(kChipRate, 64);
  EXPECT_EQ(resampler.ChipFramesFor(0), 0);
  EXPECT_EQ(resampler.ChipFramesFor(-3), 0);
  EXPECT_EQ(resampler.ChipFramesFor(1), 1);   // 47 - 95 + 49
  EXPECT_EQ(resampler.ChipFramesFor(64), 64);
  resampler.Prepare(44100.0, 64);
  // floor(63 x 1.268262 + 47) - 95 + 49 = 126 - 46
  EXPECT_EQ(resampler.ChipFramesFor(64), 80);
}

TEST(ChipRateResamplerTest, EveryPhaseHasUnityGainAtDc) {
  ChipRateResampler resampler;
  for (double rate : {44100.0, 96000.0}) {
    resampler.Prepare(rate, 64);
    for (int phase = 0; phase <= ChipRateResampler::kPhases; ++phase) {
      double sum = 0.0;
      for (int tap = 0; tap < ChipRateResampler::kTaps; ++tap) sum += resampler.Tap(phase, tap);
      EXPECT_NEAR(sum, 1.0, 1e-5) << rate << " phase " << phase;
    }
  }
}

TEST(ChipRateResamplerTest, AnImpulseAtTheChipRateComesOutFortyEightSamplesLate) {
  ChipRateResampler resampler;
  resampler.Prepare(kChipRate, 256);
  const std::vector<float> out = RunStream(resampler, 200, [](long i) { return i == 0 ? 1.0 : 0.0; });
  const auto peak = std::max_element(out.begin(), out.end());
  EXPECT_EQ(peak - out.begin(), 48);
  // At ratio 1 every frame uses phase 0: the impulse response is that phase.
  for (int i = 0; i < 200; ++i) {
    // Frame i reads history i..i+95; the impulse sits at history 95.
    const int tap = 95 - i;
    const float expected = tap >= 0 ? resampler.Tap(0, tap) : 0.0f;
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(i)], expected) << i;
  }
}

TEST(ChipRateResamplerTest, ConstantInputSettlesToTheSameConstant) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    ChipRateResampler resampler;
    resampler.Prepare(rate, 512);
    const std::vector<float> out = RunStream(resampler, 2000, [](long) { return 0.75; });
    for (std::size_t i = 200; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.75f, 1e-5) << rate << " frame " << i;
  }
}

// A pass-band sine comes out as the same sine, delayed by 48 chip samples:
// frame n shows the input at chip time n x ratio - 48. The tolerance (1e-4 of
// full scale, -80 dB; measured at most 3e-5) covers the kernel's pass-band
// ripple, the linear interpolation between phases and float rounding.
TEST(ChipRateResamplerTest, PassBandSineKeepsFrequencyLevelAndLatency) {
  struct Case {
    double rate;
    double hz;
  };
  for (const Case& c : {Case{44100.0, 1000.0}, Case{44100.0, 15000.0}, Case{48000.0, 440.0},
                        Case{48000.0, 17000.0}, Case{96000.0, 3000.0}, Case{96000.0, 20000.0}}) {
    ChipRateResampler resampler;
    resampler.Prepare(c.rate, 512);
    const double amplitude = 0.8;
    const double w = 2.0 * std::numbers::pi * c.hz / kChipRate;
    const std::vector<float> out =
        RunStream(resampler, 6000, [&](long i) { return amplitude * std::sin(w * static_cast<double>(i)); });
    double worst = 0.0;
    for (std::size_t n = 200; n < out.size(); ++n) {
      const double chipTime = static_cast<double>(n) * resampler.Ratio() - 48.0;
      worst = std::max(worst, std::abs(out[n] - amplitude * std::sin(w * chipTime)));
    }
    EXPECT_LT(worst, 1e-4) << c.rate << " Hz host, " << c.hz << " Hz sine";
  }
}

// Content that the host rate cannot carry is removed by the kernel's stop
// band. Downsampling: a chip-rate sine above the host's Nyquist frequency
// would fold to rate - hz. Upsampling to 96 kHz: the chip rate's image of a
// 20 kHz sine sits at 55,930 - 20,000 Hz, below the host's Nyquist frequency.
// The Kaiser window with beta 9 gives a stop band of about 90 dB
// (beta / 0.1102 + 8.7); that is the bound (measured: -102 to -107 dB).
TEST(ChipRateResamplerTest, ImagesAboveTheHostNyquistFrequencyAreAttenuated) {
  struct Case {
    double rate;
    double inputHz;
    double imageHz;
  };
  for (const Case& c : {Case{44100.0, 25000.0, 19100.0}, Case{48000.0, 26500.0, 21500.0},
                        Case{96000.0, 20000.0, kChipRate - 20000.0}}) {
    ChipRateResampler resampler;
    resampler.Prepare(c.rate, 512);
    const double w = 2.0 * std::numbers::pi * c.inputHz / kChipRate;
    const std::vector<float> out =
        RunStream(resampler, 16384, [&](long i) { return std::sin(w * static_cast<double>(i)); });
    const double image = AmplitudeAt(out, 256, c.imageHz, c.rate);
    EXPECT_LT(20.0 * std::log10(image), -90.0) << c.rate << " Hz host, image at " << c.imageHz << " Hz";
  }
}

TEST(ChipRateResamplerTest, ResetForgetsThePast) {
  ChipRateResampler resampler;
  resampler.Prepare(44100.0, 128);
  RunStream(resampler, 500, [](long) { return 1.0; });
  resampler.Reset();
  EXPECT_EQ(resampler.ChipFramesFor(1), 1);  // floor(47) - 95 + 49
  const std::vector<float> out = RunStream(resampler, 100, [](long) { return 0.0; });
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
}

TEST(ChipRateResamplerTest, FramesWithoutEnoughHistoryAreSilent) {
  ChipRateResampler resampler;
  resampler.Prepare(48000.0, 64);
  std::vector<float> left(8, 1.0f);
  std::vector<float> right(8, 1.0f);
  // No chip frames at all: the history holds only the 95 zeros of the reset.
  resampler.Process(nullptr, nullptr, 0, left.data(), right.data(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(left[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_EQ(right[static_cast<std::size_t>(i)], 0.0f);
  }
}

}  // namespace
}  // namespace tarn

// The output bit for bit as the resampler produced it before its inner loop
// was written for the vector unit (FNV-1a over every output float's bits),
// for noise in uneven chunks at three host rates, with silent stretches that
// take the resampler's shortcut for silence and its way back out. Both
// forms of the loop: the AVX one where the processor has AVX, and the plain
// one with the AVX forms turned off.
TEST(ChipRateResamplerTest, OutputIsBitForBitThatOfTheScalarLoop) {
  struct Case {
    double rate;
    uint64_t hash;
  };
  for (const bool avxAllowed : {true, false}) {
    for (const Case c : {Case{44100.0, 5203384852338102587ull}, Case{48000.0, 3326620524200551346ull},
                         Case{96000.0, 7159128001335053378ull}}) {
      tarn::SetAvxFormsAllowed(avxAllowed);
      tarn::ChipRateResampler resampler;
      tarn::SetAvxFormsAllowed(true);
      resampler.Prepare(c.rate, 512);
      uint32_t seed = 12345;
      const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed) >> 8) / 8388608.0f;
      };
      std::vector<float> chipL(1024), chipR(1024), hostL(512), hostR(512);
      uint64_t hash = 14695981039346656037ull;
      for (int block = 0; block < 400; ++block) {
        const int n = 1 + (block * 37) % 512;
        const int chipFrames = resampler.ChipFramesFor(n);
        const bool silent = (block / 40) % 3 == 2;
        for (int i = 0; i < chipFrames; ++i) {
          chipL[i] = silent ? 0.0f : noise();
          chipR[i] = silent ? 0.0f : noise();
        }
        resampler.Process(chipL.data(), chipR.data(), chipFrames, hostL.data(), hostR.data(), n, silent);
        for (int i = 0; i < n; ++i) {
          for (const float value : {hostL[i], hostR[i]}) {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
          }
        }
      }
      EXPECT_EQ(hash, c.hash) << c.rate << " AVX allowed " << avxAllowed;
    }
  }
}

// Chip output alike on both channels (a centred voice) is filtered once for
// both: each channel still comes out bit for bit as it does beside a
// different other channel, through stretches that start and stop being
// alike.
TEST(ChipRateResamplerTest, ChannelsAlikeGiveWhatEachChannelGivesAlone) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    // Both channels of the signal under test, then each channel beside a
    // different one.
    tarn::ChipRateResampler both;
    tarn::ChipRateResampler leftAlone;
    tarn::ChipRateResampler rightAlone;
    for (auto* r : {&both, &leftAlone, &rightAlone}) r->Prepare(rate, 512);
    uint32_t seed = 777;
    const auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<int32_t>(seed) >> 8) / 8388608.0f;
    };
    std::vector<float> chipL(1024), chipR(1024), other(1024);
    std::vector<float> bothL(512), bothR(512), aloneL(512), aloneR(512), unused(512);
    int mismatches = 0;
    for (int block = 0; block < 300; ++block) {
      const int n = 1 + (block * 53) % 300;
      const int chipFrames = both.ChipFramesFor(n);
      // Blocks 40..99 and 160..299 alike; a single differing sample in
      // block 200 breaks one alike stretch in the middle.
      const bool same = (block >= 40 && block < 100) || block >= 160;
      for (int i = 0; i < chipFrames; ++i) {
        chipL[i] = noise();
        chipR[i] = same && !(block == 200 && i == chipFrames / 2) ? chipL[i] : noise();
        other[i] = -0.5f * chipL[i];
      }
      both.Process(chipL.data(), chipR.data(), chipFrames, bothL.data(), bothR.data(), n);
      leftAlone.Process(chipL.data(), other.data(), chipFrames, aloneL.data(), unused.data(), n);
      rightAlone.Process(chipR.data(), other.data(), chipFrames, aloneR.data(), unused.data(), n);
      for (int i = 0; i < n; ++i) {
        if (std::memcmp(&bothL[i], &aloneL[i], sizeof(float)) != 0) ++mismatches;
        if (std::memcmp(&bothR[i], &aloneR[i], sizeof(float)) != 0) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << rate;
  }
}
