#pragma once
// The preset library: the folder "Tarnwick" in the user's documents folder
// with its "Voices", "Performances" and "Tunings" folders. Nothing is kept
// between uses: every user asks afresh, and the folders are made again when
// the user has removed them meanwhile.

#include <filesystem>

namespace tarn {

struct LibraryFolders {
  std::filesystem::path root;
  std::filesystem::path voices;
  std::filesystem::path performances;
  std::filesystem::path tunings;
};

// The four paths under documentsFolder, each folder created with its
// missing parents in the order root, voices, performances, tunings. A folder
// that cannot be created is left out silently: the listing reports a library
// it cannot read.
LibraryFolders GetLibraryFolders(const std::filesystem::path& documentsFolder);

}  // namespace tarn
