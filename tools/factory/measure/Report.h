#pragma once
// The measurement written out: a report for people (Markdown: the rules,
// failures, categories and counts, the closest pairs, the detuned voices,
// what a TX81Z will not reproduce, and every preset's figures) and the
// figures for the generator (JSON: each preset's levels, by which it sets
// Patch Volume and operator levels).

#include <nlohmann/json.hpp>
#include <string>

#include "tools/factory/measure/FactoryMeasurement.h"

namespace tarn::factory {

std::string MarkdownReport(const Measurement& measurement, int parallel);
nlohmann::json FiguresJson(const Measurement& measurement);

// How many presets fail a rule.
int FailureCount(const Measurement& measurement);

}  // namespace tarn::factory
