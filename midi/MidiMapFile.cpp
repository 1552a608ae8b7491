/*
 * Writes the learned controllers as a map document and reads them back. Each learned controller
 * becomes one element of an "assignments" array, and the element's members say what kind of target
 * it is: "paramIdx" for a parameter, "action" for preset navigation, "perfPart" with "perfField"
 * for a part field. The three readers each walk the same array through ReadEntries and keep only
 * the elements of their own kind whose values are in range. Part-field slots are written and read
 * with the same part x 4 + field arithmetic, so a document round-trips.
 */
#include "midi/MidiMapFile.h"

#include <array>
#include <cstdint>

#include "core/base/JsonIo.h"
#include "platform/FileDialogs.h"

namespace tarn::midi_learn {

namespace {

constexpr const char* kFormat = "com.tarnwick.midi-map";
constexpr const char* kKind = "midi-map";
constexpr std::array<const char*, 4> kFieldIds = {"pan", "volume", "mute", "solo"};
constexpr std::array<const char*, 4> kFieldNames = {"Pan", "Volume", "Mute", "Solo"};
constexpr std::array<const char*, 2> kActionIds = {"presetPrev", "presetNext"};
constexpr std::array<const char*, 2> kActionNames = {"Preset Prev", "Preset Next"};

// -1 marks an unlearned target; only 0..127 goes into a file.
bool Writable(int controller) { return controller >= 0 && controller <= 127; }

// The member must exist, be a string and equal text exactly; a number or a differently cased text
// does not match.
bool TextIs(const nlohmann::json& object, const char* key, const char* text) {
  const nlohmann::json* member = FindJsonMember(object, key);
  return member != nullptr && member->is_string() && member->get_ref<const std::string&>() == text;
}

// The index of the member's text in names, or -1.
template <std::size_t N>
int TextIndex(const nlohmann::json& object, const char* key, const std::array<const char*, N>& names) {
  const nlohmann::json* member = FindJsonMember(object, key);
  if (member == nullptr || !member->is_string()) return -1;
  for (std::size_t i = 0; i < N; ++i) {
    if (member->get_ref<const std::string&>() == names[i]) return static_cast<int>(i);
  }
  return -1;
}

// out is written only on success, so a failed read leaves the caller's value as it was.
bool IntegerIn(const nlohmann::json& object, const char* key, int min, int max, int& out) {
  const nlohmann::json* member = FindJsonMember(object, key);
  int64_t value = 0;
  if (member == nullptr || !JsonIntegerInRange(*member, min, max, value)) return false;
  out = static_cast<int>(value);
  return true;
}

// Every object element of "assignments" that read turns into an entry.
template <typename Read>
std::vector<MapEntry> ReadEntries(const nlohmann::json& document, Read read) {
  std::vector<MapEntry> entries;
  const nlohmann::json* assignments = FindJsonMember(document, "assignments");
  if (assignments == nullptr || !assignments->is_array()) return entries;
  for (const nlohmann::json& element : *assignments) {
    MapEntry entry;
    // The element must be an object and "cc" must be read first; an element with a bad "cc" is
    // skipped before read ever sees it. read then overwrites the default slot 0.
    if (element.is_object() && IntegerIn(element, "cc", 0, 127, entry.controller) && read(element, entry.slot)) {
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace

// paramName is called only for parameters that have a writable controller.
nlohmann::json MidiMapDocument(const LearnedControllers& controllers, const std::function<std::string(int)>& paramName) {
  nlohmann::json assignments = nlohmann::json::array();
  for (int index = 0; index < kParamTargets; ++index) {
    const int cc = controllers.params[static_cast<std::size_t>(index)];
    if (Writable(cc)) assignments.push_back({{"paramIdx", index}, {"cc", cc}, {"paramName", paramName(index)}});
  }
  for (std::size_t slot = 0; slot < kActionIds.size(); ++slot) {
    const int cc = controllers.presetNav[slot];
    if (Writable(cc)) assignments.push_back({{"action", kActionIds[slot]}, {"cc", cc}, {"paramName", kActionNames[slot]}});
  }
  for (int slot = 0; slot < kPartFieldSlots; ++slot) {
    const int cc = controllers.partFields[static_cast<std::size_t>(slot)];
    if (!Writable(cc)) continue;
    // Slot to part and field: slot 13 gives part 13 / 4 + 1 = 4 and field 13 % 4 = 1, named "Part
    // 4 Volume".
    const int part = slot / 4 + 1;
    const auto field = static_cast<std::size_t>(slot % 4);
    assignments.push_back({{"perfPart", part},
                           {"perfField", kFieldIds[field]},
                           {"cc", cc},
                           {"paramName", "Part " + std::to_string(part) + " " + kFieldNames[field]}});
  }
  return {{"format", kFormat}, {"kind", kKind}, {"version", 1}, {"pluginVersion", "1.0.0"},
          {"assignments", std::move(assignments)}};
}

bool IsMidiMapDocument(const nlohmann::json& document) {
  // Either marker is enough, so a document that has only "kind": "midi-map" is still accepted.
  return document.is_object() && (TextIs(document, "format", kFormat) || TextIs(document, "kind", kKind));
}

std::vector<MapEntry> ReadMapParamAssignments(const nlohmann::json& document) {
  return ReadEntries(document, [](const nlohmann::json& element, int& slot) {
    return IntegerIn(element, "paramIdx", 0, kParamTargets - 1, slot);
  });
}

std::vector<MapEntry> ReadMapActions(const nlohmann::json& document) {
  return ReadEntries(document, [](const nlohmann::json& element, int& slot) {
    // The index in kActionIds is the presetNav index: 0 is previous, 1 is next.
    slot = TextIndex(element, "action", kActionIds);
    return slot >= 0;
  });
}

std::vector<MapEntry> ReadMapPartFieldAssignments(const nlohmann::json& document) {
  return ReadEntries(document, [](const nlohmann::json& element, int& slot) {
    int part = 0;
    const int field = TextIndex(element, "perfField", kFieldIds);
    // Parts are numbered 1..8 in the file and fields by their position in kFieldIds. Part 3 "mute"
    // gives (3 - 1) * 4 + 2 = 10, the reverse of the split in MidiMapDocument.
    if (!IntegerIn(element, "perfPart", 1, 8, part) || field < 0) return false;
    slot = (part - 1) * 4 + field;
    return true;
  });
}

bool WriteMidiMapFile(const std::filesystem::path& path, const nlohmann::json& document, std::string& error) {
  // error is cleared first, so a writer failure that leaves no text is told apart and gets the
  // fallback message.
  error.clear();
  if (WriteJsonFile(path, document, error)) return true;
  if (error.empty()) error = "Failed to write file";
  return false;
}

std::filesystem::path DefaultMidiMapPath(const std::filesystem::path& appDataFolder) {
  return appDataFolder / "default-midi-map.twm";
}

std::filesystem::path WithMidiMapExtension(std::filesystem::path path) {
  // An extension is added only when the name has none, so "map.json" keeps its own.
  return platform::WithSaveExtension(std::move(path), "twm", platform::SaveExtension::kWhenNone);
}

}  // namespace tarn::midi_learn
