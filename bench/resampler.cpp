// One second of stereo chip-rate audio resampled to 48 kHz in host blocks of
// 512 frames, as the render loop drives it. The "audio/render" counter is
// seconds of audio produced per second of rendering.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/engine/ChipRateResampler.h"

namespace {

// centred: both channels alike, as a centred voice gives them.
void ResampleOneSecondAt48k(benchmark::State& state, bool centred) {
  constexpr int kHostRate = 48000;
  constexpr int kBlock = 512;
  tarn::ChipRateResampler resampler;
  resampler.Prepare(kHostRate, kBlock);
  std::vector<float> chipLeft(4096);
  std::vector<float> chipRight(4096);
  for (std::size_t i = 0; i < chipLeft.size(); ++i) {
    chipLeft[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    chipRight[i] = centred ? chipLeft[i] : static_cast<float>(std::cos(0.031 * static_cast<double>(i)));
  }
  std::vector<float> hostLeft(kBlock);
  std::vector<float> hostRight(kBlock);
  for (auto _ : state) {
    for (int done = 0; done < kHostRate; done += kBlock) {
      const int n = std::min(kBlock, kHostRate - done);
      const int chipCount = resampler.ChipFramesFor(n);
      resampler.Process(chipLeft.data(), chipRight.data(), chipCount, hostLeft.data(), hostRight.data(), n);
      benchmark::DoNotOptimize(hostLeft.data());
      benchmark::DoNotOptimize(hostRight.data());
    }
  }
  // One iteration renders one second of audio.
  state.counters["audio/render"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ResampleOneSecondAt48k(benchmark::State& state) { ResampleOneSecondAt48k(state, false); }
BENCHMARK(BM_ResampleOneSecondAt48k)->Unit(benchmark::kMillisecond);

void BM_ResampleOneSecondAt48kCentred(benchmark::State& state) { ResampleOneSecondAt48k(state, true); }
BENCHMARK(BM_ResampleOneSecondAt48kCentred)->Unit(benchmark::kMillisecond);

}  // namespace
