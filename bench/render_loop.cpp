// The whole render loop as a host drives it: 48 kHz, blocks of 64 frames,
// through the headless host. The "audio/render" counter is seconds of audio
// produced per second of rendering.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "core/plugin/ParameterTable.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kBlocksPerIteration = 750;  // one second

enum class Chain { kPassThrough, kHeavy };

// 32 notes on four chips (or none), the chain empty or holding three
// reverbs (hall, plate, room), a compressor and an equaliser, warmed up for
// a second.
std::unique_ptr<tarn::HeadlessHost> MakeRenderer(int notes, Chain chain) {
  auto host = std::make_unique<tarn::HeadlessHost>();
  host->Reset(kRate, kBlock);
  host->AddParamChange(0, tarn::param::kPolyphony, 3.0);
  if (chain == Chain::kHeavy) {
    // Reverbs in hall, plate and room mode (p0), a compressor, an EQ.
    const int types[] = {10, 10, 10, 8, 7};
    const double firstValues[] = {0.0, 0.5, 1.0, 0.5, 0.5};
    for (int slot = 0; slot < 5; ++slot) {
      host->AddParamChange(0, tarn::param::EffectValueParam(slot, 0), firstValues[slot]);
      for (int k = 1; k < 8; ++k) host->AddParamChange(0, tarn::param::EffectValueParam(slot, k), 0.6);
      host->AddParamChange(0, tarn::param::EffectTypeParam(slot), types[slot]);
    }
  }
  host->AddControlChange(kBlock, 64, 127);  // sustain keeps every note sounding
  for (int i = 0; i < notes; ++i) host->AddNoteOn(kBlock + i, 36 + 2 * i, 100);
  host->Render(static_cast<int64_t>(kRate));
  return host;
}

void RenderSeconds(benchmark::State& state, tarn::HeadlessHost& host) {
  std::vector<double> left(kBlock);
  std::vector<double> right(kBlock);
  for (auto _ : state) {
    for (int block = 0; block < kBlocksPerIteration; ++block) {
      host.ProcessBlock(kBlock, left.data(), right.data());
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
  state.counters["audio/render"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlocksPerIteration * kBlock / kRate,
                         benchmark::Counter::kIsRate);
}

void BM_ThirtyTwoNotesFourChipsPassThroughChain(benchmark::State& state) {
  auto host = MakeRenderer(32, Chain::kPassThrough);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_ThirtyTwoNotesFourChipsPassThroughChain)->Unit(benchmark::kMillisecond);

void BM_ThirtyTwoNotesFiveHeavyEffects(benchmark::State& state) {
  auto host = MakeRenderer(32, Chain::kHeavy);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_ThirtyTwoNotesFiveHeavyEffects)->Unit(benchmark::kMillisecond);

void BM_Silence(benchmark::State& state) {
  auto host = MakeRenderer(0, Chain::kPassThrough);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_Silence)->Unit(benchmark::kMillisecond);

}  // namespace
