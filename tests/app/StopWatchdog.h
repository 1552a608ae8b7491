#pragma once
// A stop of the audio stream that never returns cannot be failed by an
// assertion: the test thread is the one that waits. The watchdog ends the
// test program with a message when a stop takes far longer than any stop
// may, so that a hang shows as a failure instead of a run that never ends.
// Such a hang is rare and may be inside JACK's library: where gdb is
// installed, every thread's stack goes to the standard error stream first.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace tarn::test {

class StopWatchdog {
 public:
  StopWatchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(20))
      : mWhat(std::move(what)),
        // Made now: the hung thread may hold the allocator's lock by then.
        mStacks("gdb -p " + std::to_string(::getpid()) +
                " -batch -ex 'thread apply all bt' </dev/null 1>&2 2>/dev/null"),
        mThread([this, limit] {
          std::unique_lock<std::mutex> lock(mMutex);
          if (!mDone.wait_for(lock, limit, [this] { return mFinished; })) {
            std::fprintf(stderr, "\nFAILED: %s did not return within %lld s (a stop that hangs)\n", mWhat.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            if (::access("/usr/bin/gdb", X_OK) == 0) std::system(mStacks.c_str());
            std::_Exit(3);
          }
        }) {}
  ~StopWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mFinished = true;
    }
    mDone.notify_all();
    mThread.join();
  }
  StopWatchdog(const StopWatchdog&) = delete;
  StopWatchdog& operator=(const StopWatchdog&) = delete;

 private:
  std::string mWhat;
  std::string mStacks;  // the command that prints every thread's stack
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mFinished = false;
  std::thread mThread;
};

}  // namespace tarn::test
