#pragma once
// What one MIDI input holds down in the instrument: the notes it started
// and has not ended, and the channels whose sustain pedal it holds down.
// When the input goes away (unplugged, its server gone, deselected) these
// are released as its own note-offs and pedal releases would have released
// them. Plain data: the MIDI intake keeps it under its lock, never on the
// audio thread.

#include <array>
#include <cstdint>

#include "framework/MidiMessage.h"

namespace tarn::app {

class HeldNotes {
 public:
  // A message of this input's that went on to the instrument.
  void Track(const MidiMessage& message);
  // Takes on everything other holds.
  void Add(const HeldNotes& other);
  void Clear() { *this = HeldNotes(); }
  bool Empty() const { return mSustain == 0 && mNotes == decltype(mNotes){}; }
  // Takes the next release out, note-offs before pedal releases; false when
  // nothing is held.
  bool TakeRelease(MidiMessage& release);

 private:
  static constexpr int kChannels = 16;
  static constexpr int kNotes = 128;
  static constexpr int kWords = kChannels * kNotes / 64;

  std::array<uint64_t, kWords> mNotes{};  // bit channel * 128 + note
  uint16_t mSustain = 0;                  // bit channel
};

}  // namespace tarn::app
