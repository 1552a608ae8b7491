/*
 * Tracks two slot masks: recent (keyed on less than 54 samples ago) and held (a key-off waiting),
 * plus a sample count for each recent slot. HoldsBack holds a key-off only while its slot is still
 * recent. Advance adds the rendered samples to every recent slot; a slot reaching 54 leaves
 * recent, and if it was held, it is returned as due.
 */
#include "core/engine/MinimumKeyOn.h"

#include <algorithm>
#include <bit>

namespace tarn {

void MinimumKeyOn::KeyedOn(int slot) {
  recent_ |= Bit(slot);
  held_ &= ~Bit(slot);
  keyedOnFor_[Index(slot)] = 0;
}

void MinimumKeyOn::KeyedOff(int slot) {
  recent_ &= ~Bit(slot);
  held_ &= ~Bit(slot);
}

bool MinimumKeyOn::HoldsBack(int slot) {
  if ((recent_ & Bit(slot)) == 0) return false;
  held_ |= Bit(slot);
  return true;
}

int MinimumKeyOn::SamplesToDue() const {
  int due = kNothingDue;
  // held &= held - 1 clears the lowest set bit, so the loop visits each held slot once. Held slots
  // are always recent, so their counts are current.
  for (uint32_t held = held_; held != 0; held &= held - 1) {
    due = std::min(due, kSamples - keyedOnFor_[static_cast<std::size_t>(std::countr_zero(held))]);
  }
  return due;
}

uint32_t MinimumKeyOn::Advance(int n) {
  uint32_t due = 0;
  for (uint32_t recent = recent_; recent != 0; recent &= recent - 1) {
    const int slot = std::countr_zero(recent);
    int32_t& keyedOnFor = keyedOnFor_[static_cast<std::size_t>(slot)];
    keyedOnFor += n;
    if (keyedOnFor < kSamples) continue;
    recent_ &= ~(1u << slot);
    due |= held_ & (1u << slot);
  }
  held_ &= ~due;
  return due;
}

}  // namespace tarn
