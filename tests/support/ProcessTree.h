#pragma once
// The processes a process started, the signals a process or thread blocks,
// and whether a process has begun to end, as the kernel shows them in /proc.

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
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

// A set of signals from a thread's or process's status file (a process's
// is its main thread's), by its field ("SigBlk:", "SigPnd:"); none when it
// has gone.
inline uint64_t SignalSet(const std::filesystem::path& status, const std::string& field) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
  }
  return 0;
}

// The signals a thread or process blocks.
inline uint64_t BlockedSignals(const std::filesystem::path& status) { return SignalSet(status, "SigBlk:"); }

// Whether a process has begun to end: its main thread has been told to
// (a pending kill, as every thread gets when one of them calls exit), is
// leaving or has left, or the process is gone. The kernel then still frees
// its memory before a parent can reap it: for a sanitizer's build, whose
// shadow memory is vast, that took 12 s at load 16.
inline bool EndBegun(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream statFile(proc + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return true;
  // After the name: state, ppid, pgrp, session, tty_nr, tpgid, flags.
  std::istringstream fields(stat.substr(nameEnd + 1));
  char state = '?';
  long long skipped = 0;
  unsigned long long flags = 0;
  fields >> state >> skipped >> skipped >> skipped >> skipped >> skipped >> flags;
  constexpr unsigned long long kExiting = 0x4;  // PF_EXITING
  if (state == 'Z' || state == 'X' || (flags & kExiting) != 0) return true;
  return (SignalSet(proc + "/status", "SigPnd:") >> (SIGKILL - 1) & 1u) != 0;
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
