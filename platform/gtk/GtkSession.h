#pragma once
// GTK for the processes that may have it: the standalone program and the
// editor helper (never a plug-in host). Everything in platform/gtk runs on
// the thread that started GTK, in its main loop.

#include <string>

namespace tarn::platform::gtk {

// Starts GTK once per process on the X11 backend (the editor embeds into
// X11 windows). GTK leaves the process's locale alone, so that numbers keep
// their "." wherever they are formatted. False, with error set, when there
// is no X display.
bool StartGtk(std::string& error);

// Runs the main loop until done() or timeoutMs passes; true when done()
// held. For tests and for waits that must keep the UI alive.
template <typename Done>
bool RunMainLoopUntil(Done done, int timeoutMs);

// One pass over ready events without blocking, then a wait of at most
// waitMs for the next; the building block of RunMainLoopUntil.
void IterateMainLoop(int waitMs);

// Milliseconds on a steady clock.
long long MainLoopNowMs();

template <typename Done>
bool RunMainLoopUntil(Done done, int timeoutMs) {
  const long long end = MainLoopNowMs() + timeoutMs;
  while (!done()) {
    const long long left = end - MainLoopNowMs();
    if (left <= 0) return false;
    IterateMainLoop(left < 10 ? static_cast<int>(left) : 10);
  }
  return true;
}

}  // namespace tarn::platform::gtk
