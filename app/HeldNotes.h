#pragma once
// What one MIDI input holds down in the instrument: the notes it started
// and has not ended, each as often as it was struck (the instrument gives
// a key struck again while down a voice of its own, and one note-off ends
// one of them), and the channels whose sustain pedal it holds down.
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
  bool Empty() const { return mSustain == 0 && mStrikes == decltype(mStrikes){}; }
  // Takes the next release out, note-offs before pedal releases; false when
  // nothing is held.
  bool TakeRelease(MidiMessage& release);

 private:
  static constexpr int kChannels = 16;
  static constexpr int kNotes = 128;

  std::array<uint8_t, kChannels * kNotes> mStrikes{};  // at channel * 128 + note; at most 255
  uint16_t mSustain = 0;                               // bit channel
};

}  // namespace tarn::app
