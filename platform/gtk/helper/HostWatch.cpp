#include "platform/gtk/helper/HostWatch.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/EditorHelperProtocol.h"
#include "platform/gtk/helper/OwnProcesses.h"

namespace tarn::platform::gtk {

bool EndWithHost() {
  const char* named = std::getenv(helper_protocol::kHostPidVariable);
  const pid_t host = named != nullptr ? static_cast<pid_t>(std::atol(named)) : getppid();
  if (host <= 1) return false;
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, host, 0));
  if (ended < 0 && errno == ESRCH) return false;
  if (ended < 0) {
    // A kernel without process descriptors: the parent-death signal, which
    // comes when the host's thread that started us ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return getppid() == host;
  }
  // The process watched must be the one that started us, not one that took
  // its number after it ended.
  if (getppid() != host) {
    close(ended);
    return false;
  }
  std::thread([ended] {
    pollfd watch{ended, POLLIN, 0};
    while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
    // Nothing is left to save for a host that is gone. The web engine's
    // processes would see their connection close only in their own time
    // (seconds, or never while a script keeps a page busy): they go first.
    EndDescendants();
    _exit(0);
  }).detach();
  return true;
}

}  // namespace tarn::platform::gtk
