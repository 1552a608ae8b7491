#include "app/MidiIntake.h"

#include <algorithm>

namespace tarn::app {

void MidiIntake::OnMessage(const uint8_t* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (size == 0 || bytes == nullptr || mShuttingDown) return;
  if (size < 4) {
    MidiMessage message;
    message.status = bytes[0];
    message.data1 = size > 1 ? bytes[1] : 0;
    message.data2 = size > 2 ? bytes[2] : 0;
    mShort.Push(message);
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

}  // namespace tarn::app
