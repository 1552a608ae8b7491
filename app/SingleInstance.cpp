#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/base/Log.h"

namespace tarn::app {

namespace {

std::filesystem::path RuntimeFolder(const std::filesystem::path& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return fallback;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& fallbackFolder) {
  const std::filesystem::path folder = RuntimeFolder(fallbackFolder);
  const std::string stem = "tarnwick-" + std::to_string(::getuid());
  mLockPath = folder / (stem + ".lock");
  mSocketPath = folder / (stem + ".sock");
}

SingleInstance::~SingleInstance() {
  if (mListenFd >= 0) {
    ::close(mListenFd);
    ::unlink(mSocketPath.c_str());
  }
  if (mLockFd >= 0) ::close(mLockFd);
}

bool SingleInstance::Acquire() {
  std::error_code error;
  std::filesystem::create_directories(mLockPath.parent_path(), error);
  mLockFd = ::open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (mLockFd >= 0 && ::flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(mLockFd);
    mLockFd = -1;
    // Another instance holds the lock: knock on its socket.
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && FillAddress(mSocketPath, address) &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      const char knock = 'R';
      if (::write(fd, &knock, 1) != 1) Log("Standalone: the running instance did not take the knock");
    }
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The lock cannot even be made (a read-only folder): run without it
  // rather than not at all.
  if (mLockFd < 0) Log("Standalone: cannot create the instance lock '%s'", mLockPath.c_str());
  sockaddr_un address;
  ::unlink(mSocketPath.c_str());  // left by an instance that crashed; we hold the lock now
  mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (mListenFd >= 0 && (!FillAddress(mSocketPath, address) ||
                         ::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                         ::listen(mListenFd, 4) != 0)) {
    ::close(mListenFd);
    mListenFd = -1;
  }
  return true;
}

bool SingleInstance::Accept() {
  bool knocked = false;
  while (mListenFd >= 0) {
    const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    char knock = 0;
    // A knock is one byte; whoever connects without it asked for nothing.
    struct timeval wait = {0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    if (::read(fd, &knock, 1) == 1 && knock == 'R') knocked = true;
    ::close(fd);
  }
  return knocked;
}

}  // namespace tarn::app
