/*
 * Encodes and decodes base64 with the 64-character alphabet below. The encoder turns each 3 bytes
 * into 4 characters and pads the tail. The decoder uses a 256-entry table built at compile time,
 * in which -1 marks any character outside the alphabet.
 */
#include "editor/bridge/Base64.h"

#include <array>

namespace tarn::editor {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(const uint8_t* data, std::size_t size) {
  std::string text;
  // (size + 2) / 3 * 4 is the exact output length. For example, 5 bytes reserve 8 characters.
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += kAlphabet[(v >> 6) & 63];
    text += kAlphabet[v & 63];
  }
  // Here rest is 0, 1 or 2. With 1 byte left the group ends in "==". With 2 bytes left it ends in
  // a single "=".
  const std::size_t rest = size - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

bool Base64Decode(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    // Padding is accepted only in the final group, so an "=" in an earlier group fails.
    const bool last = i + 4 == text.size();
    int padding = 0;
    uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int digit = 0;
      if (c == '=') {
        // Only the last one or two characters of the text may be padding.
        if (!last || k < 2) {
          bytes.clear();
          return false;
        }
        ++padding;
      } else {
        digit = kDecode[static_cast<unsigned char>(c)];
        // A real digit after an "=" in the same group fails too. For example, "A=A=" is refused.
        if (digit < 0 || padding > 0) {
          bytes.clear();
          return false;
        }
      }
      // An "=" shifts in a zero digit. A group with two "=" therefore holds 12 data bits, and only
      // its top byte is emitted.
      v = (v << 6) | static_cast<uint32_t>(digit);
    }
    bytes.push_back(static_cast<uint8_t>(v >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(v >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace tarn::editor
