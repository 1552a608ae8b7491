/*
 * Keeps the document as its list of lines, left as they were, and finds sections and keys by
 * scanning those lines on each call. Parse splits the text into lines. FindSection locates a
 * header, and FindKey looks for a key in the lines that follow it, up to the next header. Get and
 * Set are built on these two. Values pass through EncodeValue when written and DecodeValue when
 * read; together they keep the blanks at a value's ends.
 */
#include "app/IniFile.h"

#include <cstdint>

namespace tarn::app {

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold; other bytes, such as those of UTF-8 names, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The section name of a header line, or nothing for another line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  line = Trim(line);
  // "[]" gives an empty name; a lone "[" or a line without ']' is not a header; text after ']' is
  // ignored.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

std::string EncodeValue(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // A value with blanks at its ends gets quotes around it, and DecodeValue's Trim stops at those
  // quotes, so the blanks survive. A value already between quotes gets a second pair, so reading
  // strips only the outer pair and gives back the value as it was.
  const bool blankEnds = !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (!blankEnds && !quoted) return text;
  std::string enclosed;
  enclosed.reserve(text.size() + 2);
  enclosed.push_back('"');
  enclosed.append(text);
  enclosed.push_back('"');
  return enclosed;
}

std::string DecodeValue(std::string_view raw) {
  raw = Trim(raw);
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  return std::string(raw);
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  // A leading byte-order mark is dropped so that it does not become part of the first line's text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.mLines.emplace_back(line);
    // Text that ends in a line break adds no empty last line, so Parse then Text gives the same
    // text back; text without a final line break gains one.
    if (end == npos) break;
    text.remove_prefix(end + 1);
  }
  return file;
}

std::size_t IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < mLines.size(); ++i) {
    const auto name = HeaderName(mLines[i]);
    // The first matching header wins; a later section of the same name is never searched.
    if (name && SameName(*name, section)) return i;
  }
  return npos;
}

std::size_t IniFile::FindKey(std::size_t header, std::string_view key) const {
  // The scan stops at the next header, so a key is looked for only in its own section's lines;
  // comment lines that contain '=' are skipped.
  for (std::size_t i = header + 1; i < mLines.size() && !HeaderName(mLines[i]); ++i) {
    if (IsComment(mLines[i])) continue;
    const std::size_t equals = mLines[i].find('=');
    if (equals == npos) continue;
    if (SameName(Trim(std::string_view(mLines[i]).substr(0, equals)), key)) return i;
  }
  return npos;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const std::size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  const std::size_t line = FindKey(header, key);
  if (line == npos) return std::nullopt;
  // The value is everything after the first '=': in "a=b=c", key a has the value "b=c".
  return DecodeValue(std::string_view(mLines[line]).substr(mLines[line].find('=') + 1));
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string line(key);
  line.push_back('=');
  line.append(EncodeValue(value));
  const std::size_t header = FindSection(section);
  if (header == npos) {
    std::string headerLine(1, '[');
    // The section name is written as given, and the new section goes at the end of the document.
    headerLine.append(section);
    headerLine.push_back(']');
    mLines.push_back(std::move(headerLine));
    mLines.push_back(std::move(line));
    return;
  }
  const std::size_t existing = FindKey(header, key);
  if (existing != npos) {
    // The line is replaced whole, so the key's former spelling, its case and the spacing around it
    // give way to the new line.
    mLines[existing] = std::move(line);
    return;
  }
  // After the section's last key, before any blank lines that end it.
  std::size_t at = header + 1;
  for (std::size_t i = header + 1; i < mLines.size() && !HeaderName(mLines[i]); ++i) {
    // Example: a header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4 leave at
    // equal to 3, so the new key goes in before the blank line.
    if (!Trim(mLines[i]).empty()) at = i + 1;
  }
  mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string IniFile::Text() const {
  std::string text;
  for (const std::string& line : mLines) {
    text += line;
    text += '\n';
  }
  return text;
}

int ParseIniInt(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  // The negation is done in unsigned arithmetic: "-5" gives 4294967291, and the cast below turns
  // that into -5. Likewise "4294967301" wraps to 5.
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

}  // namespace tarn::app
