#pragma once
// The standalone's MIDI intake: what the open MIDI inputs receive, on their
// driver threads, waiting for the audio callback, which hands it to the
// plug-in at offset 0 of the next 64-frame block. Two rings: 32 short
// messages and 4 System Exclusive messages of up to 512 bytes; a full ring
// refuses what comes next. Every input thread goes through one mutex, so the
// rings see one producer at a time; the audio thread never takes it. Under
// the same mutex each input's held notes and sustain are kept, and released
// through the queue when the input goes: those releases are never refused,
// but wait (ahead of any later message) until the queue has room.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "app/HeldNotes.h"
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
  // System Exclusive message. held, when given, is the input's record of
  // what it holds down, kept up to date with what entered the queue.
  void OnMessage(const uint8_t* bytes, std::size_t size, HeldNotes* held = nullptr);

  // UI thread: what the input held down is released, queued after
  // everything that came before and ahead of anything that comes later;
  // held is empty afterwards (it tracks what its callback passes on from
  // then on, when the input stays open).
  void Release(HeldNotes& held);
  // UI thread: whether the input holds anything down.
  bool Holds(const HeldNotes& held) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return !held.Empty();
  }
  // UI thread, at idle: releases that found the queue full go in now, as
  // far as there is room.
  void FlushReleases();

  // UI thread, before any input closes at shutdown: drop everything from
  // now on.
  void BeginShutdown() {
    std::lock_guard<std::mutex> lock(mMutex);
    mShuttingDown = true;
    mPending.Clear();
    mHasPendingFront = false;
  }

  // Audio thread: the next queued messages.
  bool PopShort(MidiMessage& out) { return mShort.PopInto(out); }
  const SysExRecord* PeekSysEx() const { return mSysEx.Peek(); }
  void DropSysEx() { mSysEx.Drop(); }

 private:
  // Under the mutex: the releases waiting for room go in first; true when
  // none waits any more.
  bool PushPending();

  mutable std::mutex mMutex;
  bool mShuttingDown = false;
  HeldNotes mPending;         // releases that found the short ring full,
  MidiMessage mPendingFront;  // the first of them when it was taken out
  bool mHasPendingFront = false;
  SpscRing<MidiMessage, 33> mShort;
  SpscRing<SysExRecord, 5> mSysEx;
};

}  // namespace tarn::app
