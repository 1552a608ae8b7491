#pragma once
// The system's requests to end the program (SIGTERM: a logout, a service
// stop; SIGINT: Ctrl+C in a terminal; SIGHUP), heard from the moment this
// object is made, whatever the program's main thread is doing.
//
// Once a handler is set (the window runs), a request runs it on the main
// loop, so that the quit runs in its order: the files written, the devices
// closed. One that comes while the program still starts asks the start to
// stop at its next step (EndAsked), which then ends in the same order; a
// start stuck meanwhile (a device open that never returns) is ended once
// kLongestStepAfterARequest has passed. The same request made again ends
// the program at once, as the signal's own default does. Ending a program
// outright while its JACK clients run leaves the server waiting for them
// until its client timeout, and anything that joins the server meanwhile
// can stay silent: hence the order first.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/QuitDeadline.h"

namespace tarn::app::gtk {

// How long a start asked to end may take to reach a step where it ends in
// its order: longer than a step of a sound start on a busy machine (the
// window took 8 s to build under ThreadSanitizer at load 36), so that only a
// start stuck in a device is ended without its order.
inline constexpr std::chrono::milliseconds kLongestStepAfterARequest{20000};

class QuitSignals {
 public:
  QuitSignals();
  // The signals' earlier handling comes back.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Runs on each request from now on, from the main loop; a request heard
  // before runs it on the loop's next turn.
  void SetHandler(std::function<void()> handler);
  // The program ends in its order from here (its window has gone, or its
  // start stopped), under a bound of its own: a request meanwhile adds
  // nothing but its line in the log.
  void Ending();

  // A request came while no handler was set yet: the start stops.
  bool EndAsked() const { return mEndAsked.load(std::memory_order_acquire); }

 private:
  enum class Stage { kStarting, kAnswering, kEnding };

  // The watcher's thread: each request as the signal handler passed it on.
  void Watch();
  void Heard();
  // Runs the handler on the main loop's next turn (once for any number of
  // requests meanwhile). Called with mMutex held.
  void AnswerOnTheLoop();

  int mPipe[2] = {-1, -1};  // signal handler -> watcher
  std::thread mWatcher;
  std::mutex mMutex;
  Stage mStage = Stage::kStarting;
  std::function<void()> mHandler;
  unsigned mAnswer = 0;  // the main loop's pending answer
  std::atomic<bool> mEndAsked{false};
  std::unique_ptr<QuitDeadline> mStartBound;
};

}  // namespace tarn::app::gtk
