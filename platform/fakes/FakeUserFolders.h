/*
 * A UserFolders whose three folders are plain public paths, returned as they stand; a test sets
 * them at construction, from one root or one by one, or assigns the fields later, and nothing is
 * created on disk.
 */
#pragma once
// Per-user folders that point wherever a test chose.

#include <filesystem>

#include "platform/UserFolders.h"

namespace tarn::platform {

class FakeUserFolders final : public UserFolders {
 public:
  // Every folder inside root: "appdata", "documents" and "localdata".
  explicit FakeUserFolders(const std::filesystem::path& root)
      : appData(root / "appdata"), documents(root / "documents"), localData(root / "localdata") {}
  // Takes each folder as given, with no check that it exists or differs from the others.
  FakeUserFolders(std::filesystem::path appDataFolder, std::filesystem::path documentsFolder,
                  std::filesystem::path localDataFolder)
      : appData(std::move(appDataFolder)), documents(std::move(documentsFolder)), localData(std::move(localDataFolder)) {}

  std::filesystem::path AppDataFolder() const override { return appData; }
  std::filesystem::path DocumentsFolder() const override { return documents; }
  std::filesystem::path LocalAppDataFolder() const override { return localData; }

  std::filesystem::path appData;
  std::filesystem::path documents;
  std::filesystem::path localData;
};

}  // namespace tarn::platform
