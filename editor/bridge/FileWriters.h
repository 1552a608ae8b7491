#pragma once
// The two writers every per-user file goes through. Both create the
// missing folders, write a temporary file beside the target and rename it
// into place, so a failed write leaves the previous file as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tarn::editor {

// False with error "Failed to create destination folder: " and the folder,
// or the safe writer's "Failed to write file: " and the path.
bool WriteBinaryFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size, std::string& error);

// The value indented by two spaces, keys sorted, non-ASCII as UTF-8, one
// final newline; errors as WriteBinaryFile.
bool WriteJsonDocument(const std::filesystem::path& path, const nlohmann::json& value, std::string& error);

}  // namespace tarn::editor
