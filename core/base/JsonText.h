#pragma once
// JSON text written as the JSON library's dump() with no indent writes it,
// for documents with long runs of integers: those are written straight into
// the text instead of as a JSON value each, which the library would build,
// walk and free again. An object's members come out in key order, as the
// library keeps them.

#include <charconv>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace tarn {

class JsonObjectText {
 public:
  // How strings that are no UTF-8 are written, as for dump().
  explicit JsonObjectText(nlohmann::json::error_handler_t strings = nlohmann::json::error_handler_t::strict)
      : mStrings(strings) {}

  // A member the library writes; a later member of the same key replaces it.
  void Add(std::string_view key, const nlohmann::json& value);
  // A member whose value is written already (JsonObjectText or
  // JsonIntegerArrayText).
  void AddWritten(std::string_view key, std::string text);

  std::string Text() const;

 private:
  nlohmann::json::error_handler_t mStrings;
  std::map<std::string, std::string, std::less<>> mMembers;
};

// Appends a string as dump() writes it: quoted, escaped, strings that are no
// UTF-8 handled as the error handler says.
void AppendJsonString(std::string& text, std::string_view value, nlohmann::json::error_handler_t strings);

// "[1,2,3]": integers as dump() writes them.
template <typename Integers>
std::string JsonIntegerArrayText(const Integers& values) {
  using Integer = std::remove_cvref_t<decltype(*std::begin(values))>;
  constexpr size_t kMaxWidth = std::numeric_limits<Integer>::digits10 + 3;  // sign, digits, comma
  std::string text(2 + std::size(values) * kMaxWidth, '\0');
  char* out = text.data();
  char* const end = out + text.size();
  *out++ = '[';
  for (const Integer value : values) {
    if (out[-1] != '[') *out++ = ',';
    out = std::to_chars(out, end, value).ptr;
  }
  *out++ = ']';
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

}  // namespace tarn
