#pragma once
// The TX81Z receiver: applies one complete System Exclusive message, from
// the host or from a connected unit, to the emulated instrument. Voice
// changes and voice bulks reach the Single voice, Performance data the
// pending Performance (through the edit queue, or by publishing a validated
// working copy), memory bulks the internal banks, table bulks the tables and
// system data the emulated setup. It also serves the hardware link: the
// unit's dump replies, mode announcements and basic channel go back to it.
// Every message it does not apply is logged with the reason (the first 100).
// UI thread only; called without the state mutex held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "patch/EffectSnapshot.h"
#include "patch/PerformanceEdit.h"
#include "patch/StateChunkModel.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"
#include "patch/UnitMode.h"

namespace tarn {

inline constexpr int kSysExDropLogLimit = 100;
inline constexpr double kReceivedVoiceFadeSeconds = 0.04;

// Filled by the plug-in object; by default nothing happens.
class SysExReceiverPlugin {
 public:
  virtual ~SysExReceiverPlugin() = default;
  // Voice parameter 0..103 of the Single voice set to a raw value, clamped to
  // its range, as the editor sets it (host informed, the editor shows it).
  virtual void SetVoiceParamRaw(int /*index*/, int /*raw*/) {}
  // A mute ramp of seconds x sample rate samples, unless a longer one is pending.
  virtual void RequestFadeRamp(double /*seconds*/) {}
  // Every note of the Single engine off, served by the render loop.
  virtual void RequestAllNotesOff() {}
  // Takes in the audio thread's latest snapshot; called with the state mutex held.
  virtual void SyncAudioSnapshot() {}
};

// Filled by the hardware link; by default no link runs and nothing is awaited.
class SysExReceiverHardwareLink {
 public:
  using MessageBatch = std::vector<std::vector<std::uint8_t>>;

  virtual ~SysExReceiverHardwareLink() = default;
  // The applying flag: while set, nothing changed is mirrored back to the unit.
  virtual bool Applying() const { return false; }
  virtual void SetApplying(bool /*applying*/) {}
  // Whether the link's MIDI IN port is open: the replies it awaits then
  // come from there only, never from the host.
  virtual bool InputPortOpen() const { return false; }
  // HardwareDumpJob: whether one runs, and HardwareDumpJob::OnSysEx.
  virtual bool DumpJobRunning() const { return false; }
  virtual void DumpJobOnSysEx(const std::uint8_t* /*bytes*/, std::size_t /*size*/, int64_t /*nowMs*/) {}
  // An answer the link asked the unit for (to check what it stored, to plan
  // a send, or a late answer or copy of one); true when the link took the
  // message, which is then not applied.
  virtual bool TakeLinkAnswer(const SysExMessageInfo& /*info*/, const std::uint8_t* /*bytes*/,
                              std::size_t /*size*/) {
    return false;
  }
  // The awaited-reply flags hold the PCED flag (4) and the reply window is open.
  virtual bool PcedReplyAwaited(int64_t /*nowMs*/) const { return false; }
  virtual bool OnUnitModeAnnouncement(SysExKind /*kind*/) { return false; }
  // The channel probe: running flag and reply deadline; stopping clears the
  // running flag and the probe channel.
  virtual bool ChannelProbeRunning() const { return false; }
  virtual int64_t ChannelProbeReplyDeadlineMs() const { return 0; }
  virtual void StopChannelProbe() {}
  // The learned basic channel, -1 unknown.
  virtual int LearnedBasicChannel() const { return -1; }
  virtual void SetLearnedBasicChannel(int /*channel*/) {}
  // Clears the pending SYS TUNE flag and returns what it was.
  virtual bool TakePendingSysTune() { return false; }
  virtual void SendMasterTuneToUnit(std::string_view /*reason*/, bool /*forced*/) {}
  virtual UnitMode CurrentUnitMode() const { return UnitMode::kUnknown; }
  virtual void EnsureUnitMode(UnitMode /*wanted*/, const MessageBatch& /*batch*/, std::string_view /*reason*/) {}
  // The unit's Memory Protect and MASTER TUNE as learned from its setup.
  virtual void SetUnitSetup(bool /*memoryProtect*/, int /*masterTune*/) {}
  // The PCED the link last sent while its echo window is open, else null.
  virtual const std::array<std::uint8_t, kPcedSize>* PcedEchoInWindow(int64_t /*nowMs*/) const { return nullptr; }
  virtual void ClosePcedEchoWindow() {}
  // A PendingHardwareDump of this kind ("vmem", "pmem", ...) exists.
  virtual bool PendingDumpIs(std::string_view /*kind*/) const { return false; }
  virtual void CompleteVoiceImport(std::string_view /*kind*/) {}
  virtual void OnPerformanceSendBulk(SysExKind /*kind*/) {}
  // A VMEM or PMEM bulk was refused because Memory Protect is on in the
  // emulated SYS setup (a wait for it need not time out).
  virtual void OnBulkRefusedByMemoryProtect(SysExKind /*kind*/) {}
};

// Filled by the editor bridge; by default the editor hears nothing.
class SysExReceiverEditor {
 public:
  virtual ~SysExReceiverEditor() = default;
  // MakePresetActionStatus of the three texts, sent with SendPresetActionResult.
  virtual void SendPresetActionResult(std::string_view /*operation*/, std::string_view /*status*/,
                                      std::string_view /*message*/) {}
};

class SysExReceiver {
 public:
  SysExReceiver(UiPatchState state, EffectParamAccess& effectParams, SysExReceiverPlugin& plugin,
                SysExReceiverHardwareLink& link, SysExReceiverEditor& editor);

  // Applies one complete message, F0 to F7; fromUnit tells the hardware
  // link's input from the host's. Takes the state mutex where it needs it.
  void SysExIn(const std::uint8_t* bytes, std::size_t size, bool fromUnit);

  // The message's channel is 0..15 and the setup's receive channel or omni.
  bool AcceptsDeviceChannel(const SysExMessageInfo& info);

  // One drop line while fewer than 100 were written, then nothing.
  void LogDroppedSysEx(const std::uint8_t* bytes, std::size_t size, std::string_view reason);

  // A received voice (93 VCED bytes) onto the Single voice; the ACED values
  // of an ACED bulk received just before are kept, else they return to their
  // defaults.
  void ApplyVcedBulk(const std::uint8_t* vced);

  // The program-change mirror into the Performances. Caller holds the state mutex.
  void ApplyReceivedProgramTable();

  int DropCount() const { return mSysExDropCount; }
  bool AcedReceived() const { return mAcedReceived; }

 private:
  struct Message {
    const std::uint8_t* bytes;
    std::size_t size;
    const SysExMessageInfo& info;
    bool fromUnit;
  };

  void Drop(const Message& message, std::string_view reason) { LogDroppedSysEx(message.bytes, message.size, reason); }
  void LogFirstAccepted(const char* label, int channel);
  void Dispatch(const Message& message, bool awaitedReply);

  void ApplyVoiceParamChange(const Message& message, Tx81zBlock block, const char* label);
  void ApplyPcedParamChange(const Message& message);
  void QueueEditOrDrop(const Message& message, PerformanceEdit edit, const char* dropReason, const char* label);
  bool QueueSysExPerformanceEdit(PerformanceEdit edit);
  void ApplyPmemBulk(const Message& message);
  void ApplyPcedBulk(const Message& message, bool awaitedReply);
  void ApplySystemParam(const Message& message);
  void ApplyProgramTableBulk(const Message& message);
  void ApplyEffectBulk(const Message& message);
  void ApplySystemSetupBulk(const Message& message);
  void ApplyMicroTuneBulk(const Message& message);
  void ApplyProgramTableEntry(const Message& message);
  void ApplyVmemBulk(const Message& message);
  void ApplyAcedBulk(const Message& message);
  void ApplyProbeAnswer(const Message& message);
  bool MemoryProtected();
  bool SetupChannelMatches(int channel) const;  // caller holds the state mutex

  UiPatchState mState;
  EffectParamAccess& mEffectParams;
  SysExReceiverPlugin& mPlugin;
  SysExReceiverHardwareLink& mLink;
  SysExReceiverEditor& mEditor;

  bool mAcedReceived = false;
  bool mSysExFirstAccepted = false;
  int mSysExDropCount = 0;
};

}  // namespace tarn
