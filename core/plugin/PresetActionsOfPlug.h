/*
 * Declares the adapter that implements the preset actions' plug interface by holding a reference
 * to the plug-in object and forwarding every call to it; it owns nothing.
 */
#pragma once
// The preset actions' view of the plug-in object: the Single voice and its
// mode switch, the library, the page's bank state and the file dialogs,
// over the object's members. UI thread.

#include "editor/actions/PresetActionPlug.h"

namespace tarn {

class Tarnwick;

class PresetActionsOfPlug final : public PresetActionPlug {
 public:
  // Only the reference is stored, so the plug-in object must outlive the adapter, as it does when
  // the adapter is one of its members.
  explicit PresetActionsOfPlug(Tarnwick& plug) : mPlug(plug) {}

  // Locks the state mutex itself, whereas SyncAudioSnapshotLocked expects the caller to hold it
  // already.
  void SyncAudioSnapshot() override;
  bool HardwareDumpJobRuns() const override;
  void CancelHardwarePerformanceRead() override;
  LibraryFolders GetLibraryFolders() override;
  void SendPresetLibrary() override;
  void SendPresetActionResult(const nlohmann::json& result) override;
  std::optional<std::filesystem::path> ShowFileDialog(FileDialogKind kind, bool save,
                                                      const std::filesystem::path& startFolder,
                                                      const std::string& proposedName) override;
  std::optional<std::filesystem::path> PickFolder(const std::filesystem::path& startFolder,
                                                  const std::string& title) override;

  VoiceParamAccess& VoiceParams() override;
  // Takes the state mutex, so it must not be called while that mutex is held.
  bool PerformanceActive() override;
  void RequestFadeRamp(double seconds) override;
  void SelectSingle(nlohmann::json& values) override;
  void SingleNotesOff() override;
  void SendVoiceToUnit(std::string_view reason) override;
  void SetPatchName(const std::string& name) override;
  void SetBankStatePatch(const nlohmann::json& fileRef) override;
  std::string BankStateText() override;

  UiPatchState PatchState() override;
  EffectParamAccess& EffectParams() override;
  void SyncAudioSnapshotLocked() override;
  int PolyphonyVoices() override;
  PerformanceEditPushResult QueuePerformanceEdit(const PerformanceEdit& edit, std::string_view generationText) override;
  void MirrorPerformanceEditToUnit(const PerformanceEdit& edit) override;
  void SendPcedToUnit(std::string_view reason) override;
  void SendTableToUnit(std::string_view table, std::string_view reason) override;
  // Needs no plug-in state; the answer comes from the Performance engine's static tuning function.
  double MicroTunePresetPitch(int preset, double pitch, int key) override;

 private:
  Tarnwick& mPlug;
};

}  // namespace tarn
