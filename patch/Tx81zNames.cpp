/*
 * Turns raw name bytes or free text into the unit's printable-ASCII form. Bytes outside 32..126
 * become blanks or are dropped, edge blanks are trimmed, and text for the unit is squeezed to 10
 * characters.
 */
#include "patch/Tx81zNames.h"

namespace tarn {
namespace {

constexpr std::size_t kUnitNameLength = 10;

bool Printable(unsigned char c) { return c >= 32 && c <= 126; }

}  // namespace

std::string PrintableName(const std::uint8_t* bytes, std::size_t length) {
  std::string name;
  if (bytes == nullptr) return name;
  name.reserve(length);
  for (std::size_t i = 0; i < length; ++i) name.push_back(Printable(bytes[i]) ? static_cast<char>(bytes[i]) : ' ');
  // When every character is a blank, find_last_not_of gives npos, npos + 1 wraps to 0, and the
  // whole string is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string PrintableAscii(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (Printable(static_cast<unsigned char>(c))) name.push_back(c);
  }
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  // Blanks are the cheapest characters to lose before the cut takes letters.
  while (name.size() > kUnitNameLength) {
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos) break;
    name.erase(blank, 1);
  }
  // For example, "AB CD EFGHIJK" (13 characters) loses both blanks to give "ABCDEFGHIJK" (11),
  // then is cut to "ABCDEFGHIJ".
  if (name.size() > kUnitNameLength) name.resize(kUnitNameLength);
  return name;
}

}  // namespace tarn
