#include "editor/library/PresetNeighbours.h"

#include <algorithm>

#include "editor/library/LibraryPaths.h"

namespace tarn {

std::string FindNeighbourPreset(const std::vector<PresetLibraryEntry>& entries, std::string_view current, int step) {
  if (current.empty() || entries.empty() || step == 0) return {};
  const std::string folder = ParentFolderOf(current);
  std::vector<const PresetLibraryEntry*> siblings;
  for (const PresetLibraryEntry& entry : entries) {
    if (ParentFolderOf(entry.path) == folder) siblings.push_back(&entry);
  }
  std::stable_sort(siblings.begin(), siblings.end(),
                   [](const PresetLibraryEntry* a, const PresetLibraryEntry* b) { return LessPresetEntry(*a, *b); });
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
