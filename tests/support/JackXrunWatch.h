#pragma once
// Counts the xruns of the JACK server that JACK_DEFAULT_SERVER names: the
// cycles in which a client was not done in time. MIDI between clients can
// be lost in such a cycle (the dummy server drops it), so a test that waits
// for a message can tell the wire losing it from the program under test
// never sending it. The watch is a client of its own with no ports and no
// process callback; the server tells it of each xrun on its own thread.
#include <jack/jack.h>

#include <atomic>

namespace tarn::test {

class JackXrunWatch {
 public:
  JackXrunWatch() {
    mClient = jack_client_open("xrun watch", JackNoStartServer, nullptr);
    if (mClient == nullptr) return;
    if (jack_set_xrun_callback(mClient, &JackXrunWatch::OnXrun, this) != 0 || jack_activate(mClient) != 0) {
      jack_client_close(mClient);
      mClient = nullptr;
    }
  }
  ~JackXrunWatch() {
    if (mClient != nullptr) jack_client_close(mClient);
  }
  JackXrunWatch(const JackXrunWatch&) = delete;
  JackXrunWatch& operator=(const JackXrunWatch&) = delete;

  bool Watching() const { return mClient != nullptr; }
  int Xruns() const { return mXruns.load(std::memory_order_acquire); }

 private:
  static int OnXrun(void* self) {
    static_cast<JackXrunWatch*>(self)->mXruns.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  jack_client_t* mClient = nullptr;
  std::atomic<int> mXruns{0};
};

}  // namespace tarn::test
