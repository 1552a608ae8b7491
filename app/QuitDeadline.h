#pragma once
// The bound on a quit's last steps. Once the program's files are written,
// its devices close; a close that never returns (a JACK server that stopped
// answering, a lock that JACK's library left held) must not keep the
// program from ending. Started, the deadline ends the process (exit code 0:
// nothing is lost) unless it is stopped within its limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tarn::app {

// How long the devices may take to close at a quit.
inline constexpr std::chrono::milliseconds kLongestClosing{4000};
// How long a start waits for an instance that quits: its devices' bound,
// and room for what it does around it (answering the request, writing its
// files, ending its process), which takes seconds on a busy machine: at
// load 40 a start that allowed 2 s for it gave up on an instance that did
// end by its bound.
inline constexpr std::chrono::milliseconds kLongestWaitForAQuit = kLongestClosing + std::chrono::seconds(10);

class QuitDeadline {
 public:
  // The log says, as the deadline ends the process, "<what> within <limit>;
  // <ending>".
  explicit QuitDeadline(std::chrono::milliseconds limit, std::string what = "the devices did not close",
                        std::string ending = "ending without them (the files are written)")
      : mLimit(limit), mWhat(std::move(what)), mEnding(std::move(ending)) {}
  // Stops the deadline.
  ~QuitDeadline();
  QuitDeadline(const QuitDeadline&) = delete;
  QuitDeadline& operator=(const QuitDeadline&) = delete;

  // From now on the process ends by itself when the deadline is not
  // stopped within the limit; once only.
  void Start();
  void Stop();

 private:
  void Watch();

  const std::chrono::milliseconds mLimit;
  const std::string mWhat;
  const std::string mEnding;
  std::mutex mMutex;
  std::condition_variable mStopped;
  bool mStop = false;
  std::thread mThread;
};

}  // namespace tarn::app
