// The cost of the VST3 wrapper: the same material rendered by the plug-in
// object in the headless host and through the VST3 bundle in the test host
// (dlopen, IAudioProcessor::process with event lists and a process
// context). 48 kHz, eight held notes, blocks of 64 and 512 frames, 64-bit
// and 32-bit samples. The "audio/render" counter is seconds of audio
// produced per second of rendering; the wrapper's cost is the ratio of the
// two.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "tests/vst3/host/Vst3TestHost.h"

namespace {

using tarn::test::vst3host::ComponentHandler;
using tarn::test::vst3host::HostApplication;
using tarn::test::vst3host::Vst3Instance;
using tarn::test::vst3host::Vst3Module;

constexpr double kRate = 48000.0;
constexpr int kNotes = 8;

// Both hosts' instances keep their files in one private folder.
const std::filesystem::path& BenchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "tarnwick-bench-vst3";
    std::filesystem::create_directories(path);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TEMP"}) setenv(name, path.c_str(), 1);
    return path;
  }();
  return folder;
}

void Report(benchmark::State& state, int64_t framesPerIteration) {
  state.counters["audio/render"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(framesPerIteration) / kRate,
      benchmark::Counter::kIsRate);
}

void BM_HeadlessHost(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  BenchFolder();
  tarn::HeadlessHost host;
  host.Reset(kRate, block);
  for (int i = 0; i < kNotes; ++i) host.AddNoteOn(i, 48 + 3 * i, 100);
  host.Render(static_cast<int64_t>(kRate));
  std::vector<double> left(static_cast<std::size_t>(kRate)), right(static_cast<std::size_t>(kRate));
  for (auto _ : state) {
    host.RenderInto(static_cast<int64_t>(kRate), left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  }
  Report(state, static_cast<int64_t>(kRate));
}
BENCHMARK(BM_HeadlessHost)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_Vst3Bundle(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const auto sampleSize = static_cast<Steinberg::int32>(state.range(1));
  BenchFolder();
  static Vst3Module module;
  if (!module.Loaded()) {
    state.SkipWithError(module.Error().c_str());
    return;
  }
  HostApplication hostApp;
  ComponentHandler handler;
  Vst3Instance instance(module, hostApp, handler);
  instance.Setup(kRate, block, sampleSize);
  for (int i = 0; i < kNotes; ++i) instance.AddNoteOn(i, 48 + 3 * i, 100.0f / 127.0f);
  std::vector<double> left(static_cast<std::size_t>(kRate)), right(static_cast<std::size_t>(kRate));
  instance.Render(static_cast<int64_t>(kRate), block, left.data(), right.data());
  for (auto _ : state) {
    instance.Render(static_cast<int64_t>(kRate), block, left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  }
  Report(state, static_cast<int64_t>(kRate));
}
BENCHMARK(BM_Vst3Bundle)
    ->Args({64, Steinberg::Vst::kSample64})
    ->Args({512, Steinberg::Vst::kSample64})
    ->Args({64, Steinberg::Vst::kSample32})
    ->Args({512, Steinberg::Vst::kSample32})
    ->Unit(benchmark::kMillisecond);

// The process's resident memory in bytes.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long total = 0;
  long resident = 0;
  statm >> total >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Memory of n instances set up for processing (48 kHz, blocks of 512) that
// have rendered a second with eight notes: the growth of the resident set,
// the module already loaded; and the whole process's resident set with
// them ("process_MB": the module, the test host and the benchmark too).
void BM_Vst3InstancesMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder();
  static Vst3Module module;
  if (!module.Loaded()) {
    state.SkipWithError(module.Error().c_str());
    return;
  }
  HostApplication hostApp;
  ComponentHandler handler;
  std::vector<double> left(static_cast<std::size_t>(kRate)), right(static_cast<std::size_t>(kRate));
  for (auto _ : state) {
    const double before = ResidentBytes();
    std::vector<std::unique_ptr<Vst3Instance>> instances;
    for (int n = 0; n < count; ++n) {
      instances.push_back(std::make_unique<Vst3Instance>(module, hostApp, handler));
      instances.back()->Setup(kRate, 512);
      for (int i = 0; i < kNotes; ++i) instances.back()->AddNoteOn(i, 48 + 3 * i, 100.0f / 127.0f);
      instances.back()->Render(static_cast<int64_t>(kRate), 512, left.data(), right.data());
    }
    const double after = ResidentBytes();
    const double grown = after - before;
    state.counters["process_MB"] = after / 1e6;
    state.counters["MB"] = grown / 1e6;
    state.counters["MB_per_instance"] = grown / 1e6 / count;
  }
}
BENCHMARK(BM_Vst3InstancesMemory)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
