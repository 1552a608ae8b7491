#include "editor/library/FactoryPresets.h"

#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/library/LayoutMigration.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

fs::path Utf8Path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Anything at the path, a link or a folder included. A state that cannot be
// read counts as nothing there; the write that follows then fails on the
// same cause and the row is tried again by the next process.
bool AnythingAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The previous sync's record, its keys in the current layout; empty when
// there is none or it cannot be read.
nlohmann::json ReadPreviousState(const fs::path& statePath) {
  nlohmann::json previous = nlohmann::json::object();
  if (!AnythingAt(statePath)) return previous;
  nlohmann::json read;
  std::string error;
  if (!ReadJsonFile(statePath, read, error) || !read.is_object()) return previous;
  for (const auto& [key, value] : read.items()) previous[MigrateLibraryPath(key)] = value;
  return previous;
}

bool WasDelivered(const nlohmann::json& previous, const std::string& key) {
  const auto entry = previous.find(key);
  return entry != previous.end() && entry->is_string() && (*entry == "validated" || *entry == "removed");
}

}  // namespace

FactorySyncCounts FactoryPresets(const LibraryFolders& folders, const fs::path& appDataFolder,
                                 std::span<const FactoryPresetRow> table) {
  MigratePresetLayout(folders);
  MigratePerformanceFiles(folders);

  const fs::path statePath = appDataFolder / kFactoryPresetStateFile;
  const nlohmann::json previous = ReadPreviousState(statePath);
  nlohmann::json next = nlohmann::json::object();
  FactorySyncCounts counts;
  for (const FactoryPresetRow& row : table) {
    const std::string key(row.path);
    const fs::path target = folders.root / Utf8Path(row.path);
    if (AnythingAt(target)) {
      next[key] = "validated";
      ++counts.kept;
    } else if (WasDelivered(previous, key)) {
      next[key] = "removed";
      ++counts.removed;
    } else {
      // Written as stored, through a temporary file renamed into place, so
      // that an interrupted sync never leaves half a preset.
      std::string error;
      if (!WriteFileAtomically(target, row.text, error)) continue;
      next[key] = "validated";
      ++counts.copied;
    }
  }
  std::string error;
  if (!WriteJsonFile(statePath, next, error)) Log("FactoryPresets: state save failed (%s)", error.c_str());
  Log("FactoryPresets: synced (copied=%d kept=%d removed=%d) -> %s", counts.copied, counts.kept, counts.removed,
      PathToUtf8(statePath).c_str());
  return counts;
}

}  // namespace tarn
