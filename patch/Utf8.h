#pragma once
// Cutting UTF-8 text to a fixed number of bytes without splitting a
// character, so that a stored name never ends in half a character (which a
// strict JSON writer would refuse).

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarn {

// The longest prefix of text that fits in maxBytes and ends at a character
// boundary: the cut moves back over continuation bytes (10xxxxxx) so that a
// character that does not fit whole is left out whole.
inline std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Zero-fills a fixed char field of fieldSize bytes and copies in at most
// fieldSize - 1 bytes of text cut at a character boundary, so the field stays
// zero-terminated. Returns the number of bytes copied.
inline size_t CopyUtf8ToField(std::string_view text, char* field, size_t fieldSize) {
  if (fieldSize == 0) return 0;
  std::memset(field, 0, fieldSize);
  const std::string_view kept = Utf8Prefix(text, fieldSize - 1);
  std::memcpy(field, kept.data(), kept.size());
  return kept.size();
}

}  // namespace tarn
