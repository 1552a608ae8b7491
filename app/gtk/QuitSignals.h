#pragma once
// The system's requests to end the program (SIGTERM: a logout, a service
// stop; SIGINT: Ctrl+C in a terminal; SIGHUP), heard from the moment this
// object is made. A request that comes while the program still starts
// (its devices opening, no window yet) is kept and answered once a handler
// is set, so that the quit runs in its order (the files written, the
// devices closed) instead of the signal's default end, which would leave
// the program's JACK clients to the server's timeouts. GTK's thread.

#include <functional>
#include <vector>

namespace tarn::app::gtk {

class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Runs on each request from now on, from the main loop; a request heard
  // before runs it on the loop's next turn. An empty handler keeps later
  // requests for the next one.
  void SetHandler(std::function<void()> handler);

 private:
  void Heard();

  std::vector<unsigned> mSources;
  unsigned mLateAnswer = 0;
  bool mPending = false;
  std::function<void()> mHandler;
};

}  // namespace tarn::app::gtk
