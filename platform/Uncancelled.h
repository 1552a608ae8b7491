#pragma once
// JACK's client library ends the threads of a client it closes with
// pthread_cancel, and those threads may be cancelled at any instruction
// (asynchronous cancellation). Code of ours that such a thread runs (a
// process or shutdown callback, the library's message function) could be
// stopped while it holds a lock, in the middle of the allocator or inside a
// function that must not throw: the program would hang or end. Such code
// runs here with cancellation held off; a cancel that came meanwhile takes
// effect as the work returns, and the thread that closes the client waits
// for that.
#include <pthread.h>

namespace tarn::platform {

// work must not throw.
template <typename Work>
void RunUncancelled(Work&& work) {
  int previous = PTHREAD_CANCEL_ENABLE;
  int previousType = PTHREAD_CANCEL_DEFERRED;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  // Deferred as well: the C library's cancel signal, sent while cancels
  // were still enabled, may arrive after they were disabled, and its
  // handler only asks whether the thread is cancelled asynchronously.
  ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previousType);
  work();
  // Not in a destructor: a cancel taken here unwinds through the caller's
  // frames, which a destructor, being noexcept, would turn into an end of
  // the program.
  ::pthread_setcancelstate(previous, nullptr);
  ::pthread_setcanceltype(previousType, nullptr);
}

}  // namespace tarn::platform
