#include "app/gtk/QuitSignals.h"

#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"

namespace tarn::app::gtk {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t QuitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kSignals) sigaddset(&set, signalNumber);
  return set;
}

// The quit signals that the first BlockQuitSignals blocked (those its
// thread had not blocked already): what a forked child unblocks again.
// Written once, before the fork handler that reads it is registered.
sigset_t gBlockedByUs;

void UnblockInTheChild() { ::pthread_sigmask(SIG_UNBLOCK, &gBlockedByUs, nullptr); }

// The signal's own default end, at once: no handler, not blocked here.
[[noreturn]] void EndAsTheSignalDoes(int signalNumber) {
  ::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);  // a signal whose default is not to end
}

timespec Remaining(std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  const auto left = std::max(duration_cast<nanoseconds>(until - steady_clock::now()), nanoseconds::zero());
  const auto whole = duration_cast<seconds>(left);
  return timespec{static_cast<time_t>(whole.count()), static_cast<long>((left - whole).count())};
}

}  // namespace

void BlockQuitSignals() {
  const sigset_t quit = QuitSignalSet();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &quit, &before);
  static const bool childrenUnblock = [&before] {
    sigemptyset(&gBlockedByUs);
    for (int signalNumber : kSignals) {
      if (sigismember(&before, signalNumber) == 0) sigaddset(&gBlockedByUs, signalNumber);
    }
    // A program started by fork and exec (GLib's spawning when it forks,
    // JACK's server start) would keep them blocked for good.
    return ::pthread_atfork(nullptr, nullptr, &UnblockInTheChild) == 0;
  }();
  // Not in the log: this may run before the process knows whether the log
  // is its own.
  if (!childrenUnblock) std::fputs("tarnwick: programs started from here keep SIGTERM blocked\n", stderr);
}

void BlockQuitSignalsAtLoad(int, char**, char**) { BlockQuitSignals(); }

sigset_t ChildSignalMask() {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  for (int signalNumber : kSignals) {
    if (sigismember(&gBlockedByUs, signalNumber) == 1) sigdelset(&mask, signalNumber);
  }
  return mask;
}

QuitSignalsEndAtOnce::QuitSignalsEndAtOnce() { ::pthread_sigmask(SIG_UNBLOCK, &gBlockedByUs, nullptr); }

QuitSignalsEndAtOnce::~QuitSignalsEndAtOnce() { ::pthread_sigmask(SIG_BLOCK, &gBlockedByUs, nullptr); }

QuitSignals::QuitSignals() {
  BlockQuitSignals();
  mTaker = std::thread([this] { Take(); });
}

QuitSignals::~QuitSignals() {
  // A request of the thread's own wakes it; it sees the stop first.
  mStop.store(true, std::memory_order_release);
  ::pthread_kill(mTaker.native_handle(), SIGTERM);
  mTaker.join();
  const std::lock_guard<std::mutex> lock(mMutex);
  if (mAnswer != 0) g_source_remove(mAnswer);
  mAnswer = 0;
}

void QuitSignals::Take() {
  const sigset_t quit = QuitSignalSet();
  for (;;) {
    std::optional<Clock::time_point> bound;
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      bound = mStartBound;
    }
    int taken = 0;
    if (bound) {
      const timespec wait = Remaining(*bound);
      taken = ::sigtimedwait(&quit, nullptr, &wait);
      if (taken < 0) taken = errno == EAGAIN ? 0 : -1;
    } else if (::sigwait(&quit, &taken) != 0) {
      taken = -1;
    }
    if (mStop.load(std::memory_order_acquire)) return;
    if (taken == 0) StartBoundPassed();
    if (taken > 0) Heard(taken);
  }
}

void QuitSignals::StartBoundPassed() {
  const std::lock_guard<std::mutex> lock(mMutex);
  if (!mStartBound || Clock::now() < *mStartBound) return;
  Log("Standalone: the start did not stop within %lld s; ending without closing its devices",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kLongestStepAfterARequest).count()));
  // The thread that should end the program is stuck inside a device's
  // library: no destructor may run after it.
  ::_exit(kStartCutShortExitCode);
}

void QuitSignals::Heard(int signalNumber) {
  bool again = false;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    again = signalNumber < NSIG && mHeard[signalNumber]++ > 0;
  }
  if (again) {
    Log("Standalone: asked again by the same signal; ending at once");
    EndAsTheSignalDoes(signalNumber);
  }
  Log("Standalone: asked to end by a signal");
  const std::lock_guard<std::mutex> lock(mMutex);
  switch (mStage) {
    case Stage::kAnswering:
      AnswerOnTheLoop();
      return;
    case Stage::kStarting:
      if (mEndAsked.exchange(true)) return;
      // The start ends at its next step; one stuck in a device ends anyway.
      mStartBound = Clock::now() + kLongestStepAfterARequest;
      return;
    case Stage::kEnding:
      return;
  }
}

void QuitSignals::AnswerOnTheLoop() {
  if (mAnswer != 0) return;
  // Not from inside the caller: the handler may close what it is setting up.
  mAnswer = g_idle_add(+[](gpointer self) -> gboolean {
    auto* signals = static_cast<QuitSignals*>(self);
    std::function<void()> answer;
    {
      const std::lock_guard<std::mutex> lock(signals->mMutex);
      signals->mAnswer = 0;
      // A copy: the handler may set another one (or none) as it runs.
      answer = signals->mHandler;
    }
    if (answer) GuardedEntry("Standalone: the end asked for", answer);
    return G_SOURCE_REMOVE;
  }, this);
}

void QuitSignals::Ending() {
  const std::lock_guard<std::mutex> lock(mMutex);
  mHandler = {};
  mStage = Stage::kEnding;
  mStartBound.reset();
}

void QuitSignals::SetHandler(std::function<void()> handler) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mHandler = std::move(handler);
  mStage = Stage::kAnswering;
  if (!mEndAsked.exchange(false)) return;
  // Asked while the program started: the quit runs in its order now, under
  // its own bound.
  mStartBound.reset();
  AnswerOnTheLoop();
}

}  // namespace tarn::app::gtk
