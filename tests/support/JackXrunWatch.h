#pragma once
// Counts the xruns of the JACK server that JACK_DEFAULT_SERVER names: the
// cycles in which a client was not done in time. MIDI between clients can
// be lost in such a cycle (the dummy server drops it), so a test that waits
// for a message can tell the wire losing it from the program under test
// never sending it. The watch is a client of its own with no ports and no
// process callback; the server tells it of each xrun on its own thread.
// Each xrun is kept with the first frame of the period in which the watch
// heard of it, so that only an xrun in the few periods right after a
// message was written excuses its loss: on a busy machine the server
// reports xruns all the time. The server reports only the first late period
// after its graph last finished, though, and a test server waits seconds
// for a late client: a loss deep in a long stall has no xrun near it.
// JackWire.h tells a loss on the wire exactly, from both ends.
#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/JackTestClient.h"

namespace tarn::test {

class JackXrunWatch {
 public:
  JackXrunWatch() {
    mClient.OnXrun<JackXrunWatch, &JackXrunWatch::OnXrun>(this);
    mWatching = mClient.Activate();
  }
  JackXrunWatch(const JackXrunWatch&) = delete;
  JackXrunWatch& operator=(const JackXrunWatch&) = delete;

  bool Watching() const { return mWatching && mClient.Ok(); }
  int Xruns() const { return mXruns.load(std::memory_order_acquire); }

  // The first frame of the server's period now, and its frames a period.
  jack_nframes_t Frame() const { return jack_last_frame_time(mClient.Get()); }
  jack_nframes_t Period() const { return jack_get_buffer_size(mClient.Get()); }

  // Whether the server reported an xrun from a few periods before the one
  // that began at first until a few periods after the one that began at
  // last: a message written in the period at first, and an answer to it
  // sent by the period at last, could have been lost in it. The xrun of a
  // period is reported as the next begins, and heard a moment later; a
  // client that runs late finds the server a few periods on already, so
  // its write bears a later period than the one it was late for.
  bool XrunAround(jack_nframes_t first, jack_nframes_t last) const {
    const jack_nframes_t period = jack_get_buffer_size(mClient.Get());
    const jack_nframes_t from = first - kPeriodsBefore * period;
    // Frames wrap around; a last before first counts as first.
    const jack_nframes_t to = (static_cast<int32_t>(last - first) > 0 ? last : first) + kPeriodsAfter * period;
    const int count = Xruns();
    for (int i = count > kKept ? count - kKept : 0; i < count; ++i) {
      const jack_nframes_t frame = mFrames[static_cast<std::size_t>(i % kKept)].load(std::memory_order_acquire);
      if (frame - from <= to - from) return true;
    }
    return false;
  }
  // The frames of the periods in which it heard of each xrun it keeps.
  std::vector<jack_nframes_t> XrunFrames() const {
    std::vector<jack_nframes_t> frames;
    const int count = Xruns();
    for (int i = count > kKept ? count - kKept : 0; i < count; ++i) {
      frames.push_back(mFrames[static_cast<std::size_t>(i % kKept)].load(std::memory_order_acquire));
    }
    return frames;
  }

 private:
  static constexpr int kKept = 1 << 16;
  // The late period, the next (whose start finds it late) and two for the
  // word to reach the watch: at load 40 the server reports an xrun every
  // few periods, so a wider window would excuse almost any loss.
  static constexpr jack_nframes_t kPeriodsAfter = 4;
  static constexpr jack_nframes_t kPeriodsBefore = 4;

  void OnXrun() {
    const int index = mXruns.load(std::memory_order_relaxed);
    mFrames[static_cast<std::size_t>(index % kKept)].store(jack_last_frame_time(mClient.Get()),
                                                           std::memory_order_release);
    mXruns.store(index + 1, std::memory_order_release);
  }

  std::atomic<int> mXruns{0};
  std::unique_ptr<std::atomic<jack_nframes_t>[]> mFrames = std::make_unique<std::atomic<jack_nframes_t>[]>(kKept);
  bool mWatching = false;
  // Last: it closes before what its thread writes goes.
  JackTestClient mClient{"xrun watch"};
};

}  // namespace tarn::test
