#pragma once
// What the preset actions need of the plug-in object. The object implements
// it over its own members; tests implement it with fakes. Every call comes
// on the UI thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/actions/FileDialogKind.h"
#include "editor/library/LibraryFolders.h"
#include "patch/PerformanceEdit.h"
#include "patch/PerformanceEditQueue.h"
#include "patch/StateChunkModel.h"
#include "patch/VoiceFile.h"

namespace tarn {

class PresetActionPlug {
 public:
  virtual ~PresetActionPlug() = default;

  // --- The frame of every request -------------------------------------------
  // Takes the state mutex and re-bases the UI side's Performance state on the
  // audio thread's latest snapshot.
  virtual void SyncAudioSnapshot() = 0;
  // A Performance import from the unit runs; it ends only through the
  // hardware link or its cancel.
  virtual bool HardwareDumpJobRuns() const = 0;
  virtual void CancelHardwarePerformanceRead() = 0;
  // The library folders, created when missing.
  virtual LibraryFolders GetLibraryFolders() = 0;
  // The library document (tag 204) for the page.
  virtual void SendPresetLibrary() = 0;
  // Logs and sends one result document (tag 203).
  virtual void SendPresetActionResult(const nlohmann::json& result) = 0;
  // The system's file dialogs, owned by the editor's window; nothing when
  // the user cancels (or no dialog can be shown).
  virtual std::optional<std::filesystem::path> ShowFileDialog(FileDialogKind kind, bool save,
                                                              const std::filesystem::path& startFolder,
                                                              const std::string& proposedName) = 0;
  virtual std::optional<std::filesystem::path> PickFolder(const std::filesystem::path& startFolder,
                                                          const std::string& title) = 0;

  // --- The Single voice -----------------------------------------------------
  // Parameters 0..103 of the Single voice, the effect slots and the patch
  // volume, set as the editor sets them.
  virtual VoiceParamAccess& VoiceParams() = 0;
  // Performance mode is on (read under the state mutex).
  virtual bool PerformanceActive() = 0;
  virtual void RequestFadeRamp(double seconds) = 0;
  // Switches to the Single voice (a playing Performance becomes the dormant
  // one); values receives the effect and patch-volume parameters set.
  virtual void SelectSingle(nlohmann::json& values) = 0;
  // Every note of the Single engine off.
  virtual void SingleNotesOff() = 0;
  // Mirrors the Single voice to a linked TX81Z; the link decides whether it
  // is up.
  virtual void SendVoiceToUnit(std::string_view reason) = 0;
  // The Single's display name.
  virtual void SetPatchName(const std::string& name) = 0;
  // Replaces "patch" in the page's stored bank-state text.
  virtual void SetBankStatePatch(const nlohmann::json& fileRef) = 0;
  // A copy of the page's stored bank-state text.
  virtual std::string BankStateText() = 0;

  // --- The Performances -----------------------------------------------------
  // The UI side's Performances, their publishing links, the effect sides and
  // the emulated unit, with the state mutex that guards them.
  virtual UiPatchState PatchState() = 0;
  virtual EffectParamAccess& EffectParams() = 0;
  // The caller holds the state mutex.
  virtual void SyncAudioSnapshotLocked() = 0;
  // The voices the "Polyphony" setting allows: 8, 16, 24 or 32.
  virtual int PolyphonyVoices() = 0;
  // The general path of an edit (without the state mutex held): an empty
  // generation text skips the generation check; an accepted edit raises the
  // state push and is mirrored to the unit.
  virtual PerformanceEditPushResult QueuePerformanceEdit(const PerformanceEdit& edit,
                                                         std::string_view generationText) = 0;
  // Hardware link mirrors of what changed; the link decides whether it is up.
  virtual void MirrorPerformanceEditToUnit(const PerformanceEdit& edit) = 0;
  virtual void SendPcedToUnit(std::string_view reason) = 0;
  virtual void SendTableToUnit(std::string_view table, std::string_view reason) = 0;
  // A built-in micro-tuning (2..12) of a pitch in semitones for the tonic key.
  virtual double MicroTunePresetPitch(int preset, double pitch, int key) = 0;
};

}  // namespace tarn
