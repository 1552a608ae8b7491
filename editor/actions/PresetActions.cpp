/*
 * Receives each preset-action payload, runs it through the sync, parse, cancel and busy checks,
 * and hands it to the operation registered under its name. Requests that arrive while one is still
 * being handled, as when a dialog pumps the window's loop, are queued and run afterwards in
 * arrival order. It also keeps the set of paths that dialogs chose or saves wrote, which gates
 * where saves and folder imports may write without asking. The Performance stamp (generation plus
 * edit-queue counter) lets operations detect changes made while their dialog was open.
 */
#include "editor/actions/PresetActions.h"

#include <system_error>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/library/LibraryPaths.h"

namespace tarn {
namespace {

constexpr const char* kBusyMessage = "A Performance import from the TX81Z is in progress.";

// The form under which a writable path is remembered: absolute, "." and
// ".." taken out lexically.
std::string WritableKey(const std::filesystem::path& path) {
  // Lexical only: "/a/./b" and "/a/b" match, but links are not resolved, and a relative path is
  // resolved against the current directory.
  return std::filesystem::absolute(path).lexically_normal().string();
}

// A path the page sent as text, absolute or not; nothing when not a string.
std::filesystem::path RequestPath(const nlohmann::json& request, std::string_view key) {
  const std::string text = GetJsonString(request, std::string(key), "");
  // An empty or NUL-containing text gives an empty path, which is not absolute, so callers fall
  // back to a dialog.
  if (text.empty() || text.find('\0') != std::string::npos) return {};
  return Utf8ToPath(text);
}

}  // namespace

// More than this many requests waiting behind an open dialog are dropped:
// the page sends one per click, so only a runaway sender gets there.
constexpr std::size_t kMaxDeferredRequests = 64;

// Register replaces by name, so a family registered later would override an earlier one's
// operation of the same name.
PresetActions::PresetActions(PresetActionPlug& plug) : mPlug(plug) {
  RegisterVoiceActions(*this);
  RegisterPerformanceFileActions(*this);
  RegisterPerformanceEditActions(*this);
  RegisterPartVoiceActions(*this);
  RegisterTableFileActions(*this);
}

void PresetActions::Register(std::string name, Operation operation) {
  mOperations[std::move(name)] = std::move(operation);
}

bool PresetActions::Supports(std::string_view name) const { return mOperations.find(name) != mOperations.end(); }

void PresetActions::HandlePresetAction(std::string_view payload) {
  // Set while a handler runs; a call arriving now comes from inside that handler's dialog loop.
  if (mHandling) {
    if (mDeferred.size() >= kMaxDeferredRequests) {
      Log("PresetAction: %zu requests wait behind an open dialog; dropped one", mDeferred.size());
      return;
    }
    // The payload is copied into a string, because the view need not outlive this call.
    mDeferred.emplace_back(payload);
    return;
  }
  // The flag is cleared even if a handler throws, so later requests are not deferred forever.
  struct HandlingScope {
    bool& flag;
    explicit HandlingScope(bool& f) : flag(f) { flag = true; }
    ~HandlingScope() { flag = false; }
  } scope(mHandling);
  HandleOne(payload);
  // Requests deferred while deferred ones run are appended to the back and drained here too.
  while (!mDeferred.empty()) {
    const std::string next = std::move(mDeferred.front());
    mDeferred.pop_front();
    HandleOne(next);
  }
}

PresetActions::PerformanceStamp PresetActions::StampPerformance() {
  UiPatchState state = mPlug.PatchState();
  std::lock_guard<std::mutex> lock(state.stateMutex);
  return StampPerformanceLocked();
}

PresetActions::PerformanceStamp PresetActions::StampPerformanceLocked() {
  // The caller already holds the mutex; it is not taken again here.
  UiPatchState state = mPlug.PatchState();
  return {state.performance.mPendingGeneration, state.publish.editQueue.SequenceCounter()};
}

void PresetActions::HandleOne(std::string_view payload) {
  // Synced before parsing, so even a malformed request re-bases the UI state.
  mPlug.SyncAudioSnapshot();

  nlohmann::json request = ParseJsonText(payload);
  if (!request.is_object()) {
    SendResult(MakePresetActionStatus("unknown", "error", "Failed to parse preset action JSON"));
    return;
  }
  const std::string operation = GetJsonString(request, "operation", "");

  // The cancel gets no result document, and it is honoured while an import runs.
  if (operation == "cancelHardwarePerformanceRead") {
    mPlug.CancelHardwarePerformanceRead();
    return;
  }
  // Only the library refresh may run during an import; anything else is answered with the busy
  // message.
  if (mPlug.HardwareDumpJobRuns() && operation != "refreshLibrary") {
    SendResult(MakePresetActionStatus(operation, "error", kBusyMessage));
    return;
  }
  Dispatch(request, operation);
}

void PresetActions::Dispatch(const nlohmann::json& request, const std::string& operation) {
  // Fetched first, so that folders missing on disk are created even for a refresh.
  const LibraryFolders folders = mPlug.GetLibraryFolders();
  if (operation == "refreshLibrary") {
    mPlug.SendPresetLibrary();
    return;
  }
  const auto found = mOperations.find(operation);
  if (found == mOperations.end()) {
    SendResult(MakePresetActionStatus(operation.empty() ? "unknown" : operation, "error", "Unsupported preset action"));
    return;
  }
  // The request holds references to these locals, valid only for this call.
  found->second(PresetActionRequest{request, operation, folders});
}

void PresetActions::RememberWritablePath(const std::filesystem::path& path) { mWritablePaths.insert(WritableKey(path)); }

bool PresetActions::MayWrite(const std::filesystem::path& path, const LibraryFolders& folders) const {
  // A remembered path, or any path inside the library root; an empty root allows only remembered
  // paths.
  if (mWritablePaths.count(WritableKey(path)) != 0) return true;
  std::filesystem::path relative;
  return !folders.root.empty() && RelativeToLibrary(path, folders.root, relative);
}

std::optional<std::filesystem::path> PresetActions::ChooseSaveFile(const nlohmann::json& request, std::string_view key,
                                                                   FileDialogKind kind,
                                                                   const std::filesystem::path& startFolder,
                                                                   const std::string& proposedName,
                                                                   const LibraryFolders& folders) {
  const std::filesystem::path given = RequestPath(request, key);
  // A missing or relative path goes straight to the dialog; only an absolute one that is not
  // allowed gets logged.
  if (given.is_absolute()) {
    if (MayWrite(given, folders)) return given;
    Log("PresetAction: %s names a file outside the library that no dialog chose; asking the user",
        PathToUtf8(given).c_str());
  }
  // The dialog's choice is not remembered here; callers remember it after their write succeeds.
  std::optional<std::filesystem::path> chosen = mPlug.ShowFileDialog(kind, true, startFolder, proposedName);
  return chosen;
}

std::string PresetActions::ResolveFolderArgument(const nlohmann::json& request, std::string_view key,
                                                 const std::filesystem::path& startFolder, const std::string& title,
                                                 const LibraryFolders& folders, std::filesystem::path& folder) {
  folder = RequestPath(request, key);
  if (!folder.is_absolute() || !MayWrite(folder, folders)) {
    if (folder.is_absolute()) {
      Log("PresetAction: %s names a folder outside the library that no dialog chose; asking the user",
          PathToUtf8(folder).c_str());
    }
    std::optional<std::filesystem::path> picked = mPlug.PickFolder(startFolder, title);
    if (!picked) return "cancelled";
    folder = *picked;
    // A picked folder is remembered, so a later request may name it without the picker.
    RememberWritablePath(folder);
  }
  std::error_code error;
  // With the error_code form nothing throws; the result rests on is_directory, so a folder that
  // already exists gives "".
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error) ? "" : "error";
}

}  // namespace tarn
