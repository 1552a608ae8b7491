#pragma once

#include <cstdint>
#include <memory>

#include "framework/MidiMessage.h"

namespace tarn {

// The queue of short MIDI messages that the host hands over before a block,
// kept sorted by sample offset: a message goes after those with the same or
// a smaller offset, so messages at one offset keep their arrival order.
//
// The room is fixed when the queue is made (512 messages unless told
// otherwise) and never grows: a message that finds the queue full is
// dropped, as the lock-free rings drop theirs. So adding, taking and
// flushing never allocate and may run on the audio thread.
class MidiQueue {
 public:
  static constexpr int kDefaultCapacity = 512;

  explicit MidiQueue(int capacity = kDefaultCapacity);
  MidiQueue(const MidiQueue&) = delete;
  MidiQueue& operator=(const MidiQueue&) = delete;

  // False, changing nothing, when the queue is full.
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

 private:
  std::unique_ptr<MidiMessage[]> mMessages;
  int mCapacity;
  int mFront = 0;
  int mCount = 0;
};

}  // namespace tarn
