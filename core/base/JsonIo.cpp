/*
 * Reads JSON files through ReadFileBytes and writes them through WriteFileAtomically. Texts nested
 * past kMaxJsonDepth are refused before the library parses them. The accessors return a default or
 * null instead of throwing when a member is missing or mistyped.
 */
#include "core/base/JsonIo.h"

#include <vector>

#include "core/base/FileIo.h"

namespace tarn {

namespace {

// Whether arrays and objects nest deeper than limit, counted outside strings.
bool NestsDeeperThan(std::string_view text, int limit) {
  // Only brackets are counted, not checked for balance, so a stray closing bracket lowers depth
  // below zero and the parser is left to reject such text.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skipping the next character keeps an escaped quote from ending the string; a backslash
        // as the last byte only steps i past the end, and the loop stops.
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 256, the 257th opening bracket still open returns true at once, without
      // scanning the rest of the text.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

nlohmann::json ParseJsonText(std::string_view text) {
  // The same discarded value that parse returns on bad text with exceptions off, so callers test
  // only is_discarded().
  if (NestsDeeperThan(text, kMaxJsonDepth)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& value, std::string& error, std::size_t maxBytes) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error, maxBytes)) return false;
  nlohmann::json parsed = ParseJsonText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (parsed.is_discarded()) {
    error = "Failed to parse JSON: " + PathToUtf8(path);
    return false;
  }
  value = std::move(parsed);
  return true;
}

bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value, std::string& error) {
  // nlohmann's objects are ordered maps, so the keys come out sorted.
  std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  return WriteFileAtomically(path, text, error);
}

nlohmann::json GetJsonObject(const nlohmann::json& value, const std::string& key) {
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end() && it->is_object()) return *it;
  }
  return nlohmann::json::object();
}

std::string GetJsonString(const nlohmann::json& value, const std::string& key, const std::string& fallback) {
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

const nlohmann::json* FindJsonMember(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const nlohmann::json* FindJsonNumber(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* member = FindJsonMember(value, key);
  return member != nullptr && member->is_number() ? member : nullptr;
}

bool JsonIntegerInRange(const nlohmann::json& value, int64_t min, int64_t max, int64_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    // An unsigned value above max is refused before the cast, which would turn values past
    // INT64_MAX into negatives.
    if (number > static_cast<uint64_t>(max)) return false;
    out = static_cast<int64_t>(number);
  } else if (value.is_number_integer()) {
    out = value.get<int64_t>();
  } else {
    return false;
  }
  return out >= min && out <= max;
}

}  // namespace tarn
