#pragma once
// One period's share of the JACK MIDI output's queue, apart from JACK's
// port so that any size of period buffer can be tried: whole messages leave
// in order while the period has room for them. A message longer than a
// whole period's buffer can never leave: it is dropped and counted on
// JACK's thread, and the UI thread's side tells the log.

#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::platform {

// Each message is queued as its length followed by its bytes.
using QueuedLength = uint32_t;

// Where one period's messages go.
class MidiPeriod {
 public:
  // Room for a message of size bytes at the period's start, or null when
  // the period has no room left for it.
  virtual uint8_t* Reserve(std::size_t size) = 0;
  // The longest message the empty period takes.
  virtual std::size_t Room() const = 0;
  // The message is in the period (its bytes where Reserve pointed).
  virtual void Written(const uint8_t* bytes, std::size_t size) = 0;

 protected:
  ~MidiPeriod() = default;
};

// The messages dropped for their length: counted on JACK's thread, told on
// the UI thread.
class MidiLengthDrops {
 public:
  // JACK's thread: a message of size bytes dropped, a period taking room.
  void Count(std::size_t size, std::size_t room);
  // UI thread: the log line for the drops since the last call; empty when
  // there were none.
  std::string TakeReport();

 private:
  std::atomic<uint64_t> mCount{0};
  std::atomic<std::size_t> mLastSize{0};
  std::atomic<std::size_t> mLastRoom{0};
  uint64_t mReported = 0;
};

// Moves whole messages from the queue into the period, in order, until the
// queue is empty or the next message waits for a period with room.
void DeliverQueued(jack_ringbuffer_t& queue, MidiPeriod& period, MidiLengthDrops& drops);

}  // namespace tarn::platform
