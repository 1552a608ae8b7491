#include "platform/JackMidiDelivery.h"

#include <string>

namespace tarn::platform {

void MidiLengthDrops::Count(std::size_t size, std::size_t room) {
  mLastSize.store(size, std::memory_order_relaxed);
  mLastRoom.store(room, std::memory_order_relaxed);
  mCount.fetch_add(1, std::memory_order_release);
}

std::string MidiLengthDrops::TakeReport() {
  const uint64_t count = mCount.load(std::memory_order_acquire);
  if (count == mReported) return {};
  const uint64_t since = count - mReported;
  mReported = count;
  // The count so far keeps each line distinct: the MIDI stack's log drops a
  // text it has seen before.
  std::string line = "JACK MIDI output: dropped ";
  line += since == 1 ? "a message" : std::to_string(since) + " messages";
  line += " longer than a period of the JACK server takes (the last " +
          std::to_string(mLastSize.load(std::memory_order_relaxed)) + " bytes, a period takes " +
          std::to_string(mLastRoom.load(std::memory_order_relaxed)) + "; " + std::to_string(count) +
          " dropped so far)";
  return line;
}

void DeliverQueued(jack_ringbuffer_t& queue, MidiPeriod& period, MidiLengthDrops& drops) {
  bool anyThisPeriod = false;
#ifdef TARN_FAULT_MIDI_OUT_DROPS
  // A fault the tests must catch: every third message vanishes without a word.
  static std::atomic<unsigned> faultCount{0};
#endif
  QueuedLength length = 0;
  while (jack_ringbuffer_read_space(&queue) >= sizeof length) {
    jack_ringbuffer_peek(&queue, reinterpret_cast<char*>(&length), sizeof length);
    // The length goes in before the bytes: the rest may still be on its way.
    if (jack_ringbuffer_read_space(&queue) < sizeof length + length) break;
#ifdef TARN_FAULT_MIDI_OUT_DROPS
    if (faultCount.fetch_add(1) % 3 == 2) {
      jack_ringbuffer_read_advance(&queue, sizeof length + length);
      continue;
    }
#endif
    uint8_t* event = period.Reserve(length);
    // No room left in this period: the rest leaves in the next, in order.
    if (event == nullptr && anyThisPeriod) break;
    jack_ringbuffer_read_advance(&queue, sizeof length);
    if (event == nullptr) {
      // Longer than a whole period takes: it can never leave.
      drops.Count(length, period.Room());
      jack_ringbuffer_read_advance(&queue, length);
      continue;
    }
    jack_ringbuffer_read(&queue, reinterpret_cast<char*>(event), length);
    period.Written(event, length);
    anyThisPeriod = true;
  }
}

}  // namespace tarn::platform
