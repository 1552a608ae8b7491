#pragma once
// The listing of the preset library: the voice and Performance files below
// their folders as entries {"name", "path"} for the page's menus, in the
// order of their library paths, and the records kept for stepping through
// the presets. Every listing scans the folders afresh.

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarn {

// One file a scan found: where it lies and its path relative to the scanned
// folder, elements joined by "/".
struct ScannedPresetFile {
  std::filesystem::path file;
  std::string libraryPath;
};

// What the stepping through presets walks: one entry of a list.
struct PresetLibraryEntry {
  std::string path;
  std::string name;
  bool isBuiltin = false;

  friend bool operator==(const PresetLibraryEntry&, const PresetLibraryEntry&) = default;
};

inline constexpr std::size_t kMaxScannedFolders = 4096;
inline constexpr std::string_view kInitPerformanceFolderPrefix = "- Initialize/";

// The files below the folder whose extension is one of extensions (lower
// case, with the dot), breadth first. Links are followed, but a folder
// reached a second time (a link, a link loop) is scanned once. Folders and
// entries that cannot be read are skipped; beyond maxFolders folders the
// rest is dropped.
std::vector<ScannedPresetFile> ScanPresetFolder(const std::filesystem::path& folder,
                                                std::initializer_list<std::string_view> extensions,
                                                std::size_t maxFolders = kMaxScannedFolders);

// Inserts the folder's canonical path (the path as given when it cannot be
// made canonical); true when it was not in the set yet.
bool MarkFolderVisited(std::unordered_set<std::string>& visited, const std::filesystem::path& folder);

// The path's extension with its ASCII letters lower-cased equals one of the
// extensions byte for byte.
bool HasPresetExtension(const std::filesystem::path& path, std::initializer_list<std::string_view> extensions);

// name, or parent + "/" + name.
std::string JoinRelativePath(std::string_view parent, std::string_view name);

// The entries of every ".twv" file below the Voices folder, sorted by path.
nlohmann::json ListVoiceFiles(const std::filesystem::path& voicesFolder);
// The entries of every ".twp" file below the Performances folder except
// those in its top-level "- Initialize" folder (the built-in Performances'
// place), sorted by path.
nlohmann::json ListPerformanceFiles(const std::filesystem::path& performancesFolder);

// {"isBuiltin": true, "name": "Init", "path": "builtin:init"}.
nlohmann::json BuiltinInitVoiceEntry();

// Replaces the list by the array's object entries that have a non-empty
// "path"; a value that is not an array empties it.
void ParseLibraryEntries(std::vector<PresetLibraryEntry>& list, const nlohmann::json& array);

// Ascending by "path", byte for byte (upper case before lower case).
bool LessByPath(const nlohmann::json& a, const nlohmann::json& b);

// Names as the stepping order compares them: A-Z folded to a-z, bytes
// compared unsigned, a prefix first; negative, 0 or positive.
int CompareFoldedNames(std::string_view a, std::string_view b);

// The stepping order: files before built-ins, then by name with A-Z folded
// to a-z (bytes compared unsigned, a prefix first), then by path.
bool LessPresetEntry(const PresetLibraryEntry& a, const PresetLibraryEntry& b);

}  // namespace tarn
