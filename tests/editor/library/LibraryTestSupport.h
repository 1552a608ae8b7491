#pragma once
// Small library trees for the tests.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/base/TempDir.h"

namespace tarn::test {

// Writes text to folder/relative, creating the folders between.
inline std::filesystem::path WriteFile(const std::filesystem::path& folder, std::string_view relative,
                                       std::string_view text = "{}\n") {
  const std::filesystem::path path = folder / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace tarn::test
