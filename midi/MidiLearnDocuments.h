#pragma once
// The documents MIDI learn exchanges with the editor page: the requests it
// reads (tag 218), the learn state it sends (tag 219) and the results of
// the map-file operations (tag 220).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "midi/MidiLearnTargets.h"

namespace tarn::midi_learn {

// One request of the page. Integers are JSON integers only (7.0 and "7"
// are not); a member of the wrong type counts as absent.
struct LearnRequest {
  std::string op;  // empty when "op" is no text
  bool active = false;
  std::optional<int> target;      // "paramIdx"
  std::optional<int> controller;  // "cc"
};

// Nothing for an empty payload, one that does not parse or is no object.
std::optional<LearnRequest> ParseLearnRequest(std::string_view payload);

// {"active", "selectedParamIdx" (null when target is -1), "assignments"
// {"<target id>": controller}} listing controllers 0..127.
nlohmann::json LearnStateDocument(bool active, int target, const LearnedControllers& controllers);

// {"op", "status"} and "message" when it is not empty.
nlohmann::json MidiMapResult(std::string_view op, std::string_view status, std::string_view message);

}  // namespace tarn::midi_learn
