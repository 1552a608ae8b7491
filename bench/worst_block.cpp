// The worst blocks of scripted event scenarios (EventScenarios.h), each at
// 48 kHz with blocks of 64 and of 32 frames (and at 192 kHz where the
// scenario asks), as fractions of the block's budget (its frames at the
// sample rate).
//
// Each benchmark makes three runs; a run renders the scenario's cycles with
// a new plug-in object and times every render call in thread CPU time. A
// cost counts when it repeats: at each position of the run the second
// highest of the three runs' times is kept (what at least two runs paid
// there, so a one-off stall of the shared machine drops out, while a cost
// the first cycle pays in every run stays). Of those:
//   worst_of_budget   the longest
//   p999_of_budget    the 99.9th percentile
//   median_of_budget  the median
//   worst_cycle, worst_block
//                     where the longest was (cycle, block in the cycle)
//   page_faults       page faults the render calls took, all three runs,
//                     not counting the first block after a host reset
//   faults_first_block
//                     those of the first blocks after a reset
//
// Run it alone: bench_worst_block
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/EventScenarios.h"
#include "bench/RenderCallCost.h"

namespace {

using tarn::scenarios::EventScenario;
using tarn::scenarios::Shape;

constexpr int kRuns = 3;

int CyclesOf(const EventScenario& scenario) { return scenario.newObjectEachCycle ? 4 : 25; }

// The second highest of the runs' times at every position.
std::vector<double> RepeatedTimes(const std::vector<std::vector<double>>& runs) {
  std::size_t positions = runs.front().size();
  for (const auto& run : runs) positions = std::min(positions, run.size());
  std::vector<double> repeated(positions);
  std::vector<double> atPosition(runs.size());
  for (std::size_t p = 0; p < positions; ++p) {
    for (std::size_t r = 0; r < runs.size(); ++r) atPosition[r] = runs[r][p];
    std::sort(atPosition.begin(), atPosition.end(), std::greater<>());
    repeated[p] = atPosition[std::min<std::size_t>(1, atPosition.size() - 1)];
  }
  return repeated;
}

double Quantile(std::vector<double> values, double q) {
  const auto at = static_cast<std::ptrdiff_t>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[static_cast<std::size_t>(at)];
}

void WorstBlock(benchmark::State& state, const EventScenario& scenario, const Shape& shape) {
  std::vector<std::vector<double>> runs;
  long faults = 0;
  long faultsFirst = 0;
  for (auto _ : state) {
    std::vector<double>& times = runs.emplace_back();
    tarn::scenarios::RunScenario(scenario, shape, CyclesOf(scenario),
                                 [&](const tarn::scenarios::BlockAt& at, tarn::HeadlessHost& host, double* left,
                                     double* right) {
                                   const tarn::scenarios::CallCost cost = tarn::scenarios::MeasureCall(
                                       [&] { host.ProcessBlock(shape.block, left, right); });
                                   benchmark::DoNotOptimize(left);
                                   times.push_back(cost.cpuSeconds);
                                   (at.firstAfterReset ? faultsFirst : faults) += cost.pageFaults;
                                 });
  }
  const std::vector<double> repeated = RepeatedTimes(runs);
  const double budget = shape.block / shape.rate;
  const auto worst = std::max_element(repeated.begin(), repeated.end());
  const int cycleBlocks = tarn::scenarios::CycleBlocks(scenario, shape);
  const auto position = static_cast<int>(worst - repeated.begin());
  state.counters["worst_of_budget"] = *worst / budget;
  state.counters["p999_of_budget"] = Quantile(repeated, 0.999) / budget;
  state.counters["median_of_budget"] = Quantile(repeated, 0.5) / budget;
  state.counters["worst_cycle"] = position / cycleBlocks;
  state.counters["worst_block"] = position % cycleBlocks;
  state.counters["page_faults"] = static_cast<double>(faults);
  state.counters["faults_first_block"] = static_cast<double>(faultsFirst);
}

const bool kRegistered = [] {
  for (const EventScenario& scenario : tarn::scenarios::kEventScenarios) {
    for (const Shape& shape : tarn::scenarios::ShapesOf(scenario)) {
      const std::string name = std::string("WorstBlock/") + scenario.name + "/" + shape.name;
      benchmark::RegisterBenchmark(name.c_str(), WorstBlock, scenario, shape)
          ->Iterations(kRuns)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
