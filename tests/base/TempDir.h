#pragma once
// A fresh folder under the system's temporary folder, removed afterwards,
// and reading back the files tests wrote there.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tarn::test {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    mPath = std::filesystem::temp_directory_path() / ("tarn-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(mPath);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

// The whole file as text; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarn::test
