/*
 * Builds the status object sent to the page, and the one-line log summary of such an object.
 */
#include "editor/bridge/PresetActionResult.h"

#include "core/base/JsonIo.h"

namespace tarn::editor {

nlohmann::json MakePresetActionStatus(const std::string& operation, const std::string& status,
                                      const std::string& message) {
  nlohmann::json result{{"operation", operation}, {"status", status}};
  // An empty message leaves the key out, and the log line then adds no ": message".
  if (!message.empty()) result["message"] = message;
  return result;
}

std::string PresetActionLogLine(const nlohmann::json& result) {
  const std::string message = GetJsonString(result, "message", "");
  std::string line = "PresetAction: " + GetJsonString(result, "operation", "?") + " -> " +
                     GetJsonString(result, "status", "?");
  if (!message.empty()) line += ": " + message;
  return line;
}

}  // namespace tarn::editor
