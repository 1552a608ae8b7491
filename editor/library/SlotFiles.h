#pragma once
// Writing presets that arrive in bulk (a TX81Z voice bank or performance
// memory, from the unit or from a file) into a library folder, one file
// each. A memory slot's file is named after the slot ("I01 Brass.twv",
// "PF03 Split.twp") and replaces the slot's previous file; a voice without a
// slot gets its own name, made unique within the import, and a voice equal
// to one already imported under that name is a duplicate. UI thread only.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/VoiceParams.h"

namespace tarn {

// The names one import has given so far: key = the name with A-Z folded to
// a-z, value = one record per voice named with that key, in order.
struct ImportNameRecord {
  bool hasVoice = false;
  VoiceParams voice;
};
using ImportNameRegistry = std::unordered_map<std::string, std::vector<ImportNameRecord>>;

// Writes value as baseName + extension in the folder (through a temporary
// file renamed into place, folders created), then deletes the folder's other
// regular files of that extension (case-sensitive) whose names begin with
// slotPrefix ("I01 "), so that the slot keeps one file, named after its
// latest content. The old files go only once the new one is in place: a
// failed write leaves the slot as it was. Deletions that fail are ignored.
// baseName is the slot prefix followed by the sanitised preset name.
// False with the writer's message when the file could not be written.
bool WriteSlotFile(const std::filesystem::path& folder, std::string_view slotPrefix, std::string_view baseName,
                   std::string_view extension, const nlohmann::json& value, std::string& error);

// The name under which an import writes a voice (voice null: a preset
// without a voice to compare): name itself for the first use of its folded
// key, else name + " (n)" with n the key's count of uses. A voice whose 104
// values equal one already named with that key is a duplicate: duplicate
// becomes true, the name comes back unchanged and nothing is recorded.
std::string UniqueImportName(ImportNameRegistry& registry, const std::string& name, const VoiceParams* voice,
                             bool& duplicate);

// Both files exist, have the same size and the same bytes; every error
// counts as a difference.
bool FilesEqual(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tarn
