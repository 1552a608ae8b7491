#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.

#include <filesystem>
#include <random>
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

}  // namespace tarn::test
