#pragma once
// Names as the TX81Z holds them: ten characters of printable ASCII.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// The name stored in length bytes: each byte 32..126 kept, every other byte a
// blank, trailing blanks removed. Null bytes give an empty text.
std::string PrintableName(const std::uint8_t* bytes, std::size_t length);

// A name of at most 10 characters for the unit: only the characters 32..126
// are kept, leading and trailing blanks go, then while the text is longer
// than 10 characters its first blank is removed, and what is still too long
// is cut to its first 10 characters.
std::string PrintableAscii(std::string_view text);

}  // namespace tarn
