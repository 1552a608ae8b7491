#include "platform/UrlOpenerLinux.h"

#include <sys/wait.h>

#include <system_error>

#include "platform/ChildProcessLinux.h"
#include "platform/UrlText.h"

namespace tarn::platform {

LinuxUrlOpener::LinuxUrlOpener(LogSink log, std::string opener) : mLog(std::move(log)), mOpener(std::move(opener)) {}

LinuxUrlOpener::~LinuxUrlOpener() { ReapFinished(); }

bool LinuxUrlOpener::OpenUrl(std::string_view url) {
  if (!IsOpenableWebUrl(url)) return false;
  return Start(std::string(url));
}

bool LinuxUrlOpener::OpenDocument(const std::filesystem::path& path) {
  std::error_code error;
  // An absolute path cannot be taken for one of the opener's options.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error)) return false;
  return Start(absolute.string());
}

bool LinuxUrlOpener::Start(const std::string& argument) {
  ReapFinished();
  ChildSpawn spawn;
  spawn.argv = {mOpener, argument};
  spawn.searchPath = true;
  std::string error;
  const pid_t pid = SpawnChild(spawn, error);
  if (pid < 0) {
    if (mLog) mLog("UrlOpener: " + error);
    return false;
  }
  std::lock_guard lock(mChildrenMutex);
  mChildren.push_back(pid);
  return true;
}

// The opener usually hands the address on and ends at once; it is reaped
// at the next opening rather than by a thread that waits for it.
void LinuxUrlOpener::ReapFinished() {
  std::lock_guard lock(mChildrenMutex);
  std::erase_if(mChildren, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace tarn::platform
