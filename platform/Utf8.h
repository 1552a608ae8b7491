#pragma once
// Checking text that must be UTF-8 before it goes where invalid bytes would
// be changed or refused, and carrying file names, which are bytes, as UTF-8.

#include <string>
#include <string_view>

namespace tarn::platform {

// The length of the well-formed UTF-8 character at text[at] (no stray
// continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF), with its code point; 0 when there is none.
inline std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, unsigned& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  unsigned minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, minimum = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, minimum = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, minimum = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + extra >= text.size()) return 0;  // cut short
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return extra + 1;
}

inline bool IsValidUtf8(std::string_view text) {
  unsigned code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8CharacterAt(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// bytes with every well-formed character kept (but those of U+EF80..U+EFFF
// when escapeOwnRange) and every other byte given to replace(byte, text).
template <typename Replace>
std::string CopyUtf8(std::string_view bytes, bool escapeOwnRange, Replace replace) {
  std::string text;
  text.reserve(bytes.size());
  unsigned code = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8CharacterAt(bytes, i, code);
    if (length > 0 && !(escapeOwnRange && code >= 0xEF80 && code <= 0xEFFF)) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      replace(static_cast<unsigned char>(bytes[i++]), text);
    }
  }
  return text;
}

// A file name (bytes) as UTF-8 text that names it exactly. Names from other
// systems may hold bytes that are no UTF-8 (a Latin-1 "Bässe"); each such
// byte b becomes the private-use character U+EF00 + b (U+EF80..U+EFFF), and
// a character of that range in the name is written the same way, byte by
// byte, so that BytesFromUtf8Name gives back the very bytes.
inline std::string Utf8NameFromBytes(std::string_view bytes) {
  return CopyUtf8(bytes, true, [](unsigned char byte, std::string& text) {  // 0x80..0xFF here
    text += static_cast<char>(0xEE);
    text += static_cast<char>(0xBC | (byte >> 6));
    text += static_cast<char>(0x80 | (byte & 0x3F));
  });
}

// The bytes a Utf8NameFromBytes text stands for; other text is its own bytes.
inline std::string BytesFromUtf8Name(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0xEE && i + 2 < text.size()) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      const auto third = static_cast<unsigned char>(text[i + 2]);
      if ((second == 0xBE || second == 0xBF) && (third & 0xC0) == 0x80) {
        bytes += static_cast<char>(((second & 0x03) << 6) | (third & 0x3F));
        i += 2;
        continue;
      }
    }
    bytes += static_cast<char>(lead);
  }
  return bytes;
}

// Text to show a person: bytes that are no UTF-8 as U+FFFD.
inline std::string ShownUtf8(std::string_view bytes) {
  return CopyUtf8(bytes, false, [](unsigned char, std::string& text) { text += "\xEF\xBF\xBD"; });
}

}  // namespace tarn::platform
