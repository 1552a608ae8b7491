#pragma once

#include <filesystem>
#include <string>

namespace tarn {

class ParameterSet;

// The standalone's developer dumps, which the variables
// "TARN_DUMP_SCHEMA_PATH", "TARN_DUMP_CURVES_PATH" and
// "TARN_DUMP_FX_LAYOUT_PATH" ask for. Each writer returns false with a
// message when its file cannot be written; nothing is left behind then.

// A JSON array, one parameter description per line, each with its
// "default_normalized".
std::string ParameterSchemaDump(const ParameterSet& params);
// {"samples_per_param": 21, "norm_values": [...], "params": [...]}: every
// parameter's real value at the normalised values 0, 0.05, ..., 1.
std::string ParameterCurvesDump(const ParameterSet& params);

bool WriteDumpFile(const std::filesystem::path& path, const std::string& text, std::string& error);

// Writes the dumps whose variables are set, in the order schema, curves,
// effect layout, logging each failure. Returns the process exit code: -1
// when no variable is set (nothing to do), 0 when every dump was written, 1
// when one failed.
int WriteDeveloperDumps(const ParameterSet& params);

}  // namespace tarn
