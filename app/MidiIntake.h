#pragma once
// The standalone's MIDI intake: what the open MIDI inputs receive, on their
// driver threads, waiting for the audio callback, which hands it to the
// plug-in at offset 0 of the next 64-frame block. Two rings: 32 short
// messages and 4 System Exclusive messages of up to 512 bytes; a full ring
// refuses what comes next. Every input thread goes through one mutex, so the
// rings see one producer at a time; the audio thread never takes it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/base/SpscRing.h"
#include "framework/MidiMessage.h"

namespace tarn::app {

class MidiIntake {
 public:
  static constexpr std::size_t kMaxSysExBytes = 512;

  struct SysExRecord {
    int32_t offset = 0;
    int32_t size = 0;
    uint8_t data[kMaxSysExBytes];
  };

  // Any input's driver thread: one message as the port delivered it.
  // Empty messages, messages after shutdown began and messages over 512
  // bytes are dropped; fewer than 4 bytes make a short message, 4 to 512 a
  // System Exclusive message.
  void OnMessage(const uint8_t* bytes, std::size_t size);

  // UI thread, before any input closes at shutdown: drop everything from
  // now on.
  void BeginShutdown() {
    std::lock_guard<std::mutex> lock(mMutex);
    mShuttingDown = true;
  }

  // Audio thread: the next queued messages.
  bool PopShort(MidiMessage& out) { return mShort.PopInto(out); }
  const SysExRecord* PeekSysEx() const { return mSysEx.Peek(); }
  void DropSysEx() { mSysEx.Drop(); }

 private:
  std::mutex mMutex;
  bool mShuttingDown = false;
  SpscRing<MidiMessage, 33> mShort;
  SpscRing<SysExRecord, 5> mSysEx;
};

}  // namespace tarn::app
