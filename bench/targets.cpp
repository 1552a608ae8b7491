// The instrument's render cost in the cases that matter on stage, each as a
// ratio to real time ("x_realtime": seconds of audio per second of
// rendering), and the resident memory of one plug-in object. 48 kHz, blocks
// of 64 frames, polyphony 32 (four chips) throughout, through the headless
// host as a plug-in host drives it.
//
// Run it alone for the table: bench_targets --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "core/plugin/ParameterTable.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kBlocksPerIteration = 750;  // one second

enum class Chain { kEmpty, kFiveHeavy, kOneReverb, kFiveReverbs };

void SetUpChain(tarn::HeadlessHost& host, Chain chain) {
  if (chain == Chain::kEmpty) return;
  // Reverbs in hall, plate and room mode (p0), a compressor, an EQ (or
  // reverbs throughout); every other value at 0.6.
  const int heavyTypes[] = {10, 10, 10, 8, 7};
  const double firstValues[] = {0.0, 0.5, 1.0, 0.5, 0.5};
  const int slots = chain == Chain::kOneReverb ? 1 : 5;
  for (int slot = 0; slot < slots; ++slot) {
    host.AddParamChange(0, tarn::param::EffectValueParam(slot, 0), firstValues[slot]);
    for (int k = 1; k < 8; ++k) host.AddParamChange(0, tarn::param::EffectValueParam(slot, k), 0.6);
    host.AddParamChange(0, tarn::param::EffectTypeParam(slot), chain == Chain::kFiveHeavy ? heavyTypes[slot] : 10);
  }
}

// Held notes (sustain on), spread over the keyboard, played for a second;
// with notes < 0 one note is played and released, and its tail and every
// filter's rendered out.
std::unique_ptr<tarn::HeadlessHost> MakeRenderer(int notes, Chain chain) {
  auto host = std::make_unique<tarn::HeadlessHost>();
  host->Reset(kRate, kBlock);
  host->AddParamChange(0, tarn::param::kPolyphony, 3.0);
  SetUpChain(*host, chain);
  if (notes < 0) {
    host->AddNoteOn(kBlock, 60, 100);
    host->AddNoteOff(static_cast<int64_t>(kRate / 2), 60);
    host->Render(static_cast<int64_t>(40 * kRate));
    return host;
  }
  host->AddControlChange(kBlock, 64, 127);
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
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlocksPerIteration * kBlock / kRate,
                         benchmark::Counter::kIsRate);
}

// The process's resident memory in bytes: all of it, and its anonymous
// part (without the pages of the program's code and read-only data).
struct Resident {
  long all = 0;
  long anonymous = 0;
};

Resident ResidentBytes() {
  Resident resident;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      long kilobytes = 0;
      if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) resident.all = kilobytes * 1024;
      if (std::sscanf(line, "RssAnon: %ld kB", &kilobytes) == 1) resident.anonymous = kilobytes * 1024;
    }
    std::fclose(status);
  }
  return resident;
}

// What one plug-in object keeps resident once the host has reset it and a
// second has been rendered. Runs first, before the other cases have grown
// the heap: the first case also counts what the process sets up once (its
// tables, the code read in); anon_MB leaves out the code.
void ResidentMemory(benchmark::State& state, Chain chain) {
  double megabytes = 0.0;
  double anonymous = 0.0;
  for (auto _ : state) {
    const Resident before = ResidentBytes();
    auto host = MakeRenderer(0, chain);
    const Resident after = ResidentBytes();
    megabytes = static_cast<double>(after.all - before.all) / (1024.0 * 1024.0);
    anonymous = static_cast<double>(after.anonymous - before.anonymous) / (1024.0 * 1024.0);
    benchmark::DoNotOptimize(host.get());
  }
  state.counters["resident_MB"] = megabytes;
  state.counters["anon_MB"] = anonymous;
}

void BM_ResidentMemoryEmptyChain(benchmark::State& state) { ResidentMemory(state, Chain::kEmpty); }
BENCHMARK(BM_ResidentMemoryEmptyChain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryOneReverb(benchmark::State& state) { ResidentMemory(state, Chain::kOneReverb); }
BENCHMARK(BM_ResidentMemoryOneReverb)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryFiveReverbs(benchmark::State& state) { ResidentMemory(state, Chain::kFiveReverbs); }
BENCHMARK(BM_ResidentMemoryFiveReverbs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SilenceTailsEndedEmptyChain(benchmark::State& state) {
  auto host = MakeRenderer(-1, Chain::kEmpty);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_SilenceTailsEndedEmptyChain)->Unit(benchmark::kMillisecond);

// The same silence after the note's tail has rung out through the five
// heavy effects: their tails have ended too.
void BM_SilenceTailsEndedFiveHeavyEffects(benchmark::State& state) {
  auto host = MakeRenderer(-1, Chain::kFiveHeavy);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_SilenceTailsEndedFiveHeavyEffects)->Unit(benchmark::kMillisecond);

void BM_OneNoteEmptyChain(benchmark::State& state) {
  auto host = MakeRenderer(1, Chain::kEmpty);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_OneNoteEmptyChain)->Unit(benchmark::kMillisecond);

void BM_SixteenNotesEmptyChain(benchmark::State& state) {
  auto host = MakeRenderer(16, Chain::kEmpty);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_SixteenNotesEmptyChain)->Unit(benchmark::kMillisecond);

void BM_ThirtyTwoNotesFiveHeavyEffects(benchmark::State& state) {
  auto host = MakeRenderer(32, Chain::kFiveHeavy);
  RenderSeconds(state, *host);
}
BENCHMARK(BM_ThirtyTwoNotesFiveHeavyEffects)->Unit(benchmark::kMillisecond);

}  // namespace
