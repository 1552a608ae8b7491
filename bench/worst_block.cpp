// The worst block of scripted event scenarios (EventScenarios.h), as a
// fraction of the block's budget (its frames at the sample rate): every
// block of every repetition is timed, each block of the cycle keeps the
// shortest of its repetitions (the cost it paid every time; a preemption or
// a cache miss of the shared machine does not repeat), and the scenario's
// figure is the longest of those, "worst_of_budget". Also printed: the
// block in the cycle it was, and the median block.
//
// Run it alone: bench_worst_block
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "bench/EventScenarios.h"

namespace {

using tarn::scenarios::EventScenario;

constexpr int kCycles = 25;

void WorstBlock(benchmark::State& state, EventScenario scenario) {
  const tarn::scenarios::ScenarioShape shape = tarn::scenarios::ShapeOf(scenario);
  std::vector<double> shortest(static_cast<std::size_t>(shape.cycleBlocks), std::numeric_limits<double>::max());
  for (auto _ : state) {
    tarn::scenarios::RunScenario(scenario, kCycles, [&](int b, tarn::HeadlessHost& host, double* left, double* right) {
      const auto begin = std::chrono::steady_clock::now();
      host.ProcessBlock(shape.block, left, right);
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(left);
      double& best = shortest[static_cast<std::size_t>(b)];
      best = std::min(best, std::chrono::duration<double>(end - begin).count());
    });
  }
  const double budget = shape.block / shape.rate;
  const auto worst = std::max_element(shortest.begin(), shortest.end());
  std::vector<double> sorted = shortest;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  state.counters["worst_of_budget"] = *worst / budget;
  state.counters["worst_block"] = static_cast<double>(worst - shortest.begin());
  state.counters["median_of_budget"] = sorted[sorted.size() / 2] / budget;
}

BENCHMARK_CAPTURE(WorstBlock, bursts_48k_64, EventScenario::kBursts64)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstBlock, bursts_48k_32, EventScenario::kBursts32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstBlock, switches_48k_64, EventScenario::kSwitches64)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstBlock, reset_burst_192k_32, EventScenario::kResetBurst192)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
