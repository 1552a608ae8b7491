/*
 * Makes the library part of the editor page's document and keeps the voice and Performance entry
 * lists that stepping walks. BuildDocument first probes the root folder; only when the root can be
 * listed does the process-wide once flag run the factory sync, whose refused state file is kept
 * for TakeRefusedFactoryState. BuildDocument and RefreshEntries both scan through ListPresets, so
 * the entry lists follow the latest listing.
 */
#include "editor/library/PresetLibrary.h"

#include <system_error>
#include <utility>

#include "core/base/FileIo.h"
#include "core/base/Log.h"
#include "editor/library/FactoryPresets.h"
#include "patch/InitPerformances.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

// The files of both kinds, each list followed by its built-in presets.
void ListPresets(const LibraryFolders& folders, nlohmann::json& voices, nlohmann::json& performances) {
  voices = ListVoiceFiles(folders.voices);
  voices.push_back(BuiltinInitVoiceEntry());
  performances = ListPerformanceFiles(folders.performances);
  InitPerformanceEntries(performances);
}

}  // namespace

// A function-local static: every PresetLibrary made with the default argument shares this one
// flag, created on the first call.
std::once_flag& ProcessFactorySyncOnce() {
  static std::once_flag once;
  return once;
}

PresetLibrary::PresetLibrary(fs::path documentsFolder, fs::path appDataFolder, std::once_flag& factorySyncOnce,
                             std::span<const FactoryPresetRow> factoryTable)
    : mDocumentsFolder(std::move(documentsFolder)),
      mAppDataFolder(std::move(appDataFolder)),
      mFactorySyncOnce(factorySyncOnce),
      mFactoryTable(factoryTable) {}

LibraryFolders PresetLibrary::Folders() const { return GetLibraryFolders(mDocumentsFolder); }

nlohmann::json PresetLibrary::BuildDocument() {
  const LibraryFolders folders = Folders();
  std::error_code accessError;
  // The listing only tests whether the root can be read; it is never walked.
  fs::directory_iterator rootListing(folders.root, accessError);
  if (accessError) {
    const std::string detail = accessError.message();
    // Comparing with the last logged message keeps a lasting error from being logged on every
    // document; a different message is logged again.
    if (detail != mLoggedAccessError) {
      Log("PresetLibrary access error: %s (%d) root=%s", detail.c_str(), accessError.value(),
          PathToUtf8(folders.root).c_str());
      mLoggedAccessError = detail;
    }
  } else {
    // Clearing lets the same error be logged once more if it returns after a successful read.
    mLoggedAccessError.clear();
    // If the sync throws, call_once leaves the flag unset and a later document tries again;
    // otherwise it runs once per process, whichever PresetLibrary gets here first.
    std::call_once(mFactorySyncOnce, [&] {
      mRefusedFactoryState = FactoryPresets(folders, mAppDataFolder, mFactoryTable).refusedState;
    });
  }

  nlohmann::json voices;
  nlohmann::json performances;
  ListPresets(folders, voices, performances);
  ParseLibraryEntries(mVoiceEntries, voices);
  ParseLibraryEntries(mPerformanceEntries, performances);

  nlohmann::json document = nlohmann::json::object();
  document["presetRoot"] = PathToUtf8(folders.root);
  document["voices"] = std::move(voices);
  document["performances"] = std::move(performances);
  if (accessError) {
    document["accessError"] = true;
    document["accessErrorDetail"] = accessError.message();
  }
  return document;
}

void PresetLibrary::RefreshEntries() {
  nlohmann::json voices;
  nlohmann::json performances;
  ListPresets(Folders(), voices, performances);
  ParseLibraryEntries(mVoiceEntries, voices);
  ParseLibraryEntries(mPerformanceEntries, performances);
}

}  // namespace tarn
