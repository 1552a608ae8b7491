#pragma once
// The five Performances compiled into the program (Init DUAL, MONO8, POLY4,
// SINGLE, SPLIT): starting points that need no file. Each row is a library
// path and the compact text of its Performance document, as a file would
// hold it; loading one reads the text instead of a file.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn {

inline constexpr int kInitPerformanceCount = 5;
inline constexpr int kInitSingleRow = 3;
inline constexpr const char* kInitSinglePath = "- Initialize/Init SINGLE.twp";
inline constexpr const char* kBuiltinInitVoicePath = "builtin:init";

struct InitPerformanceRow {
  std::string path;
  std::string text;  // compact JSON, sorted keys, without "effects" and "patch"
};

// The rows sorted by path: DUAL, MONO8, POLY4, SINGLE, SPLIT. Built once,
// on first use from the UI side.
const std::array<InitPerformanceRow, kInitPerformanceCount>& InitPerformanceTable();

// The row a path names: "builtin:init" and "- Initialize/Init.twp" both mean
// Init SINGLE; any other text must equal a row's path exactly (case matters).
std::optional<int> FindInitPerformance(std::string_view path);

// Appends one library entry per row, in table order:
// {"isBuiltin": true, "name": the file stem, "path": the row's path}.
// A null value becomes an array first. False, the value untouched, when it
// is neither null nor an array.
bool InitPerformanceEntries(nlohmann::json& value);

// A library path's display name: the file name without folders ("/" or "\\")
// and without its extension; "Init" when that is empty.
std::string PresetStem(std::string_view path);

}  // namespace tarn
