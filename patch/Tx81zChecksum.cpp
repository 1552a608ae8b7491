#include "patch/Tx81zChecksum.h"

namespace tarn {
namespace {

// Only the low 7 bits of the sum matter, so an unsigned wrap is harmless.
unsigned SumBytes(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  if (bytes == nullptr) return sum;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

std::uint8_t SysExChecksum(const std::uint8_t* bytes, std::size_t count) {
  return static_cast<std::uint8_t>((0u - SumBytes(bytes, count)) & 0x7Fu);
}

bool SysExChecksumOk(const std::uint8_t* bytes, std::size_t count, std::uint8_t checksum) {
  return ((SumBytes(bytes, count) + checksum) & 0x7Fu) == 0;
}

}  // namespace tarn
