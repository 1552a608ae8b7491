#pragma once
// Shared pieces of the VST3 tests: the one loaded module of the test
// program, instances made with a test host, the bundle's log, and text
// helpers.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/vst3/host/Vst3TestHost.h"

namespace tarn::test {

// The plug-in keeps its per-user files, its preset library and its log in
// a folder of this test program, never in the user's home; set before the
// module is loaded.
inline const std::filesystem::path& Vst3TestFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("tarnwick-vst3-tests-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TEMP"}) setenv(name, path.c_str(), 1);
    static const std::string removeAtExit = path.string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return path;
  }();
  return folder;
}

// Loaded once for the whole program and never unloaded: the tests share it
// as the instances of a host share one module.
inline vst3host::Vst3Module& Vst3Bundle() {
  static vst3host::Vst3Module* module = [] {
    Vst3TestFolder();
    return new vst3host::Vst3Module();
  }();
  return *module;
}

// One instance with its host objects.
struct Vst3Fixture {
  vst3host::HostApplication host;
  vst3host::ComponentHandler handler;
  std::unique_ptr<vst3host::Vst3Instance> instance;

  Vst3Fixture() : instance(std::make_unique<vst3host::Vst3Instance>(Vst3Bundle(), host, handler)) {}
  vst3host::Vst3Instance& operator*() { return *instance; }
  vst3host::Vst3Instance* operator->() { return instance.get(); }
};

// The bundle keeps a log of its own (its own logger, in the test folder),
// apart from the test program's: its size now, to read from later, and its
// lines written after offset that begin with prefix (time stamps removed).
inline std::uintmax_t BundleLogSize() {
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(Vst3TestFolder() / "tarnwick.log", ignored);
  return ignored ? 0 : size;
}

inline std::vector<std::string> BundleLogLines(std::uintmax_t offset, const std::string& prefix) {
  std::ifstream in(Vst3TestFolder() / "tarnwick.log", std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const std::size_t stamp = line.find("] ");
    if (stamp != std::string::npos) line = line.substr(stamp + 2);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// A zero-terminated UTF-16 text of ASCII characters as a string.
inline std::string Ascii(const Steinberg::char16* text, std::size_t capacity = 128) {
  std::string out;
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) out += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return out;
}

}  // namespace tarn::test
