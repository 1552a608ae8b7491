#pragma once
// MIDI map files (".twm"): every learned controller as a JSON document, and
// the readers that take assignments back out of one. Entries that do not fit
// the rules are skipped, so a hand-edited map loads whatever it holds that
// is valid.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi/MidiLearnTargets.h"

namespace tarn::midi_learn {

struct MapEntry {
  int slot = 0;        // parameter 0..159, preset slot 0..1 or part-field slot 0..31
  int controller = 0;  // 0..127
};

// The document of the assignments: parameters by index, then previous, then
// next, then part fields by slot; controllers 0..127 only. paramName gives
// a parameter's name.
nlohmann::json MidiMapDocument(const LearnedControllers& controllers, const std::function<std::string(int)>& paramName);

// An object whose "format" is "com.tarnwick.midi-map" or whose "kind" is "midi-map".
bool IsMidiMapDocument(const nlohmann::json& document);

std::vector<MapEntry> ReadMapParamAssignments(const nlohmann::json& document);
std::vector<MapEntry> ReadMapActions(const nlohmann::json& document);
std::vector<MapEntry> ReadMapPartFieldAssignments(const nlohmann::json& document);

// Writes the document through the safe writer; false with error set (the
// writer's text, or "Failed to write file").
bool WriteMidiMapFile(const std::filesystem::path& path, const nlohmann::json& document, std::string& error);

// "default-midi-map.twm" in the per-user application-data folder.
std::filesystem::path DefaultMidiMapPath(const std::filesystem::path& appDataFolder);

// The saved name with ".twm" added when it has no extension, as the save
// dialog of a MIDI map names it.
std::filesystem::path WithMidiMapExtension(std::filesystem::path path);

}  // namespace tarn::midi_learn
