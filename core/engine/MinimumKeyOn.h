#pragma once
// Holds back the key-off of a voice slot keyed on less than kSamples chip
// samples ago, until it has been keyed on that long. The chip takes a key-on
// at its next sample but a key-off at once, so a note whose note-off comes
// with its note-on (a drum pad's hit, a sequencer's zero-length note) would
// otherwise never sound. The TX81Z never gets the two closer than the three
// bytes of a note-off on its MIDI cable: 0.96 ms, 54 chip samples.
// Fixed-size state only: safe on the audio thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarn {

class MinimumKeyOn {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kSamples = 54;
  static constexpr int kNothingDue = std::numeric_limits<int>::max();

  // The slot was keyed on: its time starts again, and a key-off held back
  // for its earlier note is forgotten (the caller gives it first).
  void KeyedOn(int slot);
  // The slot was keyed off: nothing is held back for it any more.
  void KeyedOff(int slot);
  // A key-off for the slot: true when it must wait; Advance gives it out.
  bool HoldsBack(int slot);
  bool Holding(int slot) const { return (held_ & Bit(slot)) != 0; }

  // Chip samples until the first held-back key-off is due; kNothingDue when
  // none waits.
  int SamplesToDue() const;
  // n samples were rendered: the slots whose held-back key-off is now due
  // (bit n = slot n); they are forgotten.
  uint32_t Advance(int n);
  // Nothing keyed on, nothing held back (the chips were reset).
  void Clear() {
    recent_ = 0;
    held_ = 0;
  }

 private:
  static std::size_t Index(int slot) { return static_cast<std::size_t>(slot) & (kSlots - 1); }
  static uint32_t Bit(int slot) { return 1u << Index(slot); }

  uint32_t recent_ = 0;  // keyed on less than kSamples ago
  uint32_t held_ = 0;    // recent slots whose key-off waits
  std::array<int32_t, kSlots> keyedOnFor_{};  // samples since the key-on, recent slots
};

}  // namespace tarn
