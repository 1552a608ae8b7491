#include "editor/library/FactoryPresets.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/library/LayoutMigration.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {


// Anything at the path, a link or a folder included. A state that cannot be
// read counts as nothing there; the write that follows then fails on the
// same cause and the row is tried again by the next process.
bool AnythingAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The previous sync's record, its keys in the current layout; empty when
// there is none or it cannot be read (refused then says why; the file is
// kept, and set aside before the new record is written).
nlohmann::json ReadPreviousState(const fs::path& statePath, std::optional<RefusedFile>& refused) {
  nlohmann::json previous = nlohmann::json::object();
  if (!AnythingAt(statePath)) return previous;
  nlohmann::json read;
  std::string error;
  if (!ReadJsonFile(statePath, read, error) || !read.is_object()) {
    refused.emplace(statePath, error.empty() ? PathToUtf8(statePath) + " is not a JSON object" : error);
    return previous;
  }
  for (const auto& [key, value] : read.items()) previous[MigrateLibraryPath(key)] = value;
  return previous;
}

// The library's folders, each looked at once per sync: listed (a folder
// that opens), gone, or unlistable (logged once). The library's own folders
// ("Voices", "Performances") are created before the sync; one that is not
// there could not be created and counts as unlistable.
class FolderLister {
 public:
  enum class State { kListed, kGone, kUnlistable };

  State Of(const fs::path& folder, bool libraryFolder) {
    const auto known = mStates.find(folder);
    if (known != mStates.end()) return known->second;
    return mStates.emplace(folder, Look(folder, libraryFolder)).first->second;
  }

 private:
  static State Look(const fs::path& folder, bool libraryFolder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    std::string cause;
    if (status.type() == fs::file_type::not_found) {
      if (!libraryFolder) return State::kGone;
      cause = "missing";
    } else if (ec) {
      cause = ec.message();
    } else if (!fs::is_directory(status)) {
      cause = "not a folder";
    } else {
      const fs::directory_iterator listing(folder, ec);
      if (!ec) return State::kListed;
      cause = ec.message();
    }
    Log("FactoryPresets: %s cannot be listed (%s); its factory presets are left as they were",
        PathToUtf8(folder).c_str(), cause.c_str());
    return State::kUnlistable;
  }

  std::map<fs::path, State> mStates;
};

// Whether the folders above a row's file can tell that the file is gone:
// the library's own folder of the row is listed, and each category folder
// below it is listed or gone (the user removed the whole category).
bool FoldersCanTell(const fs::path& root, std::string_view rowPath, FolderLister& lister) {
  fs::path folder = root;
  bool libraryFolder = true;
  for (const fs::path& element : Utf8ToPath(rowPath).parent_path()) {
    folder /= element;
    const FolderLister::State state = lister.Of(folder, libraryFolder);
    if (state == FolderLister::State::kGone) return true;
    if (state == FolderLister::State::kUnlistable) return false;
    libraryFolder = false;
  }
  return true;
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
  FactorySyncCounts counts;
  const nlohmann::json previous = ReadPreviousState(statePath, counts.refusedState);
  nlohmann::json next = nlohmann::json::object();
  FolderLister lister;
  // Written as stored, through temporary files renamed into place, so that
  // an interrupted sync never leaves half a preset; in one batch, since a
  // first start copies them all and flushing each on its own took a second.
  AtomicFileBatch copies;
  std::vector<std::string> copiedKeys;
  for (const FactoryPresetRow& row : table) {
    const std::string key(row.path);
    const fs::path target = folders.root / Utf8ToPath(row.path);
    if (!FoldersCanTell(folders.root, row.path, lister)) {
      // A folder that could not be read for one start (a file in its place,
      // a drive not mounted) must not make its presets count as deleted.
      const auto entry = previous.find(key);
      if (entry != previous.end()) next[key] = *entry;
    } else if (AnythingAt(target)) {
      next[key] = "validated";
      ++counts.kept;
    } else if (WasDelivered(previous, key)) {
      next[key] = "removed";
      ++counts.removed;
    } else {
      std::string error;
      if (copies.Add(target, row.text, error)) copiedKeys.push_back(key);
    }
  }
  const std::vector<std::string> copyErrors = copies.Commit();
  for (std::size_t i = 0; i < copiedKeys.size(); ++i) {
    if (!copyErrors[i].empty()) continue;
    next[copiedKeys[i]] = "validated";
    ++counts.copied;
  }
  std::string error;
  if (SetAsideBeforeWriting(counts.refusedState, "FactoryPresets: ") && !WriteJsonFile(statePath, next, error)) {
    Log("FactoryPresets: state save failed (%s)", error.c_str());
  }
  Log("FactoryPresets: synced (copied=%d kept=%d removed=%d) -> %s", counts.copied, counts.kept, counts.removed,
      PathToUtf8(statePath).c_str());
  return counts;
}

}  // namespace tarn
