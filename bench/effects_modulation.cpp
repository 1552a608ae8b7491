// Each modulation effect on one second of stereo noise at 48 kHz, with
// settings that exercise every path (feedback, stereo, full voice count).
// The "realtime" counter is seconds of audio per second of processing: how
// many times faster than real time one instance runs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/Delay.h"
#include "dsp/DigitalChorus.h"
#include "dsp/Flanger.h"
#include "dsp/Phaser.h"
#include "dsp/PitchChorus.h"
#include "dsp/StudioChorus.h"
#include "dsp/SynthChorus.h"

namespace {

constexpr double kRate = 48000.0;
// kFrames equals kRate, so one pass over the buffer is one second of audio; the "realtime" counter
// only means that while the two stay equal.
constexpr size_t kFrames = 48000;

// Each stereo channel gets its own fixed seed, so every run processes the same samples and the two
// channels differ.
std::vector<double> Noise(std::uint32_t seed) {
  std::vector<double> signal(kFrames);
  std::uint32_t state = seed;
  for (double& s : signal) {
    // Unsigned arithmetic wraps modulo 2^32, so the state never overflows.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits (0..16777215) divided by 2^23 span 0..2; minus 1 and halved that is
    // -0.5..0.5, e.g. 8388608 maps to 0.0.
    s = 0.5 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
  }
  return signal;
}

template <typename Effect>
void RunOneSecond(benchmark::State& state, std::vector<std::pair<int, double>> params) {
  auto effect = std::make_unique<Effect>();
  // Each pair is a parameter index and its value, set in list order and all before Prepare.
  for (const auto& [index, value] : params) effect->SetParam(index, value);
  effect->Prepare(kRate);
  const std::vector<double> left = Noise(1);
  const std::vector<double> right = Noise(2);
  std::vector<double> outLeft(kFrames);
  std::vector<double> outRight(kFrames);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; ++i) {
      // The input frame is copied to locals because Process works in place, so the source buffers
      // stay the same for every iteration while the effect's own state carries over.
      double l = left[i];
      double r = right[i];
      effect->Process(&l, &r);
      outLeft[i] = l;
      outRight[i] = r;
    }
    // These keep the stores to the output buffers from being optimized away.
    benchmark::DoNotOptimize(outLeft.data());
    benchmark::DoNotOptimize(outRight.data());
    benchmark::ClobberMemory();
  }
  // kIsRate divides the iteration count by elapsed seconds; one iteration being one second of
  // audio, this is the real-time factor.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SynthChorus(benchmark::State& state) {
  RunOneSecond<tarn::dsp::SynthChorus>(state, {{0, 1.0}, {1, 0.5}, {2, 0.75}, {3, 1.0}});
}
void BM_StudioChorus(benchmark::State& state) { RunOneSecond<tarn::dsp::StudioChorus>(state, {{0, 0.5}, {1, 0.75}}); }
void BM_DigitalChorus(benchmark::State& state) {
  RunOneSecond<tarn::dsp::DigitalChorus>(state, {{0, 0.4}, {1, 0.6}, {2, 0.7}, {3, 0.5}, {4, 0.5}, {5, 1.0}, {6, 0.5}});
}
void BM_PitchChorus(benchmark::State& state) {
  RunOneSecond<tarn::dsp::PitchChorus>(state, {{0, 0.6}, {1, 0.4}, {2, 0.02}, {3, 0.05}, {4, 0.5}, {5, 0.4}, {6, 0.3}, {7, 0.5}});
}
void BM_Flanger(benchmark::State& state) {
  // Index 6 is not set here and keeps the effect's default, as index 1 does for the Delay.
  RunOneSecond<tarn::dsp::Flanger>(state, {{0, 0.4}, {1, 0.5}, {2, 0.6}, {3, 0.4}, {4, 1.0}, {5, 0.5}, {7, 1.0}});
}
void BM_Phaser(benchmark::State& state) {
  RunOneSecond<tarn::dsp::Phaser>(state, {{0, 0.4}, {1, 0.6}, {2, 0.5}, {3, 1.0}, {4, 0.5}, {5, 1.0}, {6, 0.5}, {7, 0.5}});
}
void BM_Delay(benchmark::State& state) {
  RunOneSecond<tarn::dsp::Delay>(state, {{0, 1.0}, {2, 0.8}, {3, 1.0}, {4, 0.6}, {5, 0.5}, {6, 0.7}, {7, 0.4}});
}

BENCHMARK(BM_SynthChorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioChorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitalChorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchChorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flanger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phaser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delay)->Unit(benchmark::kMillisecond);

}  // namespace
