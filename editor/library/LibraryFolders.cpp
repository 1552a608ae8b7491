/*
 * Builds the library's four paths under the documents folder and creates any that are missing,
 * ignoring failures, so every field is filled even when a folder could not be made.
 */
#include "editor/library/LibraryFolders.h"

#include <system_error>

namespace tarn {

LibraryFolders GetLibraryFolders(const std::filesystem::path& documentsFolder) {
  LibraryFolders folders;
  folders.root = documentsFolder / "Tarnwick";
  folders.voices = folders.root / "Voices";
  folders.performances = folders.root / "Performances";
  folders.tunings = folders.root / "Tunings";
  for (const std::filesystem::path* folder : {&folders.root, &folders.voices, &folders.performances, &folders.tunings}) {
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
  }
  return folders;
}

}  // namespace tarn
