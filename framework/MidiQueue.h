#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/MidiMessage.h"

namespace tarn {

// The queue of short MIDI messages that the host hands over before a block,
// kept sorted by sample offset: a message goes after those with the same or
// a smaller offset, so messages at one offset keep their arrival order.
//
// The room is fixed when the queue is made (8,192 messages unless told
// otherwise, far more than a realistic block brings) and never grows, so
// adding, taking and flushing never allocate and may run on the audio
// thread. When the queue is full, a message that ends sound (a note off, an
// all-notes-off or all-sound-off, a sustain pedal release) takes the room of
// the newest queued note on, which is dropped instead (without a note on,
// the newest controller or bend): a lost note on is a missed note, a lost
// note off a note that sounds forever. Anything else that finds the queue
// full is dropped. Every drop is counted.
class MidiQueue {
 public:
  static constexpr int kDefaultCapacity = 8192;

  explicit MidiQueue(int capacity = kDefaultCapacity);
  MidiQueue(const MidiQueue&) = delete;
  MidiQueue& operator=(const MidiQueue&) = delete;

  // False when the message itself was dropped. True when it was queued,
  // possibly in place of a note on that was dropped for it.
  bool Add(const MidiMessage& message);
  bool Empty() const { return mCount == 0; }
  int Size() const { return mCount; }
  int Capacity() const { return mCapacity; }
  // The earliest message; only while not empty.
  const MidiMessage& Peek() const { return mMessages[mFront]; }
  // Removes the earliest message (nothing when empty).
  void Remove();
  // End of a block of nFrames: the messages still queued move nFrames
  // earlier (offsets never go below 0).
  void Flush(int nFrames);
  void Clear();

  // Messages dropped since the queue was made: a count that only grows,
  // which another thread may read to report it.
  uint64_t Dropped() const { return mDropped.load(std::memory_order_relaxed); }

  // A message that ends sound, which a full queue must not lose.
  static bool EndsSound(const MidiMessage& message);
  // A note on with a velocity above 0.
  static bool StartsSound(const MidiMessage& message);

 private:
  template <class Pick>
  bool DropNewest(Pick pick);
  bool MakeRoomFor(const MidiMessage& message);

  std::unique_ptr<MidiMessage[]> mMessages;
  int mCapacity;
  int mFront = 0;
  int mCount = 0;
  std::atomic<uint64_t> mDropped{0};
};

}  // namespace tarn
