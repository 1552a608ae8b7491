// Cost of the dynamics, distortion, EQ and reverb effects on one second of
// stereo at 48 kHz. The "x_realtime" counter is audio time over processing
// time (above 1 is faster than real time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/Compressor.h"
#include "dsp/Distortion.h"
#include "dsp/EQ3Band.h"
#include "dsp/Reverb.h"

namespace {

using namespace tarn::dsp;

constexpr double kRate = 48000.0;
constexpr int kSeconds = 1;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;

// A second of a bright, busy stereo signal (two detuned saw-like partial
// sets with a little noise), made once.
const std::vector<double>& Source(int channel) {
  static const auto signal = [] {
    std::vector<std::vector<double>> s(2, std::vector<double>(kFrames));
    unsigned noise = 12345;
    for (int n = 0; n < kFrames; ++n) {
      noise = noise * 1664525u + 1013904223u;
      const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      double l = 0.0, r = 0.0;
      for (int k = 1; k <= 8; ++k) {
        l += std::sin(2.0 * std::numbers::pi * 110.0 * k * n / kRate) / k;
        r += std::sin(2.0 * std::numbers::pi * 110.7 * k * n / kRate) / k;
      }
      s[0][n] = 0.3 * l + hiss;
      s[1][n] = 0.3 * r - hiss;
    }
    return s;
  }();
  return signal[channel];
}

template <typename Effect>
std::unique_ptr<Effect> Make(std::initializer_list<double> values) {
  auto effect = std::make_unique<Effect>();
  int i = 0;
  for (const double v : values) effect->SetParam(i++, v);
  effect->Prepare(kRate);
  return effect;
}

void RunSecond(benchmark::State& state, const std::vector<EffectBase*>& chain) {
  const auto& inL = Source(0);
  const auto& inR = Source(1);
  double sink = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kFrames; ++n) {
      double l = inL[n], r = inR[n];
      for (EffectBase* effect : chain) effect->Process(&l, &r);
      sink += l - r;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The same second through ProcessBlock in blocks of 64 frames, as the
// effect chain runs it.
void RunSecondInBlocks(benchmark::State& state, EffectBase& effect) {
  constexpr int kBlock = 64;
  const auto& inL = Source(0);
  const auto& inR = Source(1);
  std::vector<double> left(kBlock);
  std::vector<double> right(kBlock);
  double sink = 0.0;
  for (auto _ : state) {
    for (int start = 0; start + kBlock <= kFrames; start += kBlock) {
      std::copy_n(inL.begin() + start, kBlock, left.begin());
      std::copy_n(inR.begin() + start, kBlock, right.begin());
      effect.ProcessBlock(left.data(), right.data(), kBlock);
      sink += left[0] - right[kBlock - 1];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Distortion(benchmark::State& state) {
  auto d = Make<Distortion>({state.range(0) / 4.0, 0.5, 0.5, 1.0});
  RunSecond(state, {d.get()});
}
BENCHMARK(BM_Distortion)->DenseRange(0, 4)->ArgName("algo")->Unit(benchmark::kMillisecond);

void BM_Compressor(benchmark::State& state) {
  auto c = Make<Compressor>({0.6, 0.5, 0.3, 0.4, 1.0, state.range(0) / 3.0, 0.25});
  RunSecond(state, {c.get()});
}
BENCHMARK(BM_Compressor)->DenseRange(0, 3)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_CompressorInBlocks(benchmark::State& state) {
  auto c = Make<Compressor>({0.6, 0.5, 0.3, 0.4, 1.0, state.range(0) / 3.0, 0.25});
  RunSecondInBlocks(state, *c);
}
BENCHMARK(BM_CompressorInBlocks)->DenseRange(0, 3)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_EQ3Band(benchmark::State& state) {
  auto eq = Make<EQ3Band>({0.7, 0.4, 0.3, 0.5, 0.8, 0.5});
  RunSecond(state, {eq.get()});
}
BENCHMARK(BM_EQ3Band)->Unit(benchmark::kMillisecond);

void BM_EQ3BandInBlocks(benchmark::State& state) {
  auto eq = Make<EQ3Band>({0.7, 0.4, 0.3, 0.5, 0.8, 0.5});
  RunSecondInBlocks(state, *eq);
}
BENCHMARK(BM_EQ3BandInBlocks)->Unit(benchmark::kMillisecond);

void BM_Reverb(benchmark::State& state) {
  auto reverb = Make<Reverb>({state.range(0) / 2.0, 0.2, 0.6, 0.4, 0.8, 0.7, 0.5, 0.4});
  RunSecond(state, {reverb.get()});
}
// 0 hall, 1 plate, 2 room.
BENCHMARK(BM_Reverb)->DenseRange(0, 2)->ArgName("core")->Unit(benchmark::kMillisecond);

// Five heavy effects in series: hall, plate and room reverbs, a compressor
// and an equaliser.
void BM_FiveHeavyInSeries(benchmark::State& state) {
  auto hall = Make<Reverb>({0.0, 0.1, 0.6, 0.4, 0.8, 0.7, 0.5, 0.3});
  auto plate = Make<Reverb>({0.5, 0.1, 0.6, 0.4, 0.8, 0.7, 0.5, 0.3});
  auto room = Make<Reverb>({1.0, 0.1, 0.6, 0.4, 0.8, 0.7, 0.5, 0.3});
  auto comp = Make<Compressor>({0.6, 0.5, 0.3, 0.4, 1.0, 0.0, 0.25});
  auto eq = Make<EQ3Band>({0.7, 0.4, 0.3, 0.5, 0.8, 0.5});
  RunSecond(state, {hall.get(), plate.get(), room.get(), comp.get(), eq.get()});
}
BENCHMARK(BM_FiveHeavyInSeries)->Unit(benchmark::kMillisecond);

// A reverb reset with full lines, as a bypass or a type change does it on
// the audio thread, followed by one 64-frame block.
void BM_ReverbResetThenBlock(benchmark::State& state) {
  auto reverb = Make<Reverb>({state.range(0) / 2.0, 0.5, 0.9, 0.4, 0.8, 0.7, 0.5, 0.4});
  const auto& inL = Source(0);
  const auto& inR = Source(1);
  for (int n = 0; n < kFrames; ++n) {
    double l = inL[n], r = inR[n];
    reverb->Process(&l, &r);
  }
  double sink = 0.0;
  int offset = 0;
  for (auto _ : state) {
    reverb->Reset();
    for (int n = 0; n < 64; ++n) {
      double l = inL[offset + n], r = inR[offset + n];
      reverb->Process(&l, &r);
      sink += l;
    }
    offset = (offset + 64) % (kFrames - 64);
    benchmark::DoNotOptimize(sink);
  }
}
BENCHMARK(BM_ReverbResetThenBlock)->DenseRange(0, 2)->ArgName("core")->Unit(benchmark::kMicrosecond);

// Reset alone.
void BM_ReverbReset(benchmark::State& state) {
  auto reverb = Make<Reverb>({0.5, 0.5, 0.9, 0.4, 0.8, 0.7, 0.5, 0.4});
  for (auto _ : state) {
    reverb->Reset();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReverbReset)->Unit(benchmark::kNanosecond);

// For scale: what zeroing every line of one reverb would cost.
void BM_ZeroingReverbSizedMemory(benchmark::State& state) {
  std::vector<double> lines(sizeof(Reverb) / sizeof(double));
  for (auto _ : state) {
    std::fill(lines.begin(), lines.end(), 0.0);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(sizeof(Reverb));
}
BENCHMARK(BM_ZeroingReverbSizedMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
