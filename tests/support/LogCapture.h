#pragma once
// The log lines a test wrote. Test programs run side by side and the log's
// first line moves the previous process's file away, so each program logs
// into a folder of its own. Free of GoogleTest so that the fuzz targets use
// it too.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Log.h"

namespace tarn::test {

// Test programs run side by side and the log's first line moves the previous
// process's file away; this program logs into a folder of its own, removed at exit.
inline bool KeepLogApart() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-test-log-" + std::to_string(::getpid()));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // TMPDIR, looked at first, would name one shared folder: TEMP names it
  // here, also for the folders the tests set later.
  ::unsetenv("TMPDIR");
  ::setenv("TEMP", folder.c_str(), 1);
  ::setenv("TMP", folder.c_str(), 1);
  // A child forked by a death test exits through here too; only the
  // program that made the folder removes it.
  static const pid_t owner = ::getpid();
  std::atexit([] {
    if (::getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return true;
}
inline const bool kLogKeptApart = KeepLogApart();

// The log lines (without their time stamps) written since construction.
class LogCapture {
 public:
  LogCapture() {
    Log("test: log mark");
    mPath = Logger::Instance().Path();
    std::error_code ec;
    mOffset = std::filesystem::file_size(mPath, ec);
    if (ec) mOffset = 0;
  }

  // Lines that begin with prefix (all when empty).
  std::vector<std::string> Lines(const std::string& prefix = {}) const {
    std::ifstream in(mPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(mOffset));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const size_t stamp = line.find("] ");
      if (stamp != std::string::npos) line = line.substr(stamp + 2);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

 private:
  std::string mPath;
  std::uintmax_t mOffset = 0;
};

}  // namespace tarn::test
