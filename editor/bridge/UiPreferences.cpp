/*
 * Holds the preferences as compact JSON text in mText. Load fills it from the file or from a
 * language seed, Save replaces it and writes it, and ReadKnobMode reads it back through
 * KnobModeFromPrefs. A file that Load could not use is recorded in mRefused, which Save passes to
 * SetAsideBeforeWriting before it writes.
 */
#include "editor/bridge/UiPreferences.h"

#include <nlohmann/json.hpp>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/bridge/FileWriters.h"

namespace tarn::editor {

namespace {

using nlohmann::json;

std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string OsLanguage(const std::function<const char*(const char*)>& getEnv) {
  // The first variable that is set and not empty decides, so LC_ALL=C gives "en" without LANG
  // being read.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getEnv(name);
    if (value == nullptr || value[0] == '\0') continue;
    // For a one-character value, value[1] is the terminator, so the test fails.
    const bool japanese = (value[0] == 'j' || value[0] == 'J') && (value[1] == 'a' || value[1] == 'A');
    return japanese ? "ja" : "en";
  }
  return "en";
}

int KnobModeFromPrefs(std::string_view compactJson) {
  // An empty text, unparsable JSON, a non-object, a missing or non-string knobMode, and any
  // unknown string all give 2.
  if (compactJson.empty()) return 2;
  const json prefs = ParseJsonText(compactJson);
  if (prefs.is_discarded() || !prefs.is_object()) return 2;
  const auto it = prefs.find("knobMode");
  if (it == prefs.end() || !it->is_string()) return 2;
  const std::string& mode = it->get_ref<const std::string&>();
  if (mode == "jump") return 0;
  if (mode == "pickup") return 1;
  return 2;
}

UiPreferences::UiPreferences(std::filesystem::path appDataFolder, std::string osLanguage)
    : mFolder(std::move(appDataFolder)), mLanguage(std::move(osLanguage)) {}

void UiPreferences::Load() {
  mText.clear();
  const std::filesystem::path path = PreferencesPath();
  std::error_code ec;
  // An error from exists counts as a missing file here.
  if (!std::filesystem::exists(path, ec)) {
    // The seed stays in memory; nothing is written until Save.
    mText = Compact(json{{"lang", mLanguage}});
    Log("UIPrefs: %s not found, seeding lang=%s from OS locale", PathToUtf8(path).c_str(), mLanguage.c_str());
    return;
  }
  json value;
  std::string error;
  if (!ReadJsonFile(path, value, error)) {
    Log("UIPrefs: load failed (%s)", error.c_str());
    // mText stays empty, since it was cleared above.
    Refuse(error);
    return;
  }
  if (!value.is_object()) {
    Log("UIPrefs: %s is not a JSON object, ignoring", PathToUtf8(path).c_str());
    Refuse(PathToUtf8(path) + " is not a JSON object");
    return;
  }
  mText = Compact(value);
  Log("UIPrefs: loaded %zu bytes from %s", mText.size(), PathToUtf8(path).c_str());
}

void UiPreferences::Save(std::string_view payload) {
  // Saved indented, the text grows; what is saved must read back under the
  // file's limit.
  if (payload.size() > kMaxJsonFileBytes / 4) {
    Log("UIPrefs: ignoring a payload of %zu bytes (more than %zu)", payload.size(), kMaxJsonFileBytes / 4);
    return;
  }
  const json value = ParseJsonText(payload);
  if (value.is_discarded() || !value.is_object()) {
    Log("UIPrefs: ignoring malformed payload (%zu bytes)", payload.size());
    return;
  }
  // mText takes the new text before the write, so it holds the page's value even when the
  // set-aside or the write fails.
  mText = Compact(value);
  const std::filesystem::path path = PreferencesPath();
  if (!SetAsideBeforeWriting(mRefused, "UIPrefs: ")) return;
  std::string error;
  // A failed write is only logged; it is not tried again.
  if (WriteJsonDocument(path, value, error)) {
    Log("UIPrefs: saved %zu bytes to %s", mText.size(), PathToUtf8(path).c_str());
  } else {
    Log("UIPrefs: save failed (%s)", error.c_str());
  }
}

// The file stays the user's: it is moved aside before a new one is written.
void UiPreferences::Refuse(std::string why) { mRefused.emplace(PreferencesPath(), std::move(why)); }

int UiPreferences::ReadKnobMode() const {
  const int mode = KnobModeFromPrefs(mText);
  Log("UIPrefs: knobMode=%d", mode);
  return mode;
}

}  // namespace tarn::editor
