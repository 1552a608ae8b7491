/*
 * Converts between MIDI learn's JSON and its in-memory state. ParseLearnRequest turns a page
 * request into a LearnRequest, LearnStateDocument turns LearnedControllers into the state the page
 * shows, and MidiMapResult reports how a map-file operation went. In the state document every
 * target is keyed by its number as text.
 */
#include "midi/MidiLearnDocuments.h"

#include <cstdint>
#include <limits>

#include "core/base/JsonIo.h"

namespace tarn::midi_learn {

namespace {

// Gives nothing when the member is absent or when JsonIntegerInRange rejects it against the bounds
// of int, so an out-of-range number counts as absent rather than being narrowed.
std::optional<int> IntegerMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* member = FindJsonMember(object, key);
  int64_t value = 0;
  if (member == nullptr ||
      !JsonIntegerInRange(*member, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value)) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// A controller outside 0..127, such as the -1 of an unlearned target, leaves the target out.
// Otherwise the key is the target's number as text: target 20005 with controller 7 adds "20005":
// 7.
void ListAssigned(nlohmann::json& assignments, int target, int controller) {
  if (controller >= 0 && controller <= 127) assignments[std::to_string(target)] = controller;
}

}  // namespace

std::optional<LearnRequest> ParseLearnRequest(std::string_view payload) {
  if (payload.empty()) return std::nullopt;
  const nlohmann::json document = ParseJsonText(payload);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  LearnRequest request;
  request.op = GetJsonString(document, "op", "");
  const nlohmann::json* active = FindJsonMember(document, "active");
  // Only a JSON true makes active true; a missing member, a string "true" or the number 1 all give
  // false.
  request.active = active != nullptr && active->is_boolean() && active->get<bool>();
  request.target = IntegerMember(document, "paramIdx");
  request.controller = IntegerMember(document, "cc");
  return request;
}

nlohmann::json LearnStateDocument(bool active, int target, const LearnedControllers& controllers) {
  nlohmann::json assignments = nlohmann::json::object();
  for (int index = 0; index < kParamTargets; ++index) {
    ListAssigned(assignments, index, controllers.params[static_cast<std::size_t>(index)]);
  }
  // The preset targets are keyed 10000 and 10001, and part fields 20000 + slot, so slot 5 is keyed
  // "20005".
  ListAssigned(assignments, kPreviousPreset, controllers.presetNav[0]);
  ListAssigned(assignments, kNextPreset, controllers.presetNav[1]);
  for (int slot = 0; slot < kPartFieldSlots; ++slot) {
    ListAssigned(assignments, kFirstPartField + slot, controllers.partFields[static_cast<std::size_t>(slot)]);
  }
  nlohmann::json state = nlohmann::json::object();
  state["active"] = active;
  // -1 is the value for "nothing selected", and the page receives it as null.
  state["selectedParamIdx"] = target == -1 ? nlohmann::json(nullptr) : nlohmann::json(target);
  state["assignments"] = std::move(assignments);
  return state;
}

nlohmann::json MidiMapResult(std::string_view op, std::string_view status, std::string_view message) {
  nlohmann::json result = nlohmann::json::object();
  result["op"] = std::string(op);
  result["status"] = std::string(status);
  if (!message.empty()) result["message"] = std::string(message);
  return result;
}

}  // namespace tarn::midi_learn
