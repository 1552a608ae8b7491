/*
 * Converts text between UTF-8 strings and the host's fixed-size, zero-terminated UTF-16 fields.
 * Input is decoded one character at a time, and malformed sequences become U+FFFD instead of
 * failing. Fields are zero-filled first, so whatever is written stays terminated.
 */
#include "vst3/Vst3Strings.h"

#include <algorithm>
#include <cstring>

namespace tarn::vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[i], advancing i.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
  } else {
    // A stray continuation byte (0x80 to 0xBF) or a byte of 0xF8 or more is one replacement, and
    // it consumes only that byte.
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A missing continuation byte is not consumed, so the next call reads it as a new lead:
    // "\xC3A" gives U+FFFD, then 'A'.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // Surrogate values and values above 0x10FFFF cannot be written as UTF-16, so they are replaced.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  return code;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void CopyToField(std::string_view text, char* field, std::size_t capacity) {
  if (capacity == 0) return;
  std::memset(field, 0, capacity);
  // Text is cut by bytes, and the last byte of the field stays zero.
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

void CopyToField16(std::string_view text, Steinberg::char16* field, std::size_t capacity) {
  if (capacity == 0) return;
  std::fill(field, field + capacity, Steinberg::char16{0});
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = DecodeUtf8(text, i);
    // Example: U+1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
    if (code >= 0x10000) {
      // One unit is kept for the terminator, and a pair that does not fit is dropped whole.
      if (out + 2 >= capacity) break;
      field[out++] = static_cast<Steinberg::char16>(0xD800 + ((code - 0x10000) >> 10));
      field[out++] = static_cast<Steinberg::char16>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      if (out + 1 >= capacity) break;
      field[out++] = static_cast<Steinberg::char16>(code);
    }
  }
}

std::string FromUtf16(const Steinberg::char16* text, std::size_t capacity) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
    char32_t code = text[i];
    // A high surrogate pairs only with a following low surrogate inside capacity; any unpaired
    // surrogate becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(code, out);
  }
  return out;
}

}  // namespace tarn::vst3
