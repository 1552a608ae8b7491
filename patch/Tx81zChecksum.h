#pragma once
// The checksum every TX81Z bulk message carries before its end byte: the
// two's complement of the sum of the covered bytes, kept to 7 bits, so that
// the covered bytes plus the checksum sum to 0 modulo 128.

#include <cstddef>
#include <cstdint>

namespace tarn {

// (0 - sum of the count bytes) & 7F; 0 for a count of 0 or null bytes.
std::uint8_t SysExChecksum(const std::uint8_t* bytes, std::size_t count);

// True when the checksum byte plus the sum of the count bytes is 0 modulo 128.
bool SysExChecksumOk(const std::uint8_t* bytes, std::size_t count, std::uint8_t checksum);

}  // namespace tarn
