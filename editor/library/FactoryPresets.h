#pragma once
// Delivering the factory presets into the user's library, where they are
// ordinary files. "factory-presets.json" in the application-data folder
// remembers for each factory path whether its file has been put in place
// ("validated") or was put in place and has gone since ("removed"): a
// preset the user deleted does not come back, one never delivered (a new
// version added it, or the state file is gone) does. A file already there
// is never overwritten, so the user's edits of a factory preset stay. UI
// thread, once per process (see PresetLibrary), after the library layout
// has been brought up to date.

#include <filesystem>
#include <optional>
#include <span>

#include "core/base/FileAside.h"
#include "editor/library/FactoryPresetTable.h"
#include "editor/library/LibraryFolders.h"

namespace tarn {

inline constexpr const char* kFactoryPresetStateFile = "factory-presets.json";

struct FactorySyncCounts {
  int copied = 0;
  int kept = 0;
  int removed = 0;
  // A state file that could not be read counts as empty; it was set aside
  // before the new one was written (or, when it could not be, nothing was
  // written over it).
  std::optional<RefusedFile> refusedState;
};

// Migrates the layout (MigratePresetLayout, MigratePerformanceFiles), then
// for every row: a file (or anything else) at its place is kept, a missing
// one the state file had recorded stays missing ("removed"), any other is
// written. A row whose folders cannot tell (its "Voices" or "Performances"
// folder, or its category folder, is there but cannot be listed, logged
// once per folder) keeps its record as it was and is not written. Rewrites the state file with one key per row found, written or
// removed, and logs "FactoryPresets: synced (copied=%d kept=%d removed=%d)
// -> <state file>". A row whose file cannot be written gets no key and is
// tried again by the next process.
FactorySyncCounts FactoryPresets(const LibraryFolders& folders, const std::filesystem::path& appDataFolder,
                                 std::span<const FactoryPresetRow> table = FactoryPresetTable());

}  // namespace tarn
