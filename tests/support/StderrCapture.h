#pragma once
// What the process writes on its standard error stream (the terminal a
// plug-in shares with its host) while the capture lives.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tarn::test {

class StderrCapture {
 public:
  StderrCapture() : mPath("/tmp/tarn-stderr-" + std::to_string(::getpid())) {
    std::fflush(stderr);
    mSaved = ::dup(STDERR_FILENO);
    const int file = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~StderrCapture() { Release(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Ends the capture; what was written.
  std::string Release() {
    if (mSaved < 0) return {};
    std::fflush(stderr);
    ::dup2(mSaved, STDERR_FILENO);
    ::close(mSaved);
    mSaved = -1;
    std::ifstream in(mPath);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(mPath.c_str());
    return text.str();
  }

 private:
  std::string mPath;
  int mSaved = -1;
};

}  // namespace tarn::test
