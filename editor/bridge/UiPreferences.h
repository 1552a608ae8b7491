#pragma once
// The page's UI preferences ("preferences.json" in the application-data
// folder, message 205) and the knob mode they give the controller mapping.
// The plug-in interprets only "knobMode"; every other key is kept as the
// page sent it. UI thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/FileAside.h"

namespace tarn::editor {

// "ja" when the user's locale (LC_ALL, else LC_MESSAGES, else LANG; the
// first that is set and not empty) begins with "ja" in any case, else "en".
// getEnv returns null for a missing variable.
std::string OsLanguage(const std::function<const char*(const char*)>& getEnv);

// 0 jump, 1 pickup, 2 scaling (also for anything that is not one of those).
int KnobModeFromPrefs(std::string_view compactJson);

class UiPreferences {
 public:
  UiPreferences(std::filesystem::path appDataFolder, std::string osLanguage);

  std::filesystem::path PreferencesPath() const { return mFolder / "preferences.json"; }

  // Reads the file into Text(); without a file, seeds {"lang": OS language}
  // in memory only. A file that cannot be used is set aside (Refused()).
  void Load();
  // A UIPrefs payload: a JSON object replaces Text() and is written to the
  // file (unless a refused file could not be set aside); anything else
  // changes nothing.
  void Save(std::string_view payload);
  // An empty UIPrefs payload: forgets the text in memory, the file stays.
  void Clear() { mText.clear(); }
  // The knob mode of Text(), logged.
  int ReadKnobMode() const;

  // Compact JSON text, keys sorted; empty when there are none.
  const std::string& Text() const { return mText; }
  const std::optional<RefusedFile>& Refused() const { return mRefused; }

 private:
  void Refuse(std::string why);

  std::filesystem::path mFolder;
  std::string mLanguage;
  std::string mText;
  std::optional<RefusedFile> mRefused;
};

}  // namespace tarn::editor
