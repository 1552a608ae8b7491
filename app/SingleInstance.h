#pragma once
// Lets one instance of the program run per user. The first instance holds
// a lock on "tarnwick-<uid>.lock" in $XDG_RUNTIME_DIR (else in the given
// fallback folder) and listens on the socket "tarnwick-<uid>.sock" beside
// it until it starts to quit; a later start finds the lock taken, asks the
// first instance through the socket to bring its window forward, and ends.
// An instance that quits still holds the lock for its last steps (files,
// devices) but no longer listens: a start then waits for it to be gone.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tarn::app {

class SingleInstance {
 public:
  enum class Start {
    kFirst,         // this is the instance now (the lock is held until destruction)
    kAnotherRuns,   // another instance runs and was asked to come forward
    kStillQuitting  // an instance that was quitting did not end within the wait
  };

  explicit SingleInstance(const std::filesystem::path& fallbackFolder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock. An instance that is quitting is waited for, up to
  // quitWait. Logs only once it is the instance: a start that is not must
  // leave the running instance's log alone.
  Start Acquire(std::chrono::milliseconds quitWait);

  // Whether an instance (running or quitting) holds the lock now, without
  // taking it: for a process that runs beside it (a screenshot).
  bool HeldByAnother() const;

  // The first instance's listening socket: readable when a later start
  // knocks. Accept() takes one knock; -1 before Acquire succeeded and once
  // StopListening was called.
  int ListenFd() const { return mListenFd; }
  // Takes pending knocks; true when at least one asked to come forward.
  bool Accept();
  // The instance quits: later starts no longer knock but wait for the lock.
  void StopListening();

  const std::filesystem::path& LockPath() const { return mLockPath; }

 private:
  // A knock that the running instance's socket took.
  bool Knock() const;

  std::filesystem::path mLockPath;
  std::filesystem::path mSocketPath;
  int mLockFd = -1;
  int mListenFd = -1;
};

}  // namespace tarn::app
