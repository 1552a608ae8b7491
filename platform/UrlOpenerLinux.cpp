#include "platform/UrlOpenerLinux.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ChildProcessLinux.h"
#include "platform/UrlText.h"

namespace tarn::platform {

namespace {

// How often the waiting thread looks at the openers that still run; an
// opener may run as long as the program it started for the document.
constexpr std::chrono::milliseconds kLookEvery{100};

// Openers still running when their LinuxUrlOpener goes (a plug-in closed,
// its host going on) are reaped by a thread of the process when they end;
// otherwise each would stay a defunct child of the host until the host
// ends. Nobody hears of their failures any more.
class LeftOpeners {
 public:
  static void Adopt(std::vector<pid_t> pids) {
    // Never destroyed: the thread may outlive the program's static objects.
    static LeftOpeners* const left = new LeftOpeners;
    std::lock_guard lock(left->mMutex);
    left->mPids.insert(left->mPids.end(), pids.begin(), pids.end());
    if (left->mReaping || left->mPids.empty()) return;
    KeepModuleLoaded();
    left->mReaping = true;
    std::thread([] { left->Reap(); }).detach();
  }

 private:
  // The thread runs this library's code: a host that unloads the plug-in
  // must not take the code away from under it.
  static void KeepModuleLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LeftOpeners::KeepModuleLoaded), &info) == 0 || info.dli_fname == nullptr) {
      return;
    }
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }

  void Reap() {
    std::unique_lock lock(mMutex);
    for (;;) {
      std::erase_if(mPids, [](pid_t pid) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        return got == pid || (got < 0 && errno != EINTR);
      });
      if (mPids.empty()) {
        mReaping = false;
        return;
      }
      lock.unlock();
      std::this_thread::sleep_for(kLookEvery);
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::vector<pid_t> mPids;
  bool mReaping = false;
};

}  // namespace

LinuxUrlOpener::LinuxUrlOpener(LogSink log, std::string opener) : mLog(std::move(log)), mOpener(std::move(opener)) {}

LinuxUrlOpener::~LinuxUrlOpener() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mChanged.notify_all();
  if (mWaiter.joinable()) mWaiter.join();
  std::lock_guard lock(mMutex);
  ReapEnded();
  std::vector<pid_t> running;
  for (const Child& child : mChildren) running.push_back(child.pid);
  LeftOpeners::Adopt(std::move(running));
}

bool LinuxUrlOpener::OpenUrl(std::string_view url) {
  if (!IsOpenableWebUrl(url)) return false;
  return Start(std::string(url), false);
}

bool LinuxUrlOpener::OpenDocument(const std::filesystem::path& path) {
  std::error_code error;
  // An absolute path cannot be taken for one of the opener's options.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error)) return false;
  return Start(absolute.string(), true);
}

std::vector<UrlOpener::Failure> LinuxUrlOpener::TakeFailures() {
  std::lock_guard lock(mMutex);
  return std::exchange(mFailures, {});
}

bool LinuxUrlOpener::Start(const std::string& argument, bool document) {
  ChildSpawn spawn;
  spawn.argv = {mOpener, argument};
  spawn.searchPath = true;
  std::string error;
  const pid_t pid = SpawnChild(spawn, error);
  if (pid < 0) {
    if (mLog) mLog("UrlOpener: " + error);
    return false;
  }
  {
    std::lock_guard lock(mMutex);
    mChildren.push_back(Child{pid, argument, document});
    if (!mWaiter.joinable()) mWaiter = std::thread([this] { WaitForChildren(); });
  }
  mChanged.notify_all();
  return true;
}

void LinuxUrlOpener::WaitForChildren() {
  std::unique_lock lock(mMutex);
  while (!mStopping) {
    if (mChildren.empty()) {
      mChanged.wait(lock, [this] { return mStopping || !mChildren.empty(); });
      continue;
    }
    ReapEnded();
    mChanged.wait_for(lock, kLookEvery, [this] { return mStopping; });
  }
}

void LinuxUrlOpener::ReapEnded() {
  std::erase_if(mChildren, [&](const Child& child) {
    int status = 0;
    const pid_t got = ::waitpid(child.pid, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    // Reaped by someone else (a host that reaps every child): nothing to tell.
    if (got < 0) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    const std::string cause = WIFEXITED(status)
                                  ? mOpener + " ended with status " + std::to_string(WEXITSTATUS(status))
                                  : mOpener + " was ended by signal " + std::to_string(WTERMSIG(status));
    mFailures.push_back(Failure{child.target, child.document, cause});
    return true;
  });
}

}  // namespace tarn::platform
