#include "app/gtk/QuitSignals.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"

namespace tarn::app::gtk {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kStopWatching = 0;

// What the signal handler may touch: the watcher's pipe and a count per
// signal, for the one QuitSignals of the process.
std::atomic<int> gPipe{-1};
std::atomic<int> gHeard[NSIG];
struct sigaction gBefore[NSIG];

void OnSignal(int signalNumber) {
  if (gHeard[signalNumber].fetch_add(1) > 0) {
    // Asked again: the request's own default end, at once.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    return;
  }
  const int savedErrno = errno;
  const char byte = static_cast<char>(signalNumber);
  const int pipe = gPipe.load();
  if (pipe >= 0) (void)!::write(pipe, &byte, 1);
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals() {
  if (::pipe2(mPipe, O_CLOEXEC) != 0) {
    Log("Standalone: the requests to end cannot be heard (no pipe)");
    return;
  }
  for (int signalNumber : kSignals) gHeard[signalNumber].store(0);
  gPipe.store(mPipe[1]);
  mWatcher = std::thread([this] { Watch(); });
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kSignals) ::sigaction(signalNumber, &action, &gBefore[signalNumber]);
}

QuitSignals::~QuitSignals() {
  if (mPipe[0] < 0) return;
  for (int signalNumber : kSignals) ::sigaction(signalNumber, &gBefore[signalNumber], nullptr);
  gPipe.store(-1);
  (void)!::write(mPipe[1], &kStopWatching, 1);
  mWatcher.join();
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mAnswer != 0) g_source_remove(mAnswer);
    mAnswer = 0;
  }
  mStartBound.reset();
  ::close(mPipe[0]);
  ::close(mPipe[1]);
}

void QuitSignals::Watch() {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(mPipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kStopWatching) return;
    Heard();
  }
}

void QuitSignals::Heard() {
  Log("Standalone: asked to end by a signal");
  const std::lock_guard<std::mutex> lock(mMutex);
  switch (mStage) {
    case Stage::kAnswering:
      AnswerOnTheLoop();
      return;
    case Stage::kStarting:
      if (mEndAsked.exchange(true)) return;
      // The start ends at its next step; one stuck in a device ends anyway.
      mStartBound = std::make_unique<QuitDeadline>(kLongestStepAfterARequest, "the start did not stop",
                                                   "ending without closing its devices");
      mStartBound->Start();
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
  if (mStartBound) mStartBound->Stop();
}

void QuitSignals::SetHandler(std::function<void()> handler) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mHandler = std::move(handler);
  mStage = Stage::kAnswering;
  if (!mEndAsked.exchange(false)) return;
  // Asked while the program started: the quit runs in its order now, under
  // its own bound.
  if (mStartBound) mStartBound->Stop();
  AnswerOnTheLoop();
}

}  // namespace tarn::app::gtk
