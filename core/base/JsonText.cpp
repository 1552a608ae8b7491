/*
 * Builds JSON object text from members already written as text and kept in a sorted map, so
 * pre-written arrays and objects can be spliced in. Keys that are plain ASCII are written without
 * the library.
 */
#include "core/base/JsonText.h"

namespace tarn {

namespace {

// Printable ASCII without a quote or a backslash: written as it is.
bool IsPlain(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes above 0x7F read as negative and fail c < 0x20; either way every
    // non-ASCII byte goes to the library.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void AppendJsonString(std::string& text, std::string_view value, nlohmann::json::error_handler_t strings) {
  if (IsPlain(value)) {
    text += '"';
    text += value;
    text += '"';
  } else {
    text += nlohmann::json(std::string(value)).dump(-1, ' ', false, strings);
  }
}

void JsonObjectText::Add(std::string_view key, const nlohmann::json& value) {
  AddWritten(key, value.dump(-1, ' ', false, mStrings));
}

void JsonObjectText::AddWritten(std::string_view key, std::string text) {
  mMembers.insert_or_assign(std::string(key), std::move(text));
}

std::string JsonObjectText::Text() const {
  size_t size = 2;
  // Eight bytes per member allow for quotes, colon and comma but not escapes; this is only a
  // reserve hint, and the string grows if it is short.
  for (const auto& [key, value] : mMembers) size += key.size() + value.size() + 8;
  std::string text;
  text.reserve(size);
  text += '{';
  bool first = true;
  for (const auto& [key, value] : mMembers) {
    if (!first) text += ',';
    first = false;
    AppendJsonString(text, key, mStrings);
    text += ':';
    text += value;
  }
  text += '}';
  return text;
}

}  // namespace tarn
