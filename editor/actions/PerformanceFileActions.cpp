// The Performance's file actions: back to the Performance from the Single,
// loading a Performance file or one of the compiled-in Init Performances,
// saving the Performance (or the dormant one while the Single plays).
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/actions/PresetActions.h"
#include "editor/library/LibraryPaths.h"
#include "patch/EffectSnapshot.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceEditPaths.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"
#include "patch/PerformanceValidation.h"
#include "patch/VoiceFile.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The fade length that both select and load request before they change what plays.
constexpr double kSwitchRampSeconds = 0.04;
// Shared by both refusals in save: a request path that names a compiled-in Performance, and a
// chosen file inside the "- Initialize" folder.
constexpr const char* kReadOnlyMessage = "Initialize is read-only. Save in another folder.";

// Used on every failure or cancel path, so the answer carries no "values" or "fileRef". An empty
// message is dropped by MakePresetActionStatus.
void Answer(PresetActions& actions, const PresetActionRequest& request, std::string_view status,
            std::string_view message = "") {
  actions.SendResult(MakePresetActionStatus(request.operation, status, message));
}

// When Performance mode is already on, only "ok" with an empty "values" is sent. Otherwise the
// fade is requested, and the dormant Performance is reactivated; the unit gets the PCED only when
// that call returns true. The answer is "ok" either way.
void SelectPerformance(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  nlohmann::json values = nlohmann::json::object();
  if (!plug.PerformanceActive()) {
    UiPatchState state = plug.PatchState();
    plug.RequestFadeRamp(kSwitchRampSeconds);
    if (ReactivateDormantPerformance(state.stateMutex, state.performance, state.publish, plug.EffectParams(),
                                     state.effects, &values)) {
      plug.SendPcedToUnit("Performance selected");
    }
  }
  // Unlike Answer, this result carries the effect and patch-volume parameters that the
  // reactivation set, or an empty object.
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["values"] = std::move(values);
  actions.SendResult(result);
}

// What a load reads before anything changes: the record, the document (for
// its effects and patch volume), the path to remember and the page's entry.
struct LoadedPerformance {
  // The parsed Performance that will replace the pending one.
  Performance record;
  // Kept past the locked swap, because the effects and the patch volume are applied after the
  // mutex is released.
  nlohmann::json document;
  // The row's own path for a compiled-in Performance, else the absolute, lexically normal UTF-8
  // path. It becomes mPerformancePath.
  std::string path;
  // {isBuiltin, name, path} for a compiled-in row, else the library entry. It is returned to the
  // page as "fileRef".
  nlohmann::json fileRef;
};

// The compiled-in row, the library file or the file chosen in the dialog;
// nothing (with the answer sent) when there is none to load.
std::optional<LoadedPerformance> ReadPerformanceToLoad(PresetActions& actions, const PresetActionRequest& request) {
  // The compiled-in table is checked first, so a path that matches an Init Performance never
  // touches the disk. An empty path means the open dialog.
  const std::string path = GetJsonString(request.body, "path", "");
  LoadedPerformance loaded;
  if (const std::optional<int> row = FindInitPerformance(path)) {
    const InitPerformanceRow& init = InitPerformanceTable()[static_cast<std::size_t>(*row)];
    // Parsing with exceptions off gives a discarded value instead of throwing; it is checked on
    // the next line.
    loaded.document = nlohmann::json::parse(init.text, nullptr, false);
    if (loaded.document.is_discarded() || !ReadPerformanceJson(loaded.document, loaded.record)) {
      Answer(actions, request, "error", "Invalid embedded Performance");
      return std::nullopt;
    }
    loaded.path = init.path;
    loaded.fileRef = {{"isBuiltin", true}, {"name", PresetStem(init.path)}, {"path", init.path}};
    return loaded;
  }

  fs::path file;
  if (!path.empty()) {
    // A named path must pass ResolvePerformancePath against the Performances folder; otherwise
    // nothing is read and an error is answered.
    if (!ResolvePerformancePath(path, request.folders.performances, file)) {
      Answer(actions, request, "error", "Invalid performance path");
      return std::nullopt;
    }
  } else {
    std::optional<fs::path> chosen =
        actions.Plug().ShowFileDialog(FileDialogKind::kPerformance, false, request.folders.performances, "");
    if (!chosen) {
      Answer(actions, request, "cancelled");
      return std::nullopt;
    }
    file = *chosen;
    // Remembered so that a later save naming this same path skips the dialog (see MayWrite).
    actions.RememberWritablePath(file);
  }
  std::string error;
  if (!ReadJsonFile(file, loaded.document, error)) {
    // The reader's own text is preferred; the fixed message covers a failure that left it empty.
    Answer(actions, request, "error", error.empty() ? "Failed to read Performance state" : error);
    return std::nullopt;
  }
  if (!ReadPerformanceJson(loaded.document, loaded.record)) {
    Answer(actions, request, "error", "Invalid or incomplete Performance state");
    return std::nullopt;
  }
  loaded.path = PathToUtf8(fs::absolute(file).lexically_normal());
  loaded.fileRef = MakeLibraryEntry(file, request.folders.performances);
  return loaded;
}

// Everything is read and validated before anything changes, so a failed or cancelled read leaves
// the playing state untouched (its answer is already sent). The swap then happens under the mutex,
// and the effects are applied outside it.
void LoadPerformance(PresetActions& actions, const PresetActionRequest& request) {
  std::optional<LoadedPerformance> loaded = ReadPerformanceToLoad(actions, request);
  if (!loaded) return;
  PresetActionPlug& plug = actions.Plug();
  UiPatchState state = plug.PatchState();

  plug.RequestFadeRamp(kSwitchRampSeconds);
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    PerformanceUiState& ui = state.performance;
    ui.mPendingPerformance.performance = loaded->record;
    ui.mPendingPerformance.active = true;
    // Raised while the mutex is held, together with the new pending Performance and its
    // generation.
    state.publish.pushPerformanceState.store(true, std::memory_order_release);
    ui.mPendingGeneration = PublishPerformance(ui, state.publish, ui.mPendingPerformance.performance, true);
    ui.mUiPerformanceActive = true;
    // Any Performance parked as dormant is dropped, so the loaded one is the only Performance
    // left.
    ui.mDormantPerformance.held = false;
    ui.mPerformancePath = loaded->path;
    // A freshly loaded Performance matches its file, so there is nothing to save yet.
    ui.mPerformanceDirty = false;
    Log("Performance: loaded '%s' generation=%llu", ui.mPerformancePath.c_str(),
        static_cast<unsigned long long>(ui.mPendingGeneration));
  }

  // A document without effects brings the default settings, not the ones
  // that happen to be live.
  nlohmann::json values = nlohmann::json::object();
  EffectParamAccess& effectParams = plug.EffectParams();
  const double volume = VoiceDocumentVolume(plug.VoiceParams(), loaded->document);
  const EffectChainSnapshot snapshot =
      EffectSnapshotFromJson(GetJsonObject(loaded->document, "effects"), DefaultEffectSnapshot(effectParams));
  // The effect snapshot is applied after the lock is released; values collects the parameters set,
  // and they go back to the page.
  ParkAndApplyEffectSnapshot(effectParams, state.effects, snapshot, volume, &values);
  plug.SendPcedToUnit("Performance loaded");

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["fileRef"] = std::move(loaded->fileRef);
  result["values"] = std::move(values);
  actions.SendResult(result);
}

// A path inside the Performances folder's "- Initialize" folder, where the
// compiled-in Performances are listed.
bool LiesInInitializeFolder(const fs::path& file, const fs::path& performancesFolder) {
  // For example, with the folder "/lib/Perf" and the file "/lib/Perf/- Initialize/A.json", the
  // relative form is "- Initialize/A.json" and the result is true. "- Initializer/x" matches
  // neither prefix, because the separator is part of the test.
  const std::string relative =
      PathToUtf8(file.lexically_normal().lexically_relative(performancesFolder.lexically_normal()));
  // rfind with position 0 is a prefix test. Both separators are accepted because the string
  // follows the platform's form.
  return relative.rfind("- Initialize/", 0) == 0 || relative.rfind("- Initialize\\", 0) == 0;
}

// The document's "effects" and "patch": the live settings while they are
// the active Performance's, else those stored for it.
void AddEffectSettings(PresetActionPlug& plug, nlohmann::json& document) {
  UiPatchState state = plug.PatchState();
  bool live = false;
  StoredEffectSettings stored;
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    // Both flags are read in one lock, so a Performance that is active but whose effects are not
    // the live ones falls back to the stored copy.
    live = state.performance.mPendingPerformance.active && state.effects.mLiveSnapshotIsPerformance;
    // The stored settings are copied under the lock and used after it is released.
    stored = state.effects.mDormantEffects;
  }
  EffectParamAccess& params = plug.EffectParams();
  if (live) {
    // The live branch captures the effect parameters and the patch volume at the time of the save,
    // not when the Performance was copied.
    document["effects"] = EffectSnapshotToJson(CaptureEffectSnapshot(params));
    document["patch"] = PatchToJson(params.PatchVolumeDb());
  } else {
    document["effects"] = EffectSnapshotToJson(stored.snapshot);
    document["patch"] = PatchToJson(stored.patchVolumeDb);
  }
}

// After a save: the file is the Performance's, nothing is unsaved, and the
// Performance takes the file's name.
void AdoptSavedFile(PresetActionPlug& plug, const fs::path& file, const std::array<char, kPerformanceNameLength>& name) {
  // The path, the dirty flags and the rename are all changed under one lock. The state push is
  // raised afterwards, and only when the pending Performance itself was renamed.
  UiPatchState state = plug.PatchState();
  RenameOutcome renamed = RenameOutcome::Nothing;
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    PerformanceUiState& ui = state.performance;
    ui.mPerformancePath = PathToUtf8(file);
    ui.mPerformanceDirty = false;
    state.effects.mPerformanceEffectsEdited.store(false);
    PerformanceEditTarget target{state.publish.editQueue,
                                 state.publish.journal,
                                 ui.mPendingPerformance.performance,
                                 ui.mPendingPerformance.active,
                                 ui.mPendingGeneration,
                                 state.publish.programChangeTable};
    // The dormant Performance is passed only when one is held; otherwise null, and only the
    // pending side can be renamed.
    renamed = RenamePerformanceByEditsLocked(target, name,
                                             ui.mDormantPerformance.held ? &ui.mDormantPerformance.performance : nullptr);
  }
  if (renamed == RenameOutcome::PendingRenamed) state.publish.pushPerformanceState.store(true, std::memory_order_release);
}

void SavePerformance(PresetActions& actions, const PresetActionRequest& request) {
  PresetActionPlug& plug = actions.Plug();
  // "Init" is proposed to the dialog when the page sends no default name.
  const std::string defaultName = GetJsonString(request.body, "defaultName", "Init");

  UiPatchState state = plug.PatchState();
  std::optional<Performance> copy;
  PresetActions::PerformanceStamp stamp;
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    const PerformanceUiState& ui = state.performance;
    // The pending Performance, when active, takes precedence over a dormant one; with neither,
    // copy stays empty and the save answers an error.
    if (ui.mPendingPerformance.active) {
      copy = ui.mPendingPerformance.performance;
    } else if (ui.mDormantPerformance.held) {
      copy = ui.mDormantPerformance.performance;
    }
    // Taken in the same lock as the copy, so the stamp names exactly what was copied.
    stamp = actions.StampPerformanceLocked();
  }
  nlohmann::json document;
  // This first serialization rejects an invalid Performance before any dialog opens; document is
  // rewritten at the later call.
  if (!copy || !WritePerformanceJson(*copy, document)) {
    Answer(actions, request, "error", "No valid Performance is loaded");
    return;
  }
  if (!MaxNotesFit(copy->common, plug.PolyphonyVoices())) {
    Answer(actions, request, "error", "The Performance assigns more voices than the Polyphony setting allows");
    return;
  }
  // A request path that names a compiled-in Performance is refused before the dialog; a dialog
  // choice inside "- Initialize" is refused after it.
  if (FindInitPerformance(GetJsonString(request.body, "path", ""))) {
    Answer(actions, request, "error", kReadOnlyMessage);
    return;
  }
  std::optional<fs::path> chosen = actions.ChooseSaveFile(request.body, "path", FileDialogKind::kPerformance,
                                                          request.folders.performances, defaultName, request.folders);
  if (!chosen) {
    Answer(actions, request, "cancelled");
    return;
  }
  if (LiesInInitializeFolder(*chosen, request.folders.performances)) {
    Answer(actions, request, "error", kReadOnlyMessage);
    return;
  }
  // The dialog let the window's loop run: what was copied must still be
  // what plays, or the file would not hold the Performance it is named for.
  if (actions.StampPerformance() != stamp) {
    Answer(actions, request, "error", kPerformanceChangedMessage);
    return;
  }
  fs::path file = *chosen;
  // The extension is forced before the display name is taken from the file.
  ForcePresetExtension(file, false);

  // The copy takes its name from the file. The file's text and AdoptSavedFile's rename then use
  // the same name.
  copy->common.name = HardwareName10(PresetDisplayName(file), copy->common.name);
  // Serialized again, because the name in the copy has changed since the check above.
  if (!WritePerformanceJson(*copy, document)) {
    Answer(actions, request, "error", "No valid Performance is loaded");
    return;
  }
  // The effects are read now, after the dialog, not at copy time.
  AddEffectSettings(plug, document);
  std::string error;
  if (!WriteJsonFile(file, document, error)) {
    Answer(actions, request, "error", error.empty() ? "Failed to save Performance state" : error);
    return;
  }
  // The written file is remembered, so the page may name it in a later save without a dialog.
  actions.RememberWritablePath(file);
  // State is adopted only after the write succeeded; a failed write leaves the path and the dirty
  // flag as they were.
  AdoptSavedFile(plug, file, copy->common.name);

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["fileRef"] = MakeLibraryEntry(file, request.folders.performances);
  actions.SendResult(result);
  // The library is re-sent after the result, so the page can list the new file.
  plug.SendPresetLibrary();
}

}  // namespace

void RegisterPerformanceFileActions(PresetActions& actions) {
  // Each lambda holds a reference to actions; the lambdas are stored in actions' own map, so they
  // cannot outlive it.
  actions.Register("selectPerformance", [&actions](const PresetActionRequest& r) { SelectPerformance(actions, r); });
  actions.Register("loadPerformance", [&actions](const PresetActionRequest& r) { LoadPerformance(actions, r); });
  actions.Register("savePerformance", [&actions](const PresetActionRequest& r) { SavePerformance(actions, r); });
}

}  // namespace tarn
