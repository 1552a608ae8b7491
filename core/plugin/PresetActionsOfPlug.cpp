/*
 * Forwards each call of the preset actions to the plug-in object, reaching its private members as
 * a friend and keeping no state of its own. Calls that touch the UI-side Performance state either
 * take the object's state mutex themselves or pass it to the free function that does the work.
 * Action results are logged before they go to the page.
 */
#include "core/plugin/PresetActionsOfPlug.h"

#include "core/base/Log.h"
#include "core/engine/PerformanceEngine.h"
#include "core/plugin/Tarnwick.h"
#include "patch/PerformancePublishing.h"

namespace tarn {

void PresetActionsOfPlug::SyncAudioSnapshot() {
  // Takes the mutex that the plug-in's re-basing requires its caller to hold. Callers already
  // holding it use SyncAudioSnapshotLocked, since locking the std::mutex twice is not allowed.
  std::lock_guard<std::mutex> lock(mPlug.mStateMutex);
  mPlug.SyncAudioSnapshot();
}

bool PresetActionsOfPlug::HardwareDumpJobRuns() const { return mPlug.HardwareDumpJobRuns(); }

void PresetActionsOfPlug::CancelHardwarePerformanceRead() { mPlug.CancelHardwarePerformanceRead(); }

LibraryFolders PresetActionsOfPlug::GetLibraryFolders() { return mPlug.mPresetLibrary.Folders(); }

void PresetActionsOfPlug::SendPresetLibrary() { mPlug.SendPresetLibrary(); }

void PresetActionsOfPlug::SendPresetActionResult(const nlohmann::json& result) {
  // Falls back when the key is missing or holds a non-string, so a malformed result still logs:
  // {"operation":"load","status":3} logs "PresetAction: load -> ?".
  auto text = [&result](const char* key, const char* fallback) {
    const auto found = result.find(key);
    return found != result.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
  };
  const std::string message = text("message", "");
  // The ": " separator appears only with a non-empty message, giving "load -> ok" or "load -> ok:
  // done".
  Log("PresetAction: %s -> %s%s%s", text("operation", "?").c_str(), text("status", "?").c_str(),
      message.empty() ? "" : ": ", message.c_str());
  // The page gets the result unchanged under tag 203; the fallbacks only shape the log line.
  mPlug.SendJsonToEditor(203, result);
}

std::optional<std::filesystem::path> PresetActionsOfPlug::ShowFileDialog(FileDialogKind kind, bool save,
                                                                         const std::filesystem::path& startFolder,
                                                                         const std::string& proposedName) {
  return mPlug.ShowFileDialog(kind, save, startFolder, proposedName);
}

std::optional<std::filesystem::path> PresetActionsOfPlug::PickFolder(const std::filesystem::path& startFolder,
                                                                     const std::string& title) {
  return mPlug.PickFolder(startFolder, title);
}

// The state-chunk view also serves as the voice parameter access.
VoiceParamAccess& PresetActionsOfPlug::VoiceParams() { return mPlug.mChunkPlugin; }

bool PresetActionsOfPlug::PerformanceActive() {
  // The pending Performance is UI-side state guarded by this mutex.
  std::lock_guard<std::mutex> lock(mPlug.mStateMutex);
  return mPlug.mPerformanceUi.mPendingPerformance.active;
}

void PresetActionsOfPlug::RequestFadeRamp(double seconds) { mPlug.RequestFadeRamp(seconds); }

void PresetActionsOfPlug::SelectSingle(nlohmann::json& values) {
  tarn::SelectSingle(mPlug.mStateMutex, mPlug.mPerformanceUi, mPlug.mPublishLinks, mPlug.mEffectParams,
                     mPlug.mEffectSnapshots, &values);
}

void PresetActionsOfPlug::SingleNotesOff() { mPlug.RequestSingleNotesOff(); }

void PresetActionsOfPlug::SendVoiceToUnit(std::string_view reason) { mPlug.SendVoiceToUnit(reason); }

void PresetActionsOfPlug::SetPatchName(const std::string& name) { mPlug.mCurrentVoiceName = name; }

void PresetActionsOfPlug::SetBankStatePatch(const nlohmann::json& fileRef) {
  tarn::SetBankStatePatch(mPlug.mBankStateMutex, mPlug.mBankState, fileRef);
}

std::string PresetActionsOfPlug::BankStateText() { return mPlug.BankState(); }

UiPatchState PresetActionsOfPlug::PatchState() { return mPlug.PatchState(); }

EffectParamAccess& PresetActionsOfPlug::EffectParams() { return mPlug.mEffectParams; }

// No lock here; the caller must already hold the state mutex.
void PresetActionsOfPlug::SyncAudioSnapshotLocked() { mPlug.SyncAudioSnapshot(); }

int PresetActionsOfPlug::PolyphonyVoices() { return mPlug.GetPolyphonyVoices(); }

PerformanceEditPushResult PresetActionsOfPlug::QueuePerformanceEdit(const PerformanceEdit& edit,
                                                                    std::string_view generationText) {
  return mPlug.QueuePerformanceEdit(edit, generationText);
}

void PresetActionsOfPlug::MirrorPerformanceEditToUnit(const PerformanceEdit& edit) {
  mPlug.MirrorPerformanceEditToUnit(edit);
}

void PresetActionsOfPlug::SendPcedToUnit(std::string_view reason) { mPlug.SendPcedToUnit(reason); }

void PresetActionsOfPlug::SendTableToUnit(std::string_view table, std::string_view reason) {
  mPlug.SendTableToUnit(table, reason);
}

double PresetActionsOfPlug::MicroTunePresetPitch(int preset, double pitch, int key) {
  // Static engine function; no plug-in state is read.
  return PerformanceEngine::ApplyMicroTunePreset(preset, pitch, key);
}

}  // namespace tarn
