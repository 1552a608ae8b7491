#pragma once
// Bringing a library of an earlier layout up to date. Earlier versions kept
// voices in "Voice" (or loose in the library root) and Performances in
// "Performance" as ".json" files; the current layout keeps voices under
// "Voices" and Performances, as ".twp", under "Performances". Files are only
// moved and renamed, never rewritten, and a move never replaces anything
// already at its target: a name clash (or a target whose state cannot be
// read) leaves both where they are. UI thread, once per process, before the
// factory presets are synchronised.

#include <filesystem>
#include <string>
#include <string_view>

#include "editor/library/LibraryFolders.h"

namespace tarn {

// Merges "Voice" into "Voices" and "Performance" into "Performances", then
// moves loose voice files of the root and root folders that hold voice
// files into "Voices". Logs "PresetLayout: moved %d item(s) into Voices/ and
// Performances/" when anything moved; returns that count.
int MigratePresetLayout(const LibraryFolders& folders);

// Moves every entry of source into destination; an entry named name is
// merged in turn, so that "Voice/Voices/x.twv" ends up as "Voices/x.twv".
// The source is removed when it is empty afterwards.
void MergeLegacyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                       std::string_view name, int& counter);

// Moves one file or folder into destinationFolder (counting 1). When its
// name is taken there: an identical file is removed from the source side
// (counting 1), a folder is merged into a folder entry by entry, anything
// else stays as it is.
void MoveTree(const std::filesystem::path& source, const std::filesystem::path& destinationFolder, int& counter);

// The folder tree holds a regular file with the extension ".twv" in any
// case (folder links are not followed).
bool ContainsVoiceFiles(const std::filesystem::path& folder);

// Renames every ".json" file below "Performances" that reads as a
// Performance document to ".twp", unless that name is taken. Logs
// "Performances: migrated %d file(s) from .json to .twp"; returns the count.
int MigratePerformanceFiles(const LibraryFolders& folders);

// A stored path relative to the library root in the current layout:
// "Voice/..." becomes "Voices/...", "Performance(s)/x.json" becomes
// "Performances/x.twp", a bare "x.twv" becomes "Voices/x.twv".
std::string MigrateLibraryPath(std::string_view path);

}  // namespace tarn
