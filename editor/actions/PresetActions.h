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

#include <cstdint>
#include <deque>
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

  // One request: the payload as UTF-8 JSON text. A request that arrives
  // while another is still being handled (its dialog is open and the
  // window's loop runs meanwhile: a preset step, a click) waits until that
  // one has answered, and then runs in arrival order.
  void HandlePresetAction(std::string_view payload);
  std::size_t DeferredCount() const { return mDeferred.size(); }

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

  // What names the Performance's state: its generation and the edit queue's
  // counter. An action that copied the Performance before a dialog compares
  // them afterwards, so that it never saves or renames a Performance that
  // changed meanwhile. Takes the state mutex.
  struct PerformanceStamp {
    uint64_t generation = 0;
    uint64_t sequence = 0;
    friend bool operator==(const PerformanceStamp&, const PerformanceStamp&) = default;
  };
  PerformanceStamp StampPerformance();
  // The caller holds the state mutex.
  PerformanceStamp StampPerformanceLocked();

  // The library path of the voice last loaded or saved through an action;
  // empty until then.
  const std::string& CurrentVoicePath() const { return mCurrentVoicePath; }
  void SetCurrentVoicePath(std::string path) { mCurrentVoicePath = std::move(path); }

 private:
  void HandleOne(std::string_view payload);
  void Dispatch(const nlohmann::json& request, const std::string& operation);

  PresetActionPlug& mPlug;
  std::map<std::string, Operation, std::less<>> mOperations;
  std::set<std::string> mWritablePaths;
  std::string mCurrentVoicePath;
  bool mHandling = false;
  std::deque<std::string> mDeferred;
};

// The message of an action refused because the Performance changed while
// its dialog was open.
inline constexpr const char* kPerformanceChangedMessage =
    "The Performance changed while the dialog was open; nothing was saved. Please try again.";

// The operations of the Single: "selectSingle", "loadVoice", "saveVoice".
void RegisterVoiceActions(PresetActions& actions);
// "selectPerformance", "loadPerformance", "savePerformance".
void RegisterPerformanceFileActions(PresetActions& actions);
// "editPerformancePart", "editPerformanceCommon", "editPerformanceParameter",
// "initPerformanceTable", "setPerformanceSolo".
void RegisterPerformanceEditActions(PresetActions& actions);
// "loadPartVoice", "capturePartVoice", "editPartVoiceInSingle", "savePartVoice".
void RegisterPartVoiceActions(PresetActions& actions);
// "saveTableFile", "loadTableFile".
void RegisterTableFileActions(PresetActions& actions);

}  // namespace tarn
