#pragma once
// Lets one instance of the program run per user. The first instance holds
// a lock on "tarnwick-<uid>.lock" in $XDG_RUNTIME_DIR (else in the given
// fallback folder) and listens on the socket "tarnwick-<uid>.sock" beside
// it; a later start finds the lock taken, asks the first instance through
// the socket to bring its window forward, and ends.

#include <filesystem>
#include <functional>
#include <string>

namespace tarn::app {

class SingleInstance {
 public:
  explicit SingleInstance(const std::filesystem::path& fallbackFolder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True: this is the first instance (the lock is held until destruction).
  // False: another instance runs and was asked to come forward.
  bool Acquire();

  // The first instance's listening socket: readable when a later start
  // knocks. Accept() takes one knock; -1 before Acquire succeeded.
  int ListenFd() const { return mListenFd; }
  // Takes pending knocks; true when at least one asked to come forward.
  bool Accept();

  const std::filesystem::path& LockPath() const { return mLockPath; }

 private:
  std::filesystem::path mLockPath;
  std::filesystem::path mSocketPath;
  int mLockFd = -1;
  int mListenFd = -1;
};

}  // namespace tarn::app
