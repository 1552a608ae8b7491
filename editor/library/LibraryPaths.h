#pragma once
// How the editor page names preset files. The page never sees where the
// library lies: a library file is named by its library path, UTF-8 text
// relative to the voice or Performance folder with "/" between elements
// ("Bass/Fat Bass.twv"), and a path from the page becomes a file again only
// after it has been checked not to leave that folder. A file outside the
// library (chosen in a file dialog) is named by its absolute path and marked
// "isExternal". The built-in paths ("builtin:init" and the compiled-in Init
// Performances) name no file; the preset actions resolve them.
//
// File names, stems and extensions follow this platform's path type: "/"
// separates elements, and a name's extension runs from its last "." unless
// that "." is its first character (".twv" has none, "a.b.twv" has ".twv").

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn {

// The stem of the path's file name, "Init" when that is empty (a path that
// ends with a separator).
std::string PresetDisplayName(const std::filesystem::path& path);

// The file's path relative to the folder, after both are made canonical
// (links and "."/".." resolved as far as the path exists). False, relative
// untouched, when either cannot be made canonical or the file does not lie
// below the folder.
bool RelativeToLibrary(const std::filesystem::path& file, const std::filesystem::path& folder,
                       std::filesystem::path& relative);

// {"name": the display name, "path": the library path} for a file below the
// folder; for any other file "path" is its absolute path as given and
// "isExternal" is true.
nlohmann::json MakeLibraryEntry(const std::filesystem::path& file, const std::filesystem::path& folder);

// The "path" MakeLibraryEntry gives the same file and folder.
std::string LibraryPathFor(const std::filesystem::path& file, const std::filesystem::path& folder);

// The file a library path names in the folder (lexically normalised; it need
// not exist). Refused (false, file untouched): an empty path, an absolute
// one, one with a ".." element or a NUL byte.
bool ResolveLibraryPath(std::string_view libraryPath, const std::filesystem::path& folder,
                        std::filesystem::path& file);
// The same for the voice actions (with the Voices folder) and the
// Performance actions (with the Performances folder).
bool ResolveVoicePath(std::string_view libraryPath, const std::filesystem::path& voicesFolder,
                      std::filesystem::path& file);
bool ResolvePerformancePath(std::string_view libraryPath, const std::filesystem::path& performancesFolder,
                            std::filesystem::path& file);

// Gives a path chosen in a save dialog the preset extension ".twv" (voice)
// or ".twp" unless it has it already in any mix of cases: it is appended,
// also after another extension ("Lead 2.0" becomes "Lead 2.0.twv", the file
// the save dialog asked about), never put in its place.
void ForcePresetExtension(std::filesystem::path& path, bool isVoice);

// A name that can serve as a file name: control bytes and
// " * / : < > ? \ | replaced by "_", trailing blanks and dots and leading
// blanks removed; the fallback when nothing is left. Bytes of multi-byte
// UTF-8 characters stay.
std::string SanitizeFileName(std::string_view name, std::string_view fallback);

// The folder part of a library path: the text before its last "/" or "\";
// empty when it has neither.
std::string ParentFolderOf(std::string_view libraryPath);

// Byte-wise suffix test.
bool EndsWith(std::string_view text, std::string_view suffix);

}  // namespace tarn
