#include "platform/gtk/helper/OwnProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace tarn::platform::gtk {

namespace {

struct ProcessEntry {
  pid_t parent = 0;
  bool running = false;  // neither a zombie nor dead
};

// Every process's parent from /proc/<pid>/stat ("pid (name) state ppid ...";
// the name may hold blanks and parentheses).
bool ReadEntry(pid_t pid, ProcessEntry& out) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t count = read(fd, text, sizeof text - 1);
  close(fd);
  if (count <= 0) return false;
  text[count] = '\0';
  const char* close = nullptr;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == ')') close = at;
  }
  char state = 0;
  long parent = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %ld", &state, &parent) != 2) return false;
  out = {static_cast<pid_t>(parent), state != 'Z' && state != 'X' && state != 'x'};
  return true;
}

std::map<pid_t, ProcessEntry> ReadProcessTable() {
  std::map<pid_t, ProcessEntry> table;
  DIR* folder = opendir("/proc");
  if (folder == nullptr) return table;
  while (const dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    ProcessEntry read;
    if (ReadEntry(static_cast<pid_t>(pid), read)) table[static_cast<pid_t>(pid)] = read;
  }
  closedir(folder);
  return table;
}

struct Descendant {
  pid_t pid;
  pid_t parent;
};

std::vector<Descendant> RunningDescendants(pid_t root) {
  const std::map<pid_t, ProcessEntry> table = ReadProcessTable();
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, entry] : table) children.emplace(entry.parent, pid);
  std::vector<Descendant> found;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      if (table.at(it->second).running) found.push_back({it->second, parent});
      pending.push_back(it->second);
    }
  }
  return found;
}

// Kills the process only while that number still names the descendant
// found: one reaped meanwhile (GLib reaps the processes it started) may
// have passed its number on to a stranger.
void Kill(const Descendant& descendant) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, descendant.pid, 0));
  ProcessEntry now;
  if (handle < 0) {
    // A kernel without process descriptors.
    if (errno != ESRCH && ReadEntry(descendant.pid, now) && now.parent == descendant.parent) {
      kill(descendant.pid, SIGKILL);
    }
    return;
  }
  if (ReadEntry(descendant.pid, now) && now.parent == descendant.parent) {
    syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
  }
  close(handle);
}

}  // namespace

void KeepDescendantsInReach() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void EndDescendants() {
  // Our own threads may start a process while this runs (WebKit starts its
  // network process again when it sees it gone), and a killed process's
  // children come to us: killed again until a look finds none running.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const std::vector<Descendant> running = RunningDescendants(getpid());
    if (running.empty() || std::chrono::steady_clock::now() > giveUp) return;
    for (const Descendant& descendant : running) Kill(descendant);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace tarn::platform::gtk
