// Programs that a library starts for this one with posix_spawn (GLib starts
// WebKit's web and network processes so) get the calling thread's signal
// mask unless the spawn sets one, and every thread of this program has the
// requests to end blocked (QuitSignals): such a child would never end on
// SIGTERM. Defined in the program itself (and exported), these two come
// before the C library's for the program and for every library it loads: a
// spawn that sets no mask of its own gives its child the mask without them.
#include <dlfcn.h>
#include <spawn.h>

#include <cerrno>

#include "app/gtk/QuitSignals.h"

namespace {

using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                      char* const[], char* const[]);

Spawn Next(const char* name) { return reinterpret_cast<Spawn>(::dlsym(RTLD_NEXT, name)); }

// The caller's attributes with the child's mask when they set none. The C
// library's attributes are plain values (their destroy frees nothing), so
// a copy leaves the caller's own as they were.
posix_spawnattr_t WithChildMask(const posix_spawnattr_t* given) {
  posix_spawnattr_t attributes;
  if (given != nullptr) {
    attributes = *given;
  } else {
    posix_spawnattr_init(&attributes);
  }
  short flags = 0;
  posix_spawnattr_getflags(&attributes, &flags);
  if ((flags & POSIX_SPAWN_SETSIGMASK) == 0) {
    const sigset_t mask = tarn::app::gtk::ChildSignalMask();
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK));
  }
  return attributes;
}

}  // namespace

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* given, char* const argv[], char* const envp[]) {
  static const Spawn next = Next("posix_spawn");
  if (next == nullptr) return ENOSYS;
  const posix_spawnattr_t attributes = WithChildMask(given);
  return next(pid, path, actions, &attributes, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                            const posix_spawnattr_t* given, char* const argv[], char* const envp[]) {
  static const Spawn next = Next("posix_spawnp");
  if (next == nullptr) return ENOSYS;
  const posix_spawnattr_t attributes = WithChildMask(given);
  return next(pid, file, actions, &attributes, argv, envp);
}
