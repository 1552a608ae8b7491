#include "editor/library/PresetNeighbours.h"

#include <algorithm>

#include "editor/library/LibraryPaths.h"
#include "patch/InitPerformances.h"

namespace tarn {
namespace {

// Folder names as the menus sort them: as preset names, then bytes.
bool LessFolderName(std::string_view a, std::string_view b) {
  const int names = CompareFoldedNames(a, b);
  return names != 0 ? names < 0 : a < b;
}

std::vector<std::string_view> FolderParts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t cut = path.find_first_of("/\\"); cut != std::string_view::npos; cut = path.find_first_of("/\\")) {
    parts.push_back(path.substr(0, cut));
    path.remove_prefix(cut + 1);
  }
  return parts;
}

bool IsDashedFolder(std::string_view name) { return name.substr(0, 2) == "- "; }

// The menus' order across folders: at each level its folders before its
// presets, at the top plain folders before those named "- ...", folders
// by name, presets as within a folder.
bool LessInMenuOrder(const PresetLibraryEntry& a, const PresetLibraryEntry& b) {
  const std::vector<std::string_view> left = FolderParts(a.path);
  const std::vector<std::string_view> right = FolderParts(b.path);
  for (std::size_t level = 0;; ++level) {
    const bool leftFolder = level < left.size();
    const bool rightFolder = level < right.size();
    if (!leftFolder || !rightFolder) return leftFolder != rightFolder ? leftFolder : LessPresetEntry(a, b);
    if (left[level] == right[level]) continue;
    if (level == 0 && IsDashedFolder(left[level]) != IsDashedFolder(right[level])) return IsDashedFolder(right[level]);
    return LessFolderName(left[level], right[level]);
  }
}

}  // namespace

std::string FindNeighbourPreset(const std::vector<PresetLibraryEntry>& entries, std::string_view current, int step) {
  if (current.empty() || entries.empty() || step == 0) return {};
  const std::string folder = ParentFolderOf(current);
  std::vector<const PresetLibraryEntry*> siblings;
  for (const PresetLibraryEntry& entry : entries) {
    if (ParentFolderOf(entry.path) == folder) siblings.push_back(&entry);
  }
  // The Init voice alone at the top steps into the whole library: next is
  // its first voice, previous its last.
  const bool wholeLibrary = current == kBuiltinInitVoicePath && siblings.size() == 1;
  if (wholeLibrary) {
    siblings.clear();
    for (const PresetLibraryEntry& entry : entries) siblings.push_back(&entry);
  }
  std::stable_sort(siblings.begin(), siblings.end(),
                   [wholeLibrary](const PresetLibraryEntry* a, const PresetLibraryEntry* b) {
                     return wholeLibrary ? LessInMenuOrder(*a, *b) : LessPresetEntry(*a, *b);
                   });
  const auto found = std::find_if(siblings.begin(), siblings.end(),
                                  [&](const PresetLibraryEntry* entry) { return entry->path == current; });
  if (found == siblings.end()) return {};
  const long long count = static_cast<long long>(siblings.size());
  if (count <= 1) return {};
  const long long index = static_cast<long long>(found - siblings.begin());
  const long long next = ((index + step) % count + count) % count;
  return siblings[static_cast<std::size_t>(next)]->path;
}

}  // namespace tarn
