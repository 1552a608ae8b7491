#include "app/MidiIntake.h"

#include <algorithm>

namespace tarn::app {

void MidiIntake::OnMessage(const uint8_t* bytes, std::size_t size, HeldNotes* held) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (size == 0 || bytes == nullptr || mShuttingDown) return;
  if (size < 4) {
    MidiMessage message;
    message.status = bytes[0];
    message.data1 = size > 1 ? bytes[1] : 0;
    message.data2 = size > 2 ? bytes[2] : 0;
    // An earlier input's releases go first; while they wait, the ring is full.
    if (!PushPending() || !mShort.Push(message)) return;
    if (held != nullptr) held->Track(message);
    return;
  }
  if (size > kMaxSysExBytes) return;
  // Built in place would need a second producer-side API; a record on the
  // driver thread's stack is cheap enough (MIDI arrives at human rates).
  SysExRecord record;
  record.size = static_cast<int32_t>(size);
  std::copy(bytes, bytes + size, record.data);
  mSysEx.Push(record);
}

void MidiIntake::Release(HeldNotes& held) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mShuttingDown) mPending.Add(held);
  held.Clear();
  PushPending();
}

void MidiIntake::FlushReleases() {
  std::lock_guard<std::mutex> lock(mMutex);
  PushPending();
}

bool MidiIntake::PushPending() {
  while (mHasPendingFront || mPending.TakeRelease(mPendingFront)) {
    mHasPendingFront = true;
    if (!mShort.Push(mPendingFront)) return false;
    mHasPendingFront = false;
  }
  return true;
}

}  // namespace tarn::app
