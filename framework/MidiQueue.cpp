#include "framework/MidiQueue.h"

#include <algorithm>

namespace tarn {

MidiQueue::MidiQueue(int capacity)
    : mMessages(std::make_unique<MidiMessage[]>(static_cast<std::size_t>(std::max(capacity, 1)))),
      mCapacity(std::max(capacity, 1)) {}

bool MidiQueue::Add(const MidiMessage& message) {
  if (mCount == mCapacity) return false;
  if (mFront + mCount == mCapacity) {
    // The taken messages left room at the front: move the rest there.
    std::copy(mMessages.get() + mFront, mMessages.get() + mFront + mCount, mMessages.get());
    mFront = 0;
  }
  // Messages mostly arrive in offset order, so search from the back.
  int position = mFront + mCount;
  while (position > mFront && mMessages[position - 1].offset > message.offset) {
    mMessages[position] = mMessages[position - 1];
    --position;
  }
  mMessages[position] = message;
  ++mCount;
  return true;
}

void MidiQueue::Remove() {
  if (mCount == 0) return;
  ++mFront;
  --mCount;
  if (mCount == 0) mFront = 0;
}

void MidiQueue::Flush(int nFrames) {
  for (int i = mFront; i < mFront + mCount; ++i) {
    mMessages[i].offset = std::max(mMessages[i].offset - nFrames, 0);
  }
}

void MidiQueue::Clear() {
  mFront = 0;
  mCount = 0;
}

}  // namespace tarn
