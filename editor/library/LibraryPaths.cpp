/*
 * Converts between file-system paths and the "/"-separated library paths stored in entries, and
 * prepares names for saving. RelativeToLibrary and MakeLibraryEntry go from a file to a library
 * path, keeping a file outside the folder as its full path marked isExternal. ResolveLibraryPath
 * goes the other way and refuses any path that could leave the folder.
 */
#include "editor/library/LibraryPaths.h"

#include <system_error>

#include "core/base/FileIo.h"
#include "platform/FileDialogs.h"
#include "platform/Utf8.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

bool HasDotDotElement(const fs::path& path) {
  // Whole elements are compared, so names such as "..x" or "a..b" are still allowed.
  for (const fs::path& element : path) {
    if (element == "..") return true;
  }
  return false;
}

}  // namespace

std::string PresetDisplayName(const fs::path& path) {
  const std::string stem = platform::ShownUtf8(path.stem().native());
  // An empty stem, as with a path that has no filename, is shown as "Init".
  return stem.empty() ? std::string("Init") : stem;
}

bool RelativeToLibrary(const fs::path& file, const fs::path& folder, fs::path& relative) {
  std::error_code ec;
  // weakly_canonical resolves links and ".." and also accepts a file that does not exist yet, so a
  // file reached through a link into the folder counts as inside it.
  const fs::path canonicalFile = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path canonicalFolder = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path candidate = canonicalFile.lexically_relative(canonicalFolder);
  // A file outside the folder gives a result such as "../Other/x.twv" and is refused.
  if (candidate.empty() || candidate.is_absolute() || HasDotDotElement(candidate)) return false;
  relative = candidate;
  return true;
}

nlohmann::json MakeLibraryEntry(const fs::path& file, const fs::path& folder) {
  nlohmann::json entry = nlohmann::json::object();
  entry["name"] = PresetDisplayName(file);
  fs::path relative;
  if (RelativeToLibrary(file, folder, relative)) {
    // Library paths use "/" whatever the platform's separator.
    entry["path"] = PathToUtf8(relative.generic_string());
  } else {
    entry["path"] = PathToUtf8(file);
    entry["isExternal"] = true;
  }
  return entry;
}

std::string LibraryPathFor(const fs::path& file, const fs::path& folder) {
  return MakeLibraryEntry(file, folder)["path"].get<std::string>();
}

bool ResolveLibraryPath(std::string_view libraryPath, const fs::path& folder, fs::path& file) {
  // A path holding a NUL byte could not be passed to the file system intact, so it is refused.
  if (libraryPath.empty() || libraryPath.find('\0') != std::string_view::npos) return false;
  const fs::path relative = Utf8ToPath(libraryPath);
  // Together these reject "/x" and root-name forms such as "C:x" on Windows, which do not count as
  // absolute there.
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return false;
  if (HasDotDotElement(relative)) return false;
  // The ".." elements were refused above, so normalizing can only fold "." and doubled separators
  // and never climbs above the folder.
  file = (folder / relative).lexically_normal();
  return true;
}

bool ResolveVoicePath(std::string_view libraryPath, const fs::path& voicesFolder, fs::path& file) {
  return ResolveLibraryPath(libraryPath, voicesFolder, file);
}

bool ResolvePerformancePath(std::string_view libraryPath, const fs::path& performancesFolder, fs::path& file) {
  return ResolveLibraryPath(libraryPath, performancesFolder, file);
}

void ForcePresetExtension(fs::path& path, bool isVoice) {
  path = platform::WithSaveExtension(std::move(path), isVoice ? "twv" : "twp", platform::SaveExtension::kUnlessOwn);
}

std::string SanitizeFileName(std::string_view name, std::string_view fallback) {
  std::string result(name);
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    // Each control byte and each reserved character becomes '_', for example "A/B:C" becomes
    // "A_B_C", while bytes above 0x7F are kept.
    if (byte < 0x20 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  }
  const size_t last = result.find_last_not_of(" .");
  // Trailing spaces and dots are stripped first and then leading spaces, so " Bass. " gives
  // "Bass", and "..." ends up empty and returns the fallback.
  result.erase(last == std::string::npos ? 0 : last + 1);
  const size_t first = result.find_first_not_of(' ');
  result.erase(0, first == std::string::npos ? result.size() : first);
  return result.empty() ? std::string(fallback) : result;
}

std::string ParentFolderOf(std::string_view libraryPath) {
  // Either separator is accepted, so "Bass/Fat.twv" gives "Bass" and "Fat.twv" gives an empty
  // string.
  const size_t separator = libraryPath.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string() : std::string(libraryPath.substr(0, separator));
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace tarn
