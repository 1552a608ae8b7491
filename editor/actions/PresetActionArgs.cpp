/*
 * Builds the status object that every action answers with, and reads typed members from a request
 * so that a missing member or one of the wrong kind yields the fallback, or false, rather than an
 * error.
 */
#include "editor/actions/PresetActionArgs.h"

#include <limits>

#include "core/base/JsonIo.h"

namespace tarn {

nlohmann::json MakePresetActionStatus(std::string_view operation, std::string_view status, std::string_view message) {
  nlohmann::json result = nlohmann::json::object();
  result["operation"] = std::string(operation);
  result["status"] = std::string(status);
  if (!message.empty()) result["message"] = std::string(message);
  return result;
}

void AppendResultMessage(nlohmann::json& result, std::string_view text) {
  if (text.empty()) return;
  const std::string said = result.value("message", "");
  // The new text is joined to any existing message with one space: a message of "Saved" plus the
  // text "as copy" becomes "Saved as copy".
  result["message"] = said.empty() ? std::string(text) : said + " " + std::string(text);
}

bool JsonIntFieldInRange(const nlohmann::json& request, std::string_view key, int64_t limit) {
  const nlohmann::json* member = FindJsonMember(request, key);
  int64_t value = 0;
  return member != nullptr && JsonIntegerInRange(*member, 0, limit, value);
}

int JsonIntField(const nlohmann::json& request, std::string_view key, int fallback) {
  const nlohmann::json* member = FindJsonMember(request, key);
  int64_t value = 0;
  // The range is the full int32 range, so the cast below cannot narrow; 3000000000 gives the
  // fallback.
  if (member == nullptr ||
      !JsonIntegerInRange(*member, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value)) {
    return fallback;
  }
  return static_cast<int>(value);
}

bool JsonBoolField(const nlohmann::json& request, std::string_view key, bool fallback) {
  const nlohmann::json* member = FindJsonMember(request, key);
  // Without the null check first, the is_boolean call on a missing member would dereference null;
  // the && short-circuits before that.
  return member != nullptr && member->is_boolean() ? member->get<bool>() : fallback;
}

}  // namespace tarn
