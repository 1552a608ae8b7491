#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/base/Log.h"

namespace tarn::app {

namespace {

constexpr char kKnock = 'R';   // "come forward"
constexpr char kAnswer = 'A';  // the running instance took it
// A running instance answers from its main loop, which may be busy with its
// own start (devices, the page) for a while: a knock that was neither
// answered nor refused by then waits in its queue.
constexpr int kAnswerWaitMs = 2000;
constexpr auto kLockPollInterval = std::chrono::milliseconds(50);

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
  StopListening();
  if (mLockFd >= 0) ::close(mLockFd);
}

bool SingleInstance::Knock() const {
  sockaddr_un address;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool taken = false;
  if (FillAddress(mSocketPath, address) &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::write(fd, &kKnock, 1) == 1) {
    // An instance that stops listening drops the knocks it had not taken:
    // the connection ends without an answer.
    pollfd answer = {fd, POLLIN, 0};
    const int ready = ::poll(&answer, 1, kAnswerWaitMs);
    char byte = 0;
    taken = ready == 0 || (ready > 0 && ::read(fd, &byte, 1) == 1 && byte == kAnswer);
  }
  ::close(fd);
  return taken;
}

SingleInstance::Start SingleInstance::Acquire(std::chrono::milliseconds quitWait) {
  std::error_code error;
  std::filesystem::create_directories(mLockPath.parent_path(), error);
  mLockFd = ::open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const auto until = std::chrono::steady_clock::now() + quitWait;
  while (mLockFd >= 0 && ::flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
    // Held by an instance that runs (it takes the knock), or by one that
    // quits (it listens no more) until its last steps are done.
    const bool runs = Knock();
    if (runs || std::chrono::steady_clock::now() >= until) {
      ::close(mLockFd);
      mLockFd = -1;
      return runs ? Start::kAnotherRuns : Start::kStillQuitting;
    }
    std::this_thread::sleep_for(kLockPollInterval);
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
  return Start::kFirst;
}

bool SingleInstance::HeldByAnother() const {
  const int fd = ::open(mLockPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;  // no instance ever made it
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);  // a shared lock of our own goes with its descriptor
  return held;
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
    if (::read(fd, &knock, 1) == 1 && knock == kKnock) {
      knocked = true;
      // The start that knocked ends once it hears this.
      if (::send(fd, &kAnswer, 1, MSG_NOSIGNAL) != 1) Log("Standalone: a second start left before its answer");
    }
    ::close(fd);
  }
  return knocked;
}

void SingleInstance::StopListening() {
  if (mListenFd < 0) return;
  ::close(mListenFd);
  mListenFd = -1;
  // Still ours: the lock is held until destruction.
  ::unlink(mSocketPath.c_str());
}

}  // namespace tarn::app
