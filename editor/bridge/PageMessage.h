#pragma once
// One message the editor page posted, read from its JSON text:
//   {"msg": "SPVFUI", "paramIdx": i, "value": v}   a parameter value 0..1
//   {"msg": "BPCFUI" | "EPCFUI", "paramIdx": i}     a gesture's begin and end
//   {"msg": "SMMFUI", "statusByte", "dataByte1", "dataByte2"}  short MIDI
//   {"msg": "SAMFUI", "msgTag": t, "ctrlTag": c, "data": base64}  tagged
// Anything else (not JSON, not an object, an unknown "msg", a field of the
// wrong type or out of range, data that is not base64, a text above the
// size limit) is refused with a reason, never thrown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::editor {

enum class PageMessageKind { kParamValue, kBeginGesture, kEndGesture, kMidi, kTagged };

struct PageMessage {
  PageMessageKind kind = PageMessageKind::kTagged;
  int paramIndex = 0;       // parameter messages
  double value = 0.0;       // kParamValue, clamped to 0..1
  uint8_t midi[3] = {};     // kMidi: status, data 1, data 2
  int tag = 0;              // kTagged
  std::vector<uint8_t> data;  // kTagged, decoded; empty when absent or ""
};

// The largest page message read: far above anything the page sends (its
// bank state and requests are a few kilobytes), low enough that a runaway
// page cannot make the plug-in hold gigabytes.
inline constexpr std::size_t kMaxPageMessageBytes = 16u << 20;

// False with reason set ("not a JSON object", "unknown message \"X\"",
// "bad field \"paramIdx\"", "data is not base64", "too large (N bytes)").
bool ParsePageMessage(std::string_view json, PageMessage& message, std::string& reason);

}  // namespace tarn::editor
