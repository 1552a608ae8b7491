#pragma once
// MIDI that the UI side hands to the audio thread: short messages that
// enter the plug-in's MIDI intake as the editor's do, and System Exclusive
// messages for the plug-in's MIDI output. One producer thread (the UI
// thread) and one consumer (the audio thread); both queues have fixed room
// and never allocate, lock or wait, so the audio thread may empty them.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/MidiMessage.h"

namespace tarn {

// Short messages; one that finds the queue full is refused.
class UiMidiQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  bool Push(const MidiMessage& message);
  // Audio thread: the next message, false when none.
  bool Pop(MidiMessage& message);

 private:
  std::array<MidiMessage, kCapacity> mMessages{};
  std::atomic<std::size_t> mWrite{0};
  std::atomic<std::size_t> mRead{0};
};

// System Exclusive messages kept whole, one after another in a ring of
// bytes: each as a 4-byte length and its bytes, never split across the
// ring's end (a length of -1 sends the reader back to the start). A message
// that does not fit in the free room is refused.
class SysExOutQueue {
 public:
  static constexpr std::size_t kCapacity = 65536;

  SysExOutQueue();
  bool Push(const uint8_t* bytes, int size);
  // Audio thread: the next message, valid until Drop; null when none.
  const uint8_t* Peek(int& size) const;
  void Drop();

 private:
  static constexpr std::size_t kHeader = sizeof(int32_t);
  std::unique_ptr<uint8_t[]> mRing;
  std::atomic<std::size_t> mWrite{0};  // byte positions, 0..kCapacity-1
  std::atomic<std::size_t> mRead{0};
};

}  // namespace tarn
