#pragma once
// JSON files and tolerant accessors. Readers never throw: a missing or
// malformed file becomes a message, a mistyped member becomes a default.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn {

// How deep arrays and objects may nest in JSON from outside (the page's
// messages, files, a host's state). The JSON library recurses once per
// level in places, so a text of a few hundred kilobytes nested 100,000
// deep overflows the stack; the program's own documents nest at most 6
// deep.
inline constexpr int kMaxJsonDepth = 256;

// Parses JSON text from outside without exceptions: discarded (see
// is_discarded()) when it is no JSON or nests deeper than kMaxJsonDepth.
nlohmann::json ParseJsonText(std::string_view text);

// How large a JSON file the program reads. The largest it writes (a
// Performance with eight voices) is about 13 KB; past this size a file is
// someone else's or damaged, and parsing it whole would stall the program
// for seconds and take many times its size in memory (a 67 MB file: 74 s,
// 1.4 GB).
inline constexpr std::size_t kMaxJsonFileBytes = 1u << 20;

// Parses a whole file as strict JSON (no comments). False: error is
// "Failed to parse JSON: " followed by the path, or ReadFileBytes's message
// (a file of more than maxBytes is refused unread).
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& value, std::string& error,
                  std::size_t maxBytes = kMaxJsonFileBytes);

// Writes the value indented by two spaces with sorted keys and a final
// newline, through a temporary file renamed into place.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value, std::string& error);

// The member under key when it is an object, else an empty object.
nlohmann::json GetJsonObject(const nlohmann::json& value, const std::string& key);

// The member under key when it is a string, else the default.
std::string GetJsonString(const nlohmann::json& value, const std::string& key, const std::string& fallback);

// The member under key, or null when value is no object or has no such member.
const nlohmann::json* FindJsonMember(const nlohmann::json& value, std::string_view key);

// The member under key when it is any JSON number, else null.
const nlohmann::json* FindJsonNumber(const nlohmann::json& value, std::string_view key);

// A JSON integer (signed or unsigned, never one written with a fraction or an
// exponent) within min..max. False leaves out untouched or holding the
// rejected value.
bool JsonIntegerInRange(const nlohmann::json& value, int64_t min, int64_t max, int64_t& out);

}  // namespace tarn
