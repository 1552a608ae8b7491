#pragma once
// The chips of one tone generator: four OPZ chips of which the first
// chipCount (1..4, from the polyphony) play, and the scratch buffers through
// which the second to fourth chip are mixed in without allocating.

#include <array>
#include <cstdint>

#include "core/fm/OpzChip.h"

namespace tarn {

struct ChipArray {
  static constexpr int kMaxChips = 4;
  static constexpr int kScratchSamples = 256;

  std::array<OpzChip, kMaxChips> chips;
  int chipCount = 1;
  std::array<float, kScratchSamples> mixLeft{};
  std::array<float, kScratchSamples> mixRight{};

  OpzChip& operator[](int chip) { return chips[static_cast<std::size_t>(chip)]; }
  const OpzChip& operator[](int chip) const { return chips[static_cast<std::size_t>(chip)]; }
};

// Voice slot n of a tone generator is channel n mod 8 of chip n / 8.
inline int ChipOf(int slot) { return slot / 8; }
inline int ChannelOf(int slot) { return slot % 8; }

// Adds chips 1..chipCount-1 into left and right (n samples); the caller has
// rendered chip 0 into them first. mixed selects per-channel-gain rendering.
// Returns true when the added chips were all silent (left and right are
// then as they were).
bool MixExtraChips(ChipArray& array, float* left, float* right, int n, bool mixed);

// Writes one register on every active chip.
void WriteAllChips(ChipArray& array, uint8_t reg, uint8_t value);

// Voice masks: bit 8c + n selects channel n of chip c. Bits of inactive chips
// are ignored.
void WriteChipsByVoiceMask(ChipArray& array, uint32_t voiceMask, int op, uint8_t base, uint8_t value);
void WriteChipsByChannelMask(ChipArray& array, uint32_t voiceMask, uint8_t base, uint8_t value);
// Keys off each channel the voice mask selects, on any chip.
void KeyOffChipsByVoiceMask(ChipArray& array, uint32_t voiceMask);

// The mask of every channel of the active chips.
uint32_t ActiveVoiceMask(const ChipArray& array);

}  // namespace tarn
