#pragma once
// Starting programs of our own (the editor helper, the desktop's opener)
// from inside any process, a plug-in host's included, without disturbing
// it: posix_spawn (no fork of a host's threads), an argument vector (never
// a shell), default signal dispositions and an empty signal mask in the
// child, only the file descriptors asked for, and an environment without
// the library and toolkit overrides that the host may have set for itself.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tarn::platform {

struct ChildSpawn {
  // argv[0] is the program: a path, or with searchPath a name looked up in
  // PATH.
  std::vector<std::string> argv;
  bool searchPath = false;
  // Variables set in the child (after the host's overrides are removed).
  std::vector<std::pair<std::string, std::string>> environment;
  // A descriptor the child gets as its fd 3; -1 for none. Every other
  // descriptor above 2 is closed in the child.
  int passFd = -1;
  // The child leads a process group of its own, so that a host's signals
  // to its own group (Ctrl+C in a terminal) do not reach it.
  bool ownProcessGroup = true;
};

// The child's pid, or -1 with error set to an English message.
pid_t SpawnChild(const ChildSpawn& spawn, std::string& error);

// The variables removed from a child's environment: they point the host's
// own loader and toolkit at libraries that ours must not pick up.
const std::vector<std::string>& HostOnlyEnvironmentVariables();

}  // namespace tarn::platform
