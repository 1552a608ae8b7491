#pragma once
// The preset library as the editor page sees it: the library part of the
// tag-204 document (the root folder, the sorted voice and Performance lists
// with the built-in presets after them, an access error) and the two entry
// lists that stepping through presets walks. The plug-in object holds one;
// every document scans the folders afresh. The first document of the
// process whose library root can be read brings the factory presets in.
// UI thread only.

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/FileAside.h"
#include "editor/library/FactoryPresetTable.h"
#include "editor/library/LibraryFolders.h"
#include "editor/library/LibraryListing.h"

namespace tarn {

// The factory sync runs once per process, whichever plug-in object asks
// first.
std::once_flag& ProcessFactorySyncOnce();

class PresetLibrary {
 public:
  // documentsFolder holds the library ("Tarnwick" inside it);
  // appDataFolder the factory state file.
  PresetLibrary(std::filesystem::path documentsFolder, std::filesystem::path appDataFolder,
                std::once_flag& factorySyncOnce = ProcessFactorySyncOnce(),
                std::span<const FactoryPresetRow> factoryTable = FactoryPresetTable());

  // The library folders, created when missing.
  LibraryFolders Folders() const;

  // {"presetRoot", "voices", "performances"} and, when the root folder
  // cannot be read, "accessError": true and "accessErrorDetail" (the
  // system's words; logged as "PresetLibrary access error: ..." once until
  // it clears). The lists are made even then. Replaces the entry lists.
  nlohmann::json BuildDocument();

  // Makes the entry lists afresh from the folders, as a document would,
  // without bringing the factory presets in.
  void RefreshEntries();

  // The voice files in listing order, then the Init voice; the Performance
  // files, then the five Init Performances. Empty before the first document.
  const std::vector<PresetLibraryEntry>& VoiceEntries() const { return mVoiceEntries; }
  const std::vector<PresetLibraryEntry>& PerformanceEntries() const { return mPerformanceEntries; }
  // The factory state file the sync could not use, once.
  std::optional<RefusedFile> TakeRefusedFactoryState() { return std::exchange(mRefusedFactoryState, std::nullopt); }

 private:
  std::filesystem::path mDocumentsFolder;
  std::filesystem::path mAppDataFolder;
  std::once_flag& mFactorySyncOnce;
  std::span<const FactoryPresetRow> mFactoryTable;
  std::vector<PresetLibraryEntry> mVoiceEntries;
  std::vector<PresetLibraryEntry> mPerformanceEntries;
  std::string mLoggedAccessError;
  std::optional<RefusedFile> mRefusedFactoryState;
};

}  // namespace tarn
