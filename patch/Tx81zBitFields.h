#pragma once
// The bits of the TX81Z's data bytes: MIDI data keeps bit 7 clear, and the
// memory formats (VMEM, PMEM) pack several values into one byte as bit fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarn {

// True when no byte has bit 7 set (true for none at all).
inline bool AllSevenBit(const std::uint8_t* bytes, std::size_t size) {
  return std::none_of(bytes, bytes + size, [](std::uint8_t b) { return (b & 0x80) != 0; });
}

// The `width` bits of the byte that start at bit `shift`.
inline std::uint8_t ReadBits(std::uint8_t byte, int shift, int width) {
  return static_cast<std::uint8_t>((byte >> shift) & ((1 << width) - 1));
}

// The value cut to `width` bits and moved up to bit `shift`, to be or-ed
// with the other fields of its byte.
inline std::uint8_t PlaceBits(std::uint8_t value, int shift, int width) {
  return static_cast<std::uint8_t>((value & ((1 << width) - 1)) << shift);
}

}  // namespace tarn
