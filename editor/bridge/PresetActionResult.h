#pragma once
// The outcome of a preset action or a hardware-link operation, as the page
// receives it under tag 203: {"operation", "status", "message" (only when
// not empty), and whatever keys the operation adds}. Status is "ok",
// "error", "cancelled" or "rejected".

#include <string>

#include <nlohmann/json.hpp>

namespace tarn::editor {

nlohmann::json MakePresetActionStatus(const std::string& operation, const std::string& status,
                                      const std::string& message);

// The log line of a result: "PresetAction: op -> status" and ": message"
// when there is one; "?" for a missing operation or status.
std::string PresetActionLogLine(const nlohmann::json& result);

}  // namespace tarn::editor
