// Measures the factory presets: renders every voice and Performance with
// the render tool, analyses the renders, packs the voices into TX81Z banks,
// compares the voices with each other, and writes a report. Exits 1 when a
// preset clips, lies out of level or out of tune, is silent, or sounds
// nearly like another, a Performance with the pan effect does not pan, one
// with the delay effect echoes a note too few times, or a Performance loses
// notes of full hands that a voice it leaves to no part would play.
//
//   tarnwick_measure_factory --render TOOL --factory FOLDER [--report FILE.md] [--figures FILE.json] [--jobs N]
//
// FOLDER holds Voices/<Category>/*.twv and Performances/<Category>/*.twp
// (editor/library/factory in the source tree). Exit codes: 0 every preset
// passes, 1 a preset fails or the measurement could not run, 2 bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "tools/factory/measure/FactoryMeasurement.h"
#include "tools/factory/measure/Report.h"

namespace {

int Usage(const std::string& problem) {
  std::fprintf(stderr, "tarnwick_measure_factory: %s\n", problem.c_str());
  std::fprintf(
      stderr,
      "usage: tarnwick_measure_factory --render TOOL --factory FOLDER [--report FILE.md] [--figures FILE.json] "
      "[--jobs N]\n");
  return 2;
}

// Writes a report, making its folder first.
bool WriteOutput(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::string error;
  if (tarn::WriteFileAtomically(path, text, error)) return true;
  std::fprintf(stderr, "tarnwick_measure_factory: %s\n", error.c_str());
  return false;
}

int Run(int argc, char** argv) {
  std::string render;
  std::string factory;
  std::string report;
  std::string figures;
  int jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--render" && arg != "--factory" && arg != "--report" && arg != "--figures" && arg != "--jobs") {
      return Usage("unknown argument '" + arg + "'");
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--render") render = value;
    if (arg == "--factory") factory = value;
    if (arg == "--report") report = value;
    if (arg == "--figures") figures = value;
    if (arg == "--jobs") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > 64) return Usage("bad --jobs '" + value + "': 1 to 64");
      jobs = static_cast<int>(n);
    }
  }
  if (render.empty()) return Usage("--render is missing");
  if (factory.empty()) return Usage("--factory is missing");

  tarn::factory::Measurement measurement;
  std::string error;
  if (!tarn::factory::MeasureFactory(render, factory, jobs, measurement, error)) {
    std::fprintf(stderr, "tarnwick_measure_factory: %s\n", error.c_str());
    return 1;
  }
  if (!report.empty() && !WriteOutput(report, tarn::factory::MarkdownReport(measurement, jobs))) return 1;
  if (!figures.empty() && !WriteOutput(figures, tarn::factory::FiguresJson(measurement).dump(1) + "\n")) return 1;
  const int failing = tarn::factory::FailureCount(measurement);
  for (const tarn::factory::PresetResult& r : measurement.presets) {
    for (const std::string& failure : r.failures) std::printf("FAIL %s: %s\n", r.path.c_str(), failure.c_str());
  }
  std::printf(
      "tarnwick_measure_factory: %zu presets, %d renders in %.1f s (processor time: %.1f s rendering, %.1f s "
      "analysing), median %.1f LUFS, %d failing%s%s\n",
      measurement.presets.size(), measurement.renders, measurement.seconds, measurement.renderCpuSeconds,
      measurement.ownCpuSeconds, measurement.medianLoudness, failing, report.empty() ? "" : " -> ", report.c_str());
  return failing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnwick_measure_factory: unexpected failure: %s\n", e.what());
    return 1;
  }
}
