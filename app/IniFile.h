#pragma once
// An INI document as the standalone's settings file uses it: "[section]"
// headers, "key=value" lines, everything else kept as it stands. Section
// and key names match without regard to ASCII case; blanks around names and
// values are not part of them; the first of two equal keys counts. Setting a
// key changes its line in place (or appends it to its section, or a new
// section at the end), so lines this program does not know survive a save.
//
// A value that must keep blanks at its ends, or that starts and ends with a
// double quote, is written between double quotes; reading takes one pair of
// enclosing quotes off. Line breaks inside a value become blanks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::app {

class IniFile {
 public:
  IniFile() = default;
  // Reads a document's text (UTF-8; a byte-order mark and CR LF line ends
  // are accepted).
  static IniFile Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The document's text, LF line ends.
  std::string Text() const;

 private:
  // Index of the section's header line, or npos.
  std::size_t FindSection(std::string_view section) const;
  // Index of the key's line within the section starting at header, or npos.
  std::size_t FindKey(std::size_t header, std::string_view key) const;

  std::vector<std::string> mLines;
};

// Integer reading of a settings value: optional blanks, an optional sign,
// then decimal digits up to the first other character; no digits gives 0.
// Values beyond 32 bits wrap as an unsigned 32-bit number would.
int ParseIniInt(std::string_view text);

}  // namespace tarn::app
