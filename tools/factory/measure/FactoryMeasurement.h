#pragma once
// Measures a factory folder (Voices/<Category>/*.twv and
// Performances/<Category>/*.twp): every preset rendered by the render tool
// and analysed, every voice packed into a TX81Z bank, every voice compared
// with every other, and every rule of Checks.h applied.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory/measure/Checks.h"
#include "tools/factory/measure/PresetResult.h"

namespace tarn::factory {

// The categories whose voices have no pitch of their own.
inline constexpr const char* kUnpitchedCategories[] = {"Percussion", "Sound Effects"};

struct Measurement {
  std::vector<PresetResult> presets;  // sorted by path, byte for byte, as the compiled-in table
  std::vector<NeighbourPair> closestPairs;
  double medianLoudness = 0.0;
  double seconds = 0.0;           // wall time of the whole measurement
  double renderCpuSeconds = 0.0;  // processor time of the render tool's processes
  double ownCpuSeconds = 0.0;     // processor time of the analysis
  int renders = 0;
};

// False with a message when the folder or the work folder cannot be used;
// a preset that fails to render is a failure of that preset, not of the run.
bool MeasureFactory(const std::filesystem::path& renderTool, const std::filesystem::path& factoryFolder, int parallel,
                    Measurement& measurement, std::string& error);

}  // namespace tarn::factory
