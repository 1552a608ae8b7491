#pragma once
// The preset actions the editor page asks for (tag 202): one request, one
// JSON object {"operation", arguments}, answered by exactly one result
// document (tag 203) except where an operation says otherwise. This is the
// frame every request goes through (the audio snapshot picked up, parsing,
// the cancel and busy rules, the library folders, the unknown operation)
// and what the operations share: file targets and dialogs, and the voice
// path stepping walks from. The operation families register themselves.
// UI thread only.
//
// Absolute paths from the page are not trusted to write: a save or an
// import writes at an absolute path only when it lies in the library or
// when a dialog of this object chose it; anything else opens the dialog, so
// that a page can never make the plug-in write where the user did not ask.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/actions/PresetActionPlug.h"
#include "editor/library/LibraryFolders.h"

namespace tarn {

struct PresetActionRequest {
  const nlohmann::json& body;  // the whole request object
  const std::string& operation;
  const LibraryFolders& folders;
};

class PresetActions {
 public:
  using Operation = std::function<void(const PresetActionRequest&)>;

  // The operations built so far are registered at once.
  explicit PresetActions(PresetActionPlug& plug);
  PresetActions(const PresetActions&) = delete;
  PresetActions& operator=(const PresetActions&) = delete;

  // One request: the payload as UTF-8 JSON text.
  void HandlePresetAction(std::string_view payload);

  // Adds (or replaces) the operation of that exact name.
  void Register(std::string name, Operation operation);
  bool Supports(std::string_view name) const;

  // --- For the operations ----------------------------------------------------
  PresetActionPlug& Plug() { return mPlug; }
  void SendResult(const nlohmann::json& result) { mPlug.SendPresetActionResult(result); }

  // The file a save writes: the request's member key when it is an absolute
  // path that may be written (in the library, or chosen in a dialog of this
  // object), else the save dialog's choice; nothing when it was cancelled.
  std::optional<std::filesystem::path> ChooseSaveFile(const nlohmann::json& request, std::string_view key,
                                                      FileDialogKind kind, const std::filesystem::path& startFolder,
                                                      const std::string& proposedName,
                                                      const LibraryFolders& folders);
  // The folder an import writes into, by the same rule with the folder
  // picker; the folder is created. Returns "" (success), "cancelled" or
  // "error".
  std::string ResolveFolderArgument(const nlohmann::json& request, std::string_view key,
                                    const std::filesystem::path& startFolder, const std::string& title,
                                    const LibraryFolders& folders, std::filesystem::path& folder);
  // A path that a dialog of this object chose, or a file the object wrote
  // there, may be written again when the page names it.
  void RememberWritablePath(const std::filesystem::path& path);
  bool MayWrite(const std::filesystem::path& path, const LibraryFolders& folders) const;

  // The library path of the voice last loaded or saved through an action;
  // empty until then.
  const std::string& CurrentVoicePath() const { return mCurrentVoicePath; }
  void SetCurrentVoicePath(std::string path) { mCurrentVoicePath = std::move(path); }

 private:
  void Dispatch(const nlohmann::json& request, const std::string& operation);

  PresetActionPlug& mPlug;
  std::map<std::string, Operation, std::less<>> mOperations;
  std::set<std::string> mWritablePaths;
  std::string mCurrentVoicePath;
};

// The operations of the Single: "selectSingle", "loadVoice", "saveVoice".
void RegisterVoiceActions(PresetActions& actions);

}  // namespace tarn
