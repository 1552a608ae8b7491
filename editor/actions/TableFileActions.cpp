// One table of the active Performance (octave or full-keyboard tuning,
// chord keys, program changes) saved as a table file or loaded from one.
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/actions/PresetActions.h"
#include "editor/bridge/FileDialogKinds.h"
#include "editor/library/LibraryPaths.h"
#include "patch/PerformancePublishing.h"
#include "patch/TableFile.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoPerformance = "No Performance is active";
// Indexed by TableKind value, so the order must match the kinds: kind 2 proposes "Chord".
constexpr std::array<const char*, 4> kProposedNames{"Octave", "Full", "Chord", "Program Change"};

void Answer(PresetActions& actions, const PresetActionRequest& request, std::string_view status,
            std::string_view message = "") {
  actions.SendResult(MakePresetActionStatus(request.operation, status, message));
}

// The request's table kind; nothing (with the answer sent) when unknown.
std::optional<TableKind> RequestTable(PresetActions& actions, const PresetActionRequest& request,
                                      std::string& name) {
  name = GetJsonString(request.body, "table", "");
  const TableKind kind = TableKindFromName(name);
  // A missing or unknown "table" maps to kTableKindNone and is refused.
  if (kind == kTableKindNone) {
    Answer(actions, request, "error", "Invalid table request");
    return std::nullopt;
  }
  return kind;
}

FileDialogKind TableDialogKind(TableKind kind) {
  // The kind is added to kOctaveTuning, so the table dialog kinds must follow it in TableKind
  // order.
  return static_cast<FileDialogKind>(static_cast<int>(FileDialogKind::kOctaveTuning) + kind);
}

nlohmann::json TableResult(const PresetActionRequest& request, const std::string& table, const fs::path& file) {
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["table"] = table;
  result["filePath"] = PathToUtf8(file);
  return result;
}

void SaveTable(PresetActions& actions, const PresetActionRequest& request) {
  std::string table;
  const std::optional<TableKind> kind = RequestTable(actions, request, table);
  if (!kind) return;
  PresetActionPlug& plug = actions.Plug();
  UiPatchState state = plug.PatchState();
  nlohmann::json document;
  const char* refusal = nullptr;
  PresetActions::PerformanceStamp stamp;
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    // SyncAudioSnapshotLocked runs under the same lock, before the pending Performance is read.
    plug.SyncAudioSnapshotLocked();
    const PendingPerformance& pending = state.performance.mPendingPerformance;
    if (!pending.active) {
      refusal = kNoPerformance;
    } else if (!WriteTableFile(pending.performance, *kind, "", document)) {
      refusal = "This table has not been received or edited yet";
    }
    // The stamp is taken even on refusal; it identifies the Performance the table was copied from.
    stamp = actions.StampPerformanceLocked();
  }
  if (refusal != nullptr) {
    Answer(actions, request, "error", refusal);
    return;
  }
  const std::string proposed = GetJsonString(request.body, "name", kProposedNames[static_cast<std::size_t>(*kind)]);
  std::optional<fs::path> chosen = actions.ChooseSaveFile(request.body, "path", TableDialogKind(*kind),
                                                          request.folders.tunings, proposed, request.folders);
  if (!chosen) {
    Answer(actions, request, "cancelled");
    return;
  }
  // The table was copied before the dialog; it must still be the one playing.
  if (actions.StampPerformance() != stamp) {
    Answer(actions, request, "error", kPerformanceChangedMessage);
    return;
  }
  // The stored name is the display name of the final path, after SaveFileOfKind has settled it.
  const fs::path file = editor::SaveFileOfKind(static_cast<int>(TableDialogKind(*kind)), *chosen);
  document["name"] = PresetDisplayName(file);
  std::string error;
  if (!WriteJsonFile(file, document, error)) {
    Answer(actions, request, "error", error);
    return;
  }
  actions.RememberWritablePath(file);
  Log("Performance: saved the %s table to '%s'", table.c_str(), PathToUtf8(file).c_str());
  actions.SendResult(TableResult(request, table, file));
}

void LoadTable(PresetActions& actions, const PresetActionRequest& request) {
  std::string table;
  const std::optional<TableKind> kind = RequestTable(actions, request, table);
  if (!kind) return;
  PresetActionPlug& plug = actions.Plug();
  const std::string given = GetJsonString(request.body, "path", "");
  fs::path file = Utf8ToPath(given);
  // An empty, NUL-holding or relative path opens the dialog. An absolute path is not checked for
  // existence here, which is left to LoadTableFile.
  if (given.empty() || given.find('\0') != std::string::npos || !file.is_absolute()) {
    std::optional<fs::path> chosen = plug.ShowFileDialog(TableDialogKind(*kind), false, request.folders.tunings, "");
    if (!chosen) {
      Answer(actions, request, "cancelled");
      return;
    }
    file = *chosen;
  }
  TableDocument document;
  std::string error;
  // The file is read and checked before the lock is taken, so a bad file leaves the Performance
  // untouched.
  if (!LoadTableFile(file, *kind, document, error)) {
    Answer(actions, request, "error", error);
    return;
  }

  UiPatchState state = plug.PatchState();
  {
    std::unique_lock<std::mutex> lock(state.stateMutex);
    plug.SyncAudioSnapshotLocked();
    PerformanceUiState& ui = state.performance;
    if (!ui.mPendingPerformance.active) {
      // Unlocked before answering, so SendResult runs without the patch-state mutex held.
      lock.unlock();
      Answer(actions, request, "error", kNoPerformance);
      return;
    }
    Performance copy = ui.mPendingPerformance.performance;
    ApplyTableDocument(document, copy);
    ui.mPendingPerformance.performance = copy;
    ui.mPendingGeneration = PublishPerformance(ui, state.publish, ui.mPendingPerformance.performance, true);
    ui.mPerformanceDirty = true;
    // The release store makes the Performance written above visible to any thread that reads the
    // flag with acquire ordering.
    state.publish.pushPerformanceState.store(true, std::memory_order_release);
  }
  Log("Performance: loaded the %s table from '%s'", table.c_str(), PathToUtf8(file).c_str());
  // The table is sent to the unit only after the lock has been released.
  plug.SendTableToUnit(table, "table loaded from a file");
  nlohmann::json result = TableResult(request, table, file);
  result["name"] = document.name;
  actions.SendResult(result);
}

}  // namespace

void RegisterTableFileActions(PresetActions& actions) {
  // The handlers capture actions by reference, so it must outlive the registrations.
  actions.Register("saveTableFile", [&actions](const PresetActionRequest& r) { SaveTable(actions, r); });
  actions.Register("loadTableFile", [&actions](const PresetActionRequest& r) { LoadTable(actions, r); });
}

}  // namespace tarn
