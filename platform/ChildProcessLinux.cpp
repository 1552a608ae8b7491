/*
 * Copies the argument vector and a filtered environment into owned strings, then builds
 * null-terminated pointer arrays into them for posix_spawn. Inherited variables are dropped when
 * they are host-only or overridden by the caller, and the overrides are appended afterwards. File
 * actions place the passed descriptor at 3 and close everything above it. Attributes reset the
 * signal mask and dispositions and, on request, start a new process group.
 */
#include "platform/ChildProcessLinux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarn::platform {

namespace {

// The number the passed descriptor gets in the child.
constexpr int kPassedFd = 3;

bool IsRemoved(const char* entry, const std::vector<std::pair<std::string, std::string>>& overrides) {
  const char* equals = std::strchr(entry, '=');
  // The variable name is the text before '=', or the whole entry when there is none.
  const std::string_view name(entry, equals ? static_cast<std::size_t>(equals - entry) : std::strlen(entry));
  for (const std::string& removed : HostOnlyEnvironmentVariables()) {
    if (name == removed) return true;
  }
  // Removing overridden names means the value appended later is the only one the child sees for
  // that name.
  return std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return name == o.first; });
}

// posix_spawn's objects, destroyed whatever happens.
struct SpawnState {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnState() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnState() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

const std::vector<std::string>& HostOnlyEnvironmentVariables() {
  static const std::vector<std::string> names = {"LD_LIBRARY_PATH", "LD_PRELOAD",    "GTK_PATH",
                                                 "GTK_MODULES",     "GTK2_RC_FILES", "GTK_IM_MODULE_FILE"};
  return names;
}

pid_t SpawnChild(const ChildSpawn& spawn, std::string& error) {
  if (spawn.argv.empty()) {
    error = "Failed to start a program: no program named";
    return -1;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsRemoved(*entry, spawn.environment)) environment.emplace_back(*entry);
  }
  for (const auto& [name, value] : spawn.environment) environment.push_back(name + "=" + value);

  std::vector<char*> argv;
  // posix_spawn takes non-const pointers; the strings in spawn.argv stay alive through the call.
  for (const std::string& arg : spawn.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers point into environment, which must not change size until the spawn is done.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  SpawnState state;
  // dup2 onto the same number would keep its close-on-exec flag, so the
  // descriptor first moves above 3.
  int passed = -1;
  if (spawn.passFd >= 0) {
    passed = spawn.passFd;
    // The copy is close-on-exec in the parent, so other children never inherit it; a descriptor
    // above 3 is used as it is.
    if (passed <= kPassedFd) passed = fcntl(spawn.passFd, F_DUPFD_CLOEXEC, kPassedFd + 1);
    if (passed < 0) {
      error = std::string("Failed to start ") + spawn.argv[0] + ": " + std::strerror(errno);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&state.actions, passed, kPassedFd);
    // File actions run in order, so fd 3 exists before everything from 4 upwards, the original
    // passFd included, is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&state.actions, kPassedFd + 1);
  } else {
    // With nothing to pass, every descriptor from 3 upwards is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&state.actions, kPassedFd);
  }

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&state.attributes, &none);
  posix_spawnattr_setsigdefault(&state.attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spawn.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Process group 0 makes the child's own pid its group id.
    posix_spawnattr_setpgroup(&state.attributes, 0);
  }
  posix_spawnattr_setflags(&state.attributes, flags);

  pid_t pid = -1;
  // posix_spawnp looks argv[0] up in PATH; posix_spawn takes it as a path.
  const int result = spawn.searchPath
                         ? posix_spawnp(&pid, argv[0], &state.actions, &state.attributes, argv.data(), envp.data())
                         : posix_spawn(&pid, argv[0], &state.actions, &state.attributes, argv.data(), envp.data());
  // Only the temporary duplicate is closed; the caller's passFd stays open and remains the
  // caller's to close.
  if (passed >= 0 && passed != spawn.passFd) close(passed);
  if (result != 0) {
    // posix_spawn returns the error number rather than setting errno.
    error = std::string("Failed to start ") + spawn.argv[0] + ": " + std::strerror(result);
    return -1;
  }
  return pid;
}

}  // namespace tarn::platform
