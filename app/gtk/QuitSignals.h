#pragma once
// The system's requests to end the program (SIGTERM: a logout, a service
// stop; SIGINT: Ctrl+C in a terminal; SIGHUP), heard from the moment this
// object is made, whatever the program's main thread is doing.
//
// The program blocks the signals in its main thread before any other
// thread exists (BlockQuitSignalsAtLoad: before the libraries' own
// initialisers, one of which starts a thread), so that every thread
// (GTK's, WebKit's, JACK's, the MIDI and audio libraries', ours) inherits
// the mask, and one thread of this object's own takes each request with
// sigwait. No request is then ever taken by a thread that sits in a
// library's own system call and handles it only once that call returns. A
// child process forked from the program gets the signals unblocked again
// before it runs its program (ours spawn with a default mask anyway).
//
// Once a handler is set (the window runs), a request runs it on the main
// loop, so that the quit runs in its order: the files written, the devices
// closed. One that comes while the program still starts asks the start to
// stop at its next step (EndAsked), which then ends in the same order; a
// start stuck meanwhile (a device open that never returns) is ended with
// kStartCutShortExitCode once kLongestStepAfterARequest has passed. The
// same request made again ends the program at once, as the signal's own
// default does. Ending a program outright while its JACK clients run
// leaves the server waiting for them until its client timeout, and
// anything that joins the server meanwhile can stay silent: hence the order
// first.

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tarn::app::gtk {

// How long a start asked to end may take to reach a step where it ends in
// its order: longer than a step of a sound start on a busy machine (the
// window took 8 s to build under ThreadSanitizer at load 36), so that only a
// start stuck in a device is ended without its order.
inline constexpr std::chrono::milliseconds kLongestStepAfterARequest{20000};
// The exit code of a start ended that way: it failed, and its devices were
// not closed.
inline constexpr int kStartCutShortExitCode = 1;

// Blocks the requests to end in the calling thread, and has every process
// forked from now on unblock them before it runs its program. Called before
// any other thread exists, every thread of the process has them blocked.
void BlockQuitSignals();
// BlockQuitSignals as an entry of an executable's .preinit_array, which
// runs before any library's initialiser (WebKit's JavaScript engine starts
// a thread in its own as it loads, before main):
//   __attribute__((section(".preinit_array"), used))
//   static auto* const kQuitSignalsBlocked = &tarn::app::gtk::BlockQuitSignalsAtLoad;
void BlockQuitSignalsAtLoad(int argc, char** argv, char** environment);

// The calling thread's signal mask as a program it starts should have it:
// without the requests to end that BlockQuitSignals blocked.
sigset_t ChildSignalMask();

// While it lives, the calling thread takes the requests to end with the
// signals' own default, at once: for a start that holds nothing yet, and
// the only thread of the program's own.
class QuitSignalsEndAtOnce {
 public:
  QuitSignalsEndAtOnce();
  // Blocked again.
  ~QuitSignalsEndAtOnce();
  QuitSignalsEndAtOnce(const QuitSignalsEndAtOnce&) = delete;
  QuitSignalsEndAtOnce& operator=(const QuitSignalsEndAtOnce&) = delete;
};

class QuitSignals {
 public:
  // Blocks the requests in the calling thread (BlockQuitSignals, a second
  // time in the program) and starts taking them.
  QuitSignals();
  // Stops taking them; they stay blocked (a request from then on is left
  // to the process's end).
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Runs on each request from now on, from the main loop; a request heard
  // before runs it on the loop's next turn.
  void SetHandler(std::function<void()> handler);
  // The program ends in its order from here (its window has gone, or its
  // start stopped): a request meanwhile adds nothing but its line in the
  // log.
  void Ending();

  // A request came while no handler was set yet: the start stops.
  bool EndAsked() const { return mEndAsked.load(std::memory_order_acquire); }

 private:
  enum class Stage { kStarting, kAnswering, kEnding };
  using Clock = std::chrono::steady_clock;

  // The taker's thread: each request, and the start's bound once one came.
  void Take();
  void Heard(int signalNumber);
  // The start asked to end has not reached a step where it ends in its
  // order by its bound: ends the process, unless it has since.
  void StartBoundPassed();
  // Runs the handler on the main loop's next turn (once for any number of
  // requests meanwhile). Called with mMutex held.
  void AnswerOnTheLoop();

  std::thread mTaker;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  Stage mStage = Stage::kStarting;
  std::function<void()> mHandler;
  unsigned mAnswer = 0;  // the main loop's pending answer
  std::atomic<bool> mEndAsked{false};
  // While a start asked to end has not stopped: when it is ended outright.
  std::optional<Clock::time_point> mStartBound;
  // Requests heard, per signal: the second of a kind ends the program.
  unsigned mHeard[NSIG] = {};
};

}  // namespace tarn::app::gtk
