#pragma once
// JSON files and tolerant accessors. Readers never throw: a missing or
// malformed file becomes a message, a mistyped member becomes a default.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tarn {

// Parses a whole file as strict JSON (no comments). False: error is
// "Failed to open file: " or "Failed to parse JSON: " followed by the path.
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& value, std::string& error);

// Writes the value indented by two spaces with sorted keys and a final
// newline, through a temporary file renamed into place.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value, std::string& error);

// The member under key when it is an object, else an empty object.
nlohmann::json GetJsonObject(const nlohmann::json& value, const std::string& key);

// The member under key when it is a string, else the default.
std::string GetJsonString(const nlohmann::json& value, const std::string& key, const std::string& fallback);

}  // namespace tarn
