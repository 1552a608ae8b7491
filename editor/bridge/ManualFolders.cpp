/*
 * Builds the candidate list from the module's folder, the install prefix and two fixed system
 * folders. It then normalizes each one and drops repeats, each folder keeping its first position.
 */
#include "editor/bridge/ManualFolders.h"

#include <algorithm>

namespace tarn::editor {

std::vector<std::filesystem::path> ManualFolders(const std::filesystem::path& modulePath,
                                                 const std::filesystem::path& installPrefix) {
  std::vector<std::filesystem::path> candidates;
  if (!modulePath.empty()) {
    const std::filesystem::path folder = modulePath.parent_path();
    candidates.push_back(folder);
    candidates.push_back(folder / ".." / "Resources");
    candidates.push_back(folder / ".." / "share" / "Tarnwick");
    candidates.push_back(folder / ".." / "manual");
  }
  if (!installPrefix.empty()) candidates.push_back(installPrefix / "share" / "Tarnwick");
  candidates.push_back("/usr/local/share/Tarnwick");
  candidates.push_back("/usr/share/Tarnwick");

  std::vector<std::filesystem::path> folders;
  for (const std::filesystem::path& candidate : candidates) {
    // Normalizing folds ".." away so that repeats compare equal: a module at /usr/local/bin/tarn
    // gives /usr/local/share/Tarnwick, and the later fixed /usr/local/share/Tarnwick is then
    // dropped.
    std::filesystem::path folder = candidate.lexically_normal();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace tarn::editor
