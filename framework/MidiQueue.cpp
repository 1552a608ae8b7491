#include "framework/MidiQueue.h"

#include <algorithm>

namespace tarn {

namespace {

constexpr int kSustainPedal = 64;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
constexpr int kPolyModeOn = 127;

}  // namespace

MidiQueue::MidiQueue(int capacity)
    : mMessages(std::make_unique<MidiMessage[]>(static_cast<std::size_t>(std::max(capacity, 1)))),
      mCapacity(std::max(capacity, 1)) {}

bool MidiQueue::StartsSound(const MidiMessage& message) {
  return message.Kind() == midi::kNoteOn && message.data2 > 0;
}

bool MidiQueue::EndsSound(const MidiMessage& message) {
  switch (message.Kind()) {
    case midi::kNoteOff:
      return true;
    case midi::kNoteOn:
      return message.data2 == 0;
    case midi::kControlChange:
      // 123..127 all end every note (omni and mono/poly changes included).
      return (message.data1 == kSustainPedal && message.data2 < 64) || message.data1 == kAllSoundOff ||
             (message.data1 >= kAllNotesOff && message.data1 <= kPolyModeOn);
    default:
      return false;
  }
}

// The newest queued message that the predicate picks is dropped; the
// messages after it close the gap.
template <class Pick>
bool MidiQueue::DropNewest(Pick pick) {
  const int end = mFront + mCount;
  for (int i = end - 1; i >= mFront; --i) {
    if (!pick(mMessages[i])) continue;
    std::copy(mMessages.get() + i + 1, mMessages.get() + end, mMessages.get() + i);
    --mCount;
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

// Room for a message that ends sound: a note on goes first; without one,
// any other message that does not end sound (a controller, a bend).
bool MidiQueue::MakeRoomFor(const MidiMessage& message) {
  if (!EndsSound(message)) return false;
  return DropNewest([](const MidiMessage& queued) { return StartsSound(queued); }) ||
         DropNewest([](const MidiMessage& queued) { return !EndsSound(queued); });
}

bool MidiQueue::Add(const MidiMessage& message) {
  if (mCount == mCapacity && !MakeRoomFor(message)) {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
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
