// A seeded soak (SoakScript.h) of one plug-in object at several shapes:
// each benchmark renders the same soak three times and reports
//   peak_output        the output's largest magnitude (the same in every
//                      run); the benchmark fails past kSoakPeakBound or on
//                      a sample that is not a finite number
//   worst_of_budget    the longest render call, in thread CPU time, as a
//                      fraction of the block's budget; at each block the
//                      second highest of the three runs counts (what at
//                      least two runs paid), so that a stall of a shared
//                      machine drops out
//   p999_of_budget     the 99.9th percentile of the same
//   over_budget        blocks that took longer than their own length
//   page_faults        page faults inside the render calls, all runs
// and, as its label, what the block of the longest call carried.
//
// Run it alone: bench_soak (TARN_SOAK_SECONDS sets the length of a run,
// 60 s of audio when not set).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/RenderCallCost.h"
#include "bench/SoakScript.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"

namespace {

constexpr int kRuns = 3;
constexpr uint64_t kSeed = 20261213;

double SoakSeconds() {
  const char* text = std::getenv("TARN_SOAK_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0.0;
  return seconds > 0.0 ? seconds : 60.0;
}

// Folders of its own (under the temporary folder, removed at the end), no
// MIDI devices.
struct SoakFolders {
  SoakFolders() : folders(root) {}
  ~SoakFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("tarnwick-bench-soak-" + std::to_string(::getpid()));
  tarn::platform::FakeUserFolders folders;
};

tarn::InstanceInfo SoakInstanceInfo() {
  static const tarn::platform::FakeMidiStack stack;
  static tarn::platform::FakeMidiSystem ports;
  static const SoakFolders folders;
  tarn::InstanceInfo info;
  info.midiStack = &stack;
  info.midiSystem = &ports;
  info.userFolders = &folders.folders;
  return info;
}

// The second highest of the runs' values at every position.
std::vector<double> Repeated(const std::vector<std::vector<double>>& runs) {
  std::size_t positions = runs.front().size();
  for (const auto& run : runs) positions = std::min(positions, run.size());
  std::vector<double> repeated(positions);
  std::vector<double> at(runs.size());
  for (std::size_t p = 0; p < positions; ++p) {
    for (std::size_t r = 0; r < runs.size(); ++r) at[r] = runs[r][p];
    std::sort(at.begin(), at.end(), std::greater<>());
    repeated[p] = at[std::min<std::size_t>(1, at.size() - 1)];
  }
  return repeated;
}

const char* UiActionName(tarn::soak::BlockContent::UiAction action) {
  using Ui = tarn::soak::BlockContent::UiAction;
  switch (action) {
    case Ui::kPerformance: return "a Performance chosen";
    case Ui::kSingle: return "Single chosen";
    case Ui::kSave: return "state saved";
    case Ui::kRestore: return "state restored";
    case Ui::kPresetStep: return "preset step";
    case Ui::kNone: break;
  }
  return "no UI work";
}

std::string Describe(const tarn::soak::BlockContent& content, double rate) {
  static constexpr std::array<const char*, 3> kBulks = {"voice", "Performance", "bank"};
  std::string text = "at " + std::to_string(static_cast<double>(content.frame) / rate) + " s: " +
                     std::to_string(content.params) + " automation, " + std::to_string(content.notes) + " notes, " +
                     std::to_string(content.controllers) + " controllers";
  text += ", " + std::to_string(content.otherMidi) + " other MIDI";
  if (content.bulk >= 0) text += std::string(", a ") + kBulks[static_cast<std::size_t>(content.bulk)] + " bulk";
  text += std::string(", ") + UiActionName(content.ui);
  if (content.idleHandler) text += ", idle handler";
  return text;
}

void Soak(benchmark::State& state, double rate, int block) {
  std::vector<std::vector<double>> runs;
  std::vector<tarn::soak::BlockContent> contents;  // the same in every run
  long faults = 0;
  double peak = 0.0;
  bool notFinite = false;
  for (auto _ : state) {
    std::vector<double>& costs = runs.emplace_back();
    tarn::soak::Soak soak(kSeed, rate, block, SoakInstanceInfo());
    const bool first = runs.size() == 1;
    if (first) contents.reserve(static_cast<std::size_t>(SoakSeconds() * rate / block) + 1);
    soak.Run(SoakSeconds(), [&](tarn::HeadlessHost& host, double* left, double* right) {
      const tarn::scenarios::CallCost cost =
          tarn::scenarios::MeasureCall([&] { host.ProcessBlock(block, left, right); });
      costs.push_back(cost.cpuSeconds * rate / block);
      if (first) contents.push_back(soak.LastBlock());
      faults += cost.pageFaults;
    });
    peak = std::max(peak, soak.Peak());
    notFinite = notFinite || soak.NotFinite();
  }
  std::vector<double> repeated = Repeated(runs);
  const auto at = [&](double q) {
    std::vector<double> sorted = repeated;
    const auto k = static_cast<std::ptrdiff_t>(q * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
    return sorted[static_cast<std::size_t>(k)];
  };
  state.counters["peak_output"] = peak;
  const auto worst = std::max_element(repeated.begin(), repeated.end());
  state.counters["worst_of_budget"] = *worst;
  state.SetLabel(Describe(contents[static_cast<std::size_t>(worst - repeated.begin())], rate));
  state.counters["p999_of_budget"] = at(0.999);
  state.counters["over_budget"] =
      static_cast<double>(std::count_if(repeated.begin(), repeated.end(), [](double c) { return c > 1.0; }));
  state.counters["page_faults"] = static_cast<double>(faults);
  if (notFinite || !(peak <= tarn::soak::kSoakPeakBound)) {
    state.SkipWithError(notFinite ? "an output sample was not a finite number"
                                  : "the output's peak passed the soak's bound");
  }
}

const bool kRegistered = [] {
  struct Shape {
    const char* name;
    double rate;
    int block;
  };
  for (const Shape& shape : {Shape{"48k_256", 48000.0, 256}, Shape{"48k_64", 48000.0, 64},
                             Shape{"44k1_32", 44100.0, 32}, Shape{"96k_512", 96000.0, 512}}) {
    benchmark::RegisterBenchmark((std::string("Soak/") + shape.name).c_str(), Soak, shape.rate, shape.block)
        ->Iterations(kRuns)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
