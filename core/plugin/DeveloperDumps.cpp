/*
 * Writes developer JSON dumps of the parameter set to files whose paths come from environment
 * variables. The schema dump extends each parameter's own JSON line with its default in normalized
 * form. The curves dump samples each parameter's normalized-to-real mapping at 21 evenly spaced
 * points. A third variable asks for the effect knob layout. Each requested file is attempted
 * independently of the others.
 */
#include "core/plugin/DeveloperDumps.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/FileIo.h"
#include "core/base/Log.h"
#include "dsp/EffectKnobLayout.h"
#include "framework/ParameterSet.h"

namespace tarn {

namespace {

std::string Number17(double value) {
  char buffer[40];
  // Seventeen significant digits are enough for any double to read back to the same value.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

const char* EnvPath(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string ParameterSchemaDump(const ParameterSet& params) {
  std::string text = "[\n";
  for (int i = 0; i < params.Count(); ++i) {
    const Parameter& param = params.At(i);
    std::string line = param.JsonDescription(i);
    // The field is spliced in before the closing brace. A line that does not end in '}' is written
    // unchanged.
    if (!line.empty() && line.back() == '}') {
      line.pop_back();
      line += ", \"default_normalized\":" + Number17(param.ToNormalized(param.Default())) + "}";
    }
    text += "  " + line;
    // A comma follows every entry but the last, keeping the array valid JSON.
    text += i + 1 < params.Count() ? ",\n" : "\n";
  }
  text += "]\n";
  return text;
}

std::string ParameterCurvesDump(const ParameterSet& params) {
  constexpr int kSamples = 21;
  std::string text = "{\n";
  text += "  \"samples_per_param\": " + std::to_string(kSamples) + ",\n";
  text += "  \"norm_values\": [";
  for (int i = 0; i < kSamples; ++i) {
    if (i > 0) text += ", ";
    // The samples are 0, 0.05, ..., 1.0. Dividing i by 20.0 avoids the drift that summing 0.05
    // twenty times would bring.
    text += Number17(i / 20.0);
  }
  text += "],\n  \"params\": [\n";
  for (int i = 0; i < params.Count(); ++i) {
    const Parameter& param = params.At(i);
    text += "    {\"id\": " + std::to_string(i) + ", \"name\": \"" + param.Name() + "\"";
    text += ", \"min\": " + Number17(param.Minimum()) + ", \"max\": " + Number17(param.Maximum());
    text += ", \"default\": " + Number17(param.Default()) + ", \"real\": [";
    for (int k = 0; k < kSamples; ++k) {
      if (k > 0) text += ", ";
      // Each real value pairs by position with norm_values above.
      text += Number17(param.FromNormalized(k / 20.0));
    }
    text += "]}";
    text += i + 1 < params.Count() ? ",\n" : "\n";
  }
  text += "  ]\n}\n";
  return text;
}

bool WriteDumpFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
  return WriteFileAtomically(path, text, error);
}

int WriteDeveloperDumps(const ParameterSet& params) {
  const char* schemaPath = EnvPath("TARN_DUMP_SCHEMA_PATH");
  const char* curvesPath = EnvPath("TARN_DUMP_CURVES_PATH");
  const char* layoutPath = EnvPath("TARN_DUMP_FX_LAYOUT_PATH");
  // -1 tells the caller that no dump was requested, as distinct from success (0) or a failed write
  // (1).
  if (schemaPath == nullptr && curvesPath == nullptr && layoutPath == nullptr) return -1;

  bool failed = false;
  std::string error;
  // A failure is logged and marks the result, but the remaining dumps are still attempted.
  if (schemaPath != nullptr && !WriteDumpFile(schemaPath, ParameterSchemaDump(params), error)) {
    Log("DevDump: schema not written to '%s' (%s)", schemaPath, error.c_str());
    failed = true;
  }
  if (curvesPath != nullptr && !WriteDumpFile(curvesPath, ParameterCurvesDump(params), error)) {
    Log("DevDump: curves not written to '%s' (%s)", curvesPath, error.c_str());
    failed = true;
  }
  if (layoutPath != nullptr && !dsp::WriteEffectKnobLayout(layoutPath, error)) {
    Log("DevDump: effect layout not written to '%s' (%s)", layoutPath, error.c_str());
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace tarn
