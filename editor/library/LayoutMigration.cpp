/*
 * Brings a library of the older layout up to date by moving and renaming files, and translates
 * stored library paths into the new layout. MigratePresetLayout first merges each legacy folder
 * through MergeLegacyFolder, then sends loose voice files and voice-holding root folders through
 * MoveTree. Every successful move or removal adds one to a counter that is passed by reference
 * through all these calls. A folder is listed in full before anything in it moves, so the moves
 * cannot disturb its listing. MigrateLibraryPath works on strings only and never touches the disk.
 */
#include "editor/library/LayoutMigration.h"

#include <system_error>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/library/LibraryPaths.h"
#include "editor/library/SlotFiles.h"
#include "patch/PerformanceFile.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

// Only A-Z are folded, so "Fat.TWV" gives ".twv" while the bytes of a non-ASCII extension stay as
// they are.
std::string LowerExtension(const fs::path& path) {
  std::string extension = PathToUtf8(path.extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// The folder's entries, read whole before anything moves. False when the
// folder cannot be listed to the end: its migration then stops, to be tried
// again by the next process.
bool ListEntries(const fs::path& folder, std::vector<fs::path>& entries) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A failing step sets ec and ends the loop, and the false return then makes the caller leave the
  // whole folder alone instead of moving only part of it.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    Log("PresetLayout: listing %s failed (%s)", PathToUtf8(folder).c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// Whether something is at the path, without following a link there. A state
// that cannot be read counts as taken, so that nothing is moved over it.
bool PathTaken(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A missing target comes back as no_such_file_or_directory and counts as free, while any other
  // error, such as permission denied, counts as taken.
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return fs::exists(status);
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Recursive: when a folder meets a folder of the same name, each of its entries is moved by its
// own call, so a clash deep in the tree stops only that one entry.
void MoveTree(const fs::path& source, const fs::path& destinationFolder, int& counter) {
  const fs::path target = destinationFolder / source.filename();
  if (!PathTaken(target)) {
    std::error_code ec;
    // If the destination cannot be created, the rename that follows fails on the same cause, and
    // that failure is what gets logged.
    fs::create_directories(destinationFolder, ec);
    fs::rename(source, target, ec);
    if (ec) {
      Log("PresetLayout: rename failed %s (%s)", PathToUtf8(source).c_str(), ec.message().c_str());
    } else {
      ++counter;
    }
    return;
  }
  std::error_code ec;
  const fs::file_status sourceStatus = fs::symlink_status(source, ec);
  const fs::file_status targetStatus = fs::symlink_status(target, ec);
  // Files with equal content mean the source side adds nothing, so only the source is removed and
  // counted; files that differ both stay where they are.
  if (IsRegularFile(source) && IsRegularFile(target)) {
    if (FilesEqual(source, target)) {
      std::error_code removeError;
      if (fs::remove(source, removeError)) ++counter;
    }
    return;
  }
  // A folder merges into a folder; neither side may be a link, so that no
  // move reaches beyond the library.
  if (fs::is_directory(sourceStatus) && fs::is_directory(targetStatus)) {
    std::vector<fs::path> entries;
    // A source folder that cannot be listed is left whole rather than half merged.
    if (!ListEntries(source, entries)) return;
    for (const fs::path& entry : entries) MoveTree(entry, target, counter);
    std::error_code ignored;
    // Removing a non-empty folder fails, so a source that still holds entries that clashed stays
    // in place; the error is ignored.
    fs::remove(source, ignored);
  }
}

void MergeLegacyFolder(const fs::path& source, const fs::path& destination, std::string_view name, int& counter) {
  // A legacy path that is missing or is not a folder has nothing to migrate.
  if (!IsFolder(source)) return;
  std::vector<fs::path> entries;
  if (!ListEntries(source, entries)) return;
  for (const fs::path& entry : entries) {
    // A nested folder with the legacy target's own name is flattened into the same destination,
    // one level at a time.
    if (PathToUtf8(entry.filename()) == name) {
      MergeLegacyFolder(entry, destination, name, counter);
    } else {
      MoveTree(entry, destination, counter);
    }
  }
  std::error_code ignored;
  // This succeeds only when every entry has left, so leftovers from clashes keep their folder.
  fs::remove(source, ignored);
}

bool ContainsVoiceFiles(const fs::path& folder) {
  std::error_code ec;
  // Without follow_directory_symlink, links to folders are not entered, and an error ends the
  // walk, so a folder that cannot be walked reads as holding no voice files.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (IsRegularFile(it->path()) && LowerExtension(it->path()) == ".twv") return true;
  }
  return false;
}

int MigratePresetLayout(const LibraryFolders& folders) {
  int counter = 0;
  // The legacy folders are merged before the root is listed, so the root scan skips them by name.
  MergeLegacyFolder(folders.root / "Voice", folders.voices, "Voices", counter);
  MergeLegacyFolder(folders.root / "Performance", folders.performances, "Performances", counter);
  std::vector<fs::path> entries;
  if (ListEntries(folders.root, entries)) {
    for (const fs::path& entry : entries) {
      const std::string name = PathToUtf8(entry.filename());
      // The current folders are the targets of the moves, and the legacy ones have already been
      // merged (or were left because they could not be).
      if (name == "Voices" || name == "Performances" || name == "Voice" || name == "Performance") continue;
      if (!IsFolder(entry)) {
        // Only loose .twv files move; other loose files, such as a .json, stay in the root.
        if (LowerExtension(entry) == ".twv") MoveTree(entry, folders.voices, counter);
      } else if (ContainsVoiceFiles(entry)) {
        // The whole folder moves with its structure, so "Bass/Fat.twv" in the root becomes
        // "Voices/Bass/Fat.twv".
        MoveTree(entry, folders.voices, counter);
      }
    }
  }
  if (counter > 0) Log("PresetLayout: moved %d item(s) into Voices/ and Performances/", counter);
  return counter;
}

int MigratePerformanceFiles(const LibraryFolders& folders) {
  if (!IsFolder(folders.performances)) return 0;
  std::vector<fs::path> candidates;
  std::error_code ec;
  // Candidates are collected before any rename, so the walk never meets a file that was renamed
  // during it.
  fs::recursive_directory_iterator it(folders.performances, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (IsRegularFile(it->path()) && LowerExtension(it->path()) == ".json") candidates.push_back(it->path());
  }
  int count = 0;
  for (const fs::path& file : candidates) {
    nlohmann::json document;
    std::string error;
    Performance performance;
    // A file that does not read or does not parse as a Performance, such as any other JSON, is
    // skipped without a log entry.
    if (!ReadJsonFile(file, document, error) || !ReadPerformanceJson(document, performance)) continue;
    fs::path renamed = file;
    renamed.replace_extension(".twp");
    // On a clash both files stay: "Piano.json" is kept as it is when "Piano.twp" already exists.
    if (PathTaken(renamed)) continue;
    std::error_code renameError;
    fs::rename(file, renamed, renameError);
    if (renameError) {
      Log("Performances: rename failed %s (%s)", PathToUtf8(file).c_str(), renameError.message().c_str());
    } else {
      ++count;
    }
  }
  if (count > 0) Log("Performances: migrated %d file(s) from .json to .twp", count);
  return count;
}

std::string MigrateLibraryPath(std::string_view path) {
  constexpr std::string_view kVoices = "Voices/";
  constexpr std::string_view kVoice = "Voice/";
  constexpr std::string_view kPerformances = "Performances/";
  constexpr std::string_view kPerformance = "Performance/";
  // "Voices/x" does not start with "Voice/", since the sixth byte is 's' and not '/', so these two
  // checks cannot overlap.
  if (path.starts_with(kVoices)) return std::string(path);
  // Example: "Voice/Bass/x.twv" becomes "Voices/Bass/x.twv".
  if (path.starts_with(kVoice)) return std::string(kVoices) + std::string(path.substr(kVoice.size()));
  std::string_view rest;
  bool performancePath = false;
  if (path.starts_with(kPerformances)) {
    rest = path.substr(kPerformances.size());
    performancePath = true;
  } else if (path.starts_with(kPerformance)) {
    rest = path.substr(kPerformance.size());
    performancePath = true;
  }
  // A bare "Performances/" has an empty rest and falls through, and is returned unchanged because
  // it does not end in ".twv".
  if (performancePath && !rest.empty()) {
    std::string migrated(rest);
    // The match is case-sensitive: "Performance/a.json" becomes "Performances/a.twp", but "a.JSON"
    // keeps its extension.
    if (EndsWith(migrated, ".json")) migrated.replace(migrated.size() - 5, 5, ".twp");
    return std::string(kPerformances) + migrated;
  }
  // Covers loose root files and root folders that were moved whole, for example "Bass/Fat.twv"
  // becomes "Voices/Bass/Fat.twv".
  if (EndsWith(path, ".twv")) return std::string(kVoices) + std::string(path);
  return std::string(path);
}

}  // namespace tarn
