/*
 * Checks one page message and turns it into a PageMessage. The size is checked before any parsing,
 * then "msg" selects which fields are read, each integer through ReadInteger with its own range.
 */
#include "editor/bridge/PageMessage.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/base/JsonIo.h"
#include "editor/bridge/Base64.h"

namespace tarn::editor {

namespace {

using nlohmann::json;

// A JSON number with an integral value within min..max (JavaScript writes
// integers as plain numbers; a value such as 1e300 or a fraction is
// refused before any conversion).
bool ReadInteger(const json& object, const char* key, int64_t min, int64_t max, int64_t& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  // An unsigned value is compared with max before the cast, so a large one cannot wrap into range.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(max)) return false;
    out = static_cast<int64_t>(v);
    return out >= min;
  }
  if (it->is_number_integer()) {
    out = it->get<int64_t>();
    return out >= min && out <= max;
  }
  // A double such as 3.0 passes as 3. A value of 3.5, infinity or one outside min..max is refused
  // before the cast, which would otherwise be undefined.
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || v < static_cast<double>(min) || v > static_cast<double>(max)) {
    return false;
  }
  out = static_cast<int64_t>(v);
  return true;
}

bool Fail(std::string& reason, std::string text) {
  reason = std::move(text);
  return false;
}

// The 32-bit int range, written so that no literal overflows.
constexpr int64_t kIntMin = -2147483647 - 1;
constexpr int64_t kIntMax = 2147483647;

}  // namespace

bool ParsePageMessage(std::string_view text, PageMessage& message, std::string& reason) {
  if (text.size() > kMaxPageMessageBytes) return Fail(reason, "too large (" + std::to_string(text.size()) + " bytes)");
  const json value = ParseJsonText(text);
  if (value.is_discarded() || !value.is_object()) return Fail(reason, "not a JSON object");
  const auto kindIt = value.find("msg");
  if (kindIt == value.end() || !kindIt->is_string()) return Fail(reason, "no \"msg\"");
  const std::string& kind = kindIt->get_ref<const std::string&>();

  // Reset only once "msg" is known. On any later failure, message may hold some fields, so callers
  // use it only when true is returned.
  message = PageMessage{};
  int64_t number = 0;
  if (kind == "SPVFUI" || kind == "BPCFUI" || kind == "EPCFUI") {
    // A negative index is refused; the upper bound is int's, not the parameter count.
    if (!ReadInteger(value, "paramIdx", 0, kIntMax, number)) return Fail(reason, "bad field \"paramIdx\"");
    message.paramIndex = static_cast<int>(number);
    if (kind == "SPVFUI") {
      const auto it = value.find("value");
      if (it == value.end() || !it->is_number()) return Fail(reason, "bad field \"value\"");
      const double v = it->get<double>();
      if (!std::isfinite(v)) return Fail(reason, "bad field \"value\"");
      message.kind = PageMessageKind::kParamValue;
      // Example: 1.7 is stored as 1.0, and -0.2 as 0.0.
      message.value = std::clamp(v, 0.0, 1.0);
    } else {
      message.kind = kind == "BPCFUI" ? PageMessageKind::kBeginGesture : PageMessageKind::kEndGesture;
    }
    return true;
  }
  if (kind == "SMMFUI") {
    static constexpr const char* kFields[3] = {"statusByte", "dataByte1", "dataByte2"};
    for (int i = 0; i < 3; ++i) {
      if (!ReadInteger(value, kFields[i], 0, 255, number)) return Fail(reason, std::string("bad field \"") + kFields[i] + "\"");
      message.midi[i] = static_cast<uint8_t>(number);
    }
    message.kind = PageMessageKind::kMidi;
    return true;
  }
  if (kind == "SAMFUI") {
    // A tag may be any int, negative ones included.
    if (!ReadInteger(value, "msgTag", kIntMin, kIntMax, number)) return Fail(reason, "bad field \"msgTag\"");
    message.kind = PageMessageKind::kTagged;
    message.tag = static_cast<int>(number);
    const auto it = value.find("data");
    // An absent or null "data" leaves data empty; any other non-string is refused.
    if (it != value.end() && !it->is_null()) {
      if (!it->is_string()) return Fail(reason, "bad field \"data\"");
      if (!Base64Decode(it->get_ref<const std::string&>(), message.data)) return Fail(reason, "data is not base64");
    }
    return true;
  }
  // The reason carries the name cut to 32 characters.
  return Fail(reason, "unknown message \"" + kind.substr(0, 32) + "\"");
}

}  // namespace tarn::editor
