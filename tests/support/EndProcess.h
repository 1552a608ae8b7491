#pragma once
// Ends a child process as a user would: SIGTERM, then SIGKILL when it has
// not ended within the grace time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tarn::test {

// Its wait status (WIFEXITED is false when it had to be killed).
inline int EndProcess(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + grace;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace tarn::test
