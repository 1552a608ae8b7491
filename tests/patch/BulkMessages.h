#pragma once

// Builds TX81Z bulk messages around test data for the patch tests. Heads,
// counts and header tags are given by each test, typed by hand; only the
// checksum is summed here.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarn::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The checksum that makes the covered bytes and itself sum to 0 modulo 128.
inline std::uint8_t BulkChecksum(const Bytes& covered) {
  unsigned sum = 0;
  for (const std::uint8_t byte : covered) sum += byte;
  return static_cast<std::uint8_t>((0u - sum) & 0x7F);
}

// F0 43 <byte2> <format> <countHigh> <countLow>, the data, the checksum of
// the data, F7.
inline Bytes FixedHeadBulk(std::uint8_t byte2, std::uint8_t format, std::uint8_t countHigh, std::uint8_t countLow,
                           const Bytes& data) {
  return Concat({{0xF0, 0x43, byte2, format, countHigh, countLow}, data, {BulkChecksum(data), 0xF7}});
}

// F0 43 <byte2> 7E <countHigh> <countLow>, the 10-character header tag, the
// data, the checksum over tag and data, F7.
inline Bytes UniversalBulk(std::uint8_t byte2, const std::string& tag, std::uint8_t countHigh, std::uint8_t countLow,
                           const Bytes& data) {
  const Bytes covered = Concat({Bytes(tag.begin(), tag.end()), data});
  return Concat({{0xF0, 0x43, byte2, 0x7E, countHigh, countLow}, covered, {BulkChecksum(covered), 0xF7}});
}

// The message with its checksum (the byte before F7) one off, still 7-bit.
inline Bytes WithBadChecksum(Bytes message) {
  message[message.size() - 2] = static_cast<std::uint8_t>((message[message.size() - 2] + 1) & 0x7F);
  return message;
}

}  // namespace tarn::test
