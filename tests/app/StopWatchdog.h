#pragma once
// A stop of the audio stream that never returns cannot be failed by an
// assertion: the test thread is the one that waits. The watchdog ends the
// test program with a message when a stop takes far longer than any stop
// may, so that a hang shows as a failure instead of a run that never ends.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tarn::test {

class StopWatchdog {
 public:
  StopWatchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(20))
      : mWhat(std::move(what)), mThread([this, limit] {
          std::unique_lock<std::mutex> lock(mMutex);
          if (!mDone.wait_for(lock, limit, [this] { return mFinished; })) {
            std::fprintf(stderr, "\nFAILED: %s did not return within %lld s (a stop that hangs)\n", mWhat.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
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
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mFinished = false;
  std::thread mThread;
};

}  // namespace tarn::test
