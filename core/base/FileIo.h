#pragma once
// Whole-file reading and writing that report failures as English messages
// instead of exceptions. Writers go through a temporary file in the same
// folder and rename it into place, so an interrupted save never leaves a
// truncated file where a good one was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// True: bytes holds exactly the file's contents. False: error is
// "Failed to open file: ", "Failed to get file size: " or
// "Failed to read file: " followed by the path in UTF-8.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes the bytes whole: creates the parent folders, writes a temporary
// file beside the target and renames it into place. False: error is
// "Failed to write file: " followed by the path; the old file is untouched.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// The path as UTF-8 text, for messages.
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace tarn
