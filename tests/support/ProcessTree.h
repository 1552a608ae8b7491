#pragma once
// The processes a process started, and the signals a process or thread
// blocks, as the kernel shows them in /proc.

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarn::test {

// The pids of a process's children, whichever of its threads started them.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) found.push_back(child);
  }
  return found;
}

// Its children, their children, and so on.
inline std::vector<pid_t> DescendantsOf(pid_t pid) {
  std::vector<pid_t> found;
  for (pid_t child : ChildrenOf(pid)) {
    found.push_back(child);
    for (pid_t below : DescendantsOf(child)) found.push_back(below);
  }
  return found;
}

// The signals a thread or process blocks, from its status file (a
// process's is its main thread's); none when it has gone.
inline uint64_t BlockedSignals(const std::filesystem::path& status) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

inline bool BlocksEach(uint64_t blocked, std::initializer_list<int> signals) {
  return std::all_of(signals.begin(), signals.end(),
                     [blocked](int signal) { return (blocked >> (signal - 1) & 1u) != 0; });
}

inline bool BlocksAny(uint64_t blocked, std::initializer_list<int> signals) {
  return std::any_of(signals.begin(), signals.end(),
                     [blocked](int signal) { return (blocked >> (signal - 1) & 1u) != 0; });
}

}  // namespace tarn::test
