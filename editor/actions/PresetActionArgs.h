#pragma once
// Reading the members of a preset-action request, and the result document
// every action answers with. An integer member counts only when it is a
// JSON number of integer type: 3.0, "3" or true count as absent.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn {

// {"operation", "status"} with "message" only when message is not empty.
nlohmann::json MakePresetActionStatus(std::string_view operation, std::string_view status, std::string_view message);
// Adds text to the result's "message" (after what it says, if anything),
// whatever its status; nothing when text is empty.
void AppendResultMessage(nlohmann::json& result, std::string_view text);

// The member is present, of integer type and within 0..limit.
bool JsonIntFieldInRange(const nlohmann::json& request, std::string_view key, int64_t limit);
// The member as a 32-bit integer when present and of integer type in that
// range, else fallback.
int JsonIntField(const nlohmann::json& request, std::string_view key, int fallback);
// The member when present and boolean, else fallback.
bool JsonBoolField(const nlohmann::json& request, std::string_view key, bool fallback);

}  // namespace tarn
