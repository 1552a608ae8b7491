/*
 * Fans register writes, key-offs and rendering out over the chips of a ChipArray. A voice mask
 * holds eight bits per chip, chip c in bits 8c to 8c+7, and ChipChannels slices one chip's byte
 * out. MixExtraChips renders chips 1 onward in scratch-sized pieces and adds each one into the
 * output chip 0 already wrote.
 */
#include "core/engine/ChipArray.h"

#include <algorithm>
#include <bit>

namespace tarn {
namespace {

// For example, mask 0x0300 and chip 1 give 0x03, which is channels 0 and 1.
uint8_t ChipChannels(uint32_t voiceMask, int chip) { return static_cast<uint8_t>((voiceMask >> (8 * chip)) & 0xFF); }

}  // namespace

bool MixExtraChips(ChipArray& array, float* left, float* right, int n, bool mixed) {
  bool silent = true;
  for (int c = 1; c < array.chipCount; ++c) {
    OpzChip& chip = array[c];
    if (chip.OweSilence(n)) continue;  // zeros: nothing to add
    for (int done = 0; done < n;) {
      // The pieces are at most kScratchSamples long, because mixLeft and mixRight hold only that
      // many; n = 600 renders 256, 256 and 88.
      const int block = std::min(n - done, ChipArray::kScratchSamples);
      const bool chipSilent = mixed ? chip.RenderMixed(array.mixLeft.data(), array.mixRight.data(), block)
                                    : chip.Render(array.mixLeft.data(), array.mixRight.data(), block);
      // Adding zeros changes nothing (no chip output is a negative zero).
      if (!chipSilent) {
        silent = false;
        for (int i = 0; i < block; ++i) {
          left[done + i] += array.mixLeft[static_cast<std::size_t>(i)];
          right[done + i] += array.mixRight[static_cast<std::size_t>(i)];
        }
      }
      done += block;
    }
  }
  return silent;
}

void WriteAllChips(ChipArray& array, uint8_t reg, uint8_t value) {
  // Only the first chipCount chips are written; any chip past them keeps its old register values.
  for (int c = 0; c < array.chipCount; ++c) array[c].WriteRegister(reg, value);
}

void WriteChipsByVoiceMask(ChipArray& array, uint32_t voiceMask, int op, uint8_t base, uint8_t value) {
  for (int c = 0; c < array.chipCount; ++c) {
    const uint8_t channels = ChipChannels(voiceMask, c);
    if (channels != 0) array[c].WriteOperatorRegister(channels, op, base, value);
  }
}

void WriteChipsByChannelMask(ChipArray& array, uint32_t voiceMask, uint8_t base, uint8_t value) {
  for (int c = 0; c < array.chipCount; ++c) {
    const uint8_t channels = ChipChannels(voiceMask, c);
    if (channels != 0) array[c].WriteChannelRegister(channels, base, value);
  }
}

void KeyOffChipsByVoiceMask(ChipArray& array, uint32_t voiceMask) {
  // Clearing the lowest set bit on each pass visits each selected slot once; slot 13 keys off
  // channel 5 of chip 1. chipCount is not consulted here.
  for (uint32_t left = voiceMask; left != 0; left &= left - 1) {
    const int slot = std::countr_zero(left);
    array[ChipOf(slot)].KeyOff(ChannelOf(slot));
  }
}

uint32_t ActiveVoiceMask(const ChipArray& array) {
  // chipCount is clamped to 1..4. Four chips fill all 32 bits and are handled apart, since
  // shifting a 32-bit value by 32 is undefined; two chips give (1 << 16) - 1 = 0xFFFF.
  const int count = std::clamp(array.chipCount, 1, ChipArray::kMaxChips);
  return count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1u;
}

}  // namespace tarn
