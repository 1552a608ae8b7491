#pragma once
// What the host state chunk and the TX81Z receiver need of the plug-in
// object, filled over its members; and the hardware link and editor bridge
// as those two reach them. The flag that a received TX81Z message is being
// applied is the object's own.

#include <algorithm>
#include <string>

#include "editor/bridge/EditorBridge.h"
#include "core/plugin/HardwareTransfersOfPlug.h"
#include "editor/bridge/PresetActionResult.h"
#include "midi/HardwareLink.h"
#include "midi/MidiPortIo.h"
#include "patch/ChunkExtension.h"
#include "patch/StateChunk.h"
#include "patch/SysExReceiver.h"

namespace tarn {

class Tarnwick;

// The state chunk's view of the plug-in object. Called on the host's save or
// restore thread: what belongs to the audio thread (the tone generator, the
// controller map, the learned controllers) is handed over, never touched.
class StateChunkPluginOfPlug final : public StateChunkPlugin {
 public:
  explicit StateChunkPluginOfPlug(Tarnwick& plug) : mPlug(plug) {}

  // EffectParamAccess.
  double NormalizedValue(int index) const override;
  double NormalizedDefault(int index) const override;
  void SetNormalizedFromUi(int index, double normalized) override;
  void ResetActiveEffects() override;
  double PatchVolumeDb() const override;
  double PatchVolumeDefaultDb() const override;
  void SetPatchVolumeDb(double db, nlohmann::json* record) override;
  bool FxChainLocked() const override;

  // VoiceParamAccess.
  double RealValue(int index) const override;
  double Minimum(int index) const override;
  double Maximum(int index) const override;
  double ToNormalized(int index, double real) const override;

  // StateChunkPlugin.
  void SetParamRealQuietly(int index, double real) override;
  void SetParamNormalizedQuietly(int index, double normalized) override;
  void ApplyParamToEngine(int index) override;
  void OnParamChange(int index) override;
  void RefreshParamMirror() override;
  int PresetNavController(int slot) const override;
  void SetPresetNavController(int slot, int controller) override;
  int PartFieldController(int slot) const override;
  void SetPartFieldController(int slot, int controller) override;
  void ResyncCcMap(bool force) override;
  void SyncAudioSnapshot() override;

 private:
  Tarnwick& mPlug;
};

// The receiver's view of the plug-in object; UI thread.
class SysExReceiverPluginOfPlug final : public SysExReceiverPlugin {
 public:
  explicit SysExReceiverPluginOfPlug(Tarnwick& plug) : mPlug(plug) {}

  void SetVoiceParamRaw(int index, int raw) override;
  void RequestFadeRamp(double seconds) override;
  void RequestAllNotesOff() override;
  void SyncAudioSnapshot() override;

 private:
  Tarnwick& mPlug;
};

// The link's port names: the selection the editor made (kept also when the
// port failed to open, so the next start tries it again) and the names the
// idle handler is to reopen.
struct LinkPortSelection {
  std::string selectedIn;
  std::string selectedOut;
  std::string requestedIn;
  std::string requestedOut;
  bool restorePending = false;
};

// Hardware link: its MIDI ports as the state chunk stores and requests them,
// and its side of the receiver: the probe's answer, the unit's mode
// announcements and setup, and the echo of a PCED the link sent.
class HardwareLinkSeam final : public StateChunkPorts, public SysExReceiverHardwareLink {
 public:
  HardwareLinkSeam(bool& applyingUnitMessage, const MidiPortIo& ports, HardwareLink& link,
                   LinkPortSelection& selection, HardwareTransfersOfPlug& transfers)
      : mApplying(applyingUnitMessage), mPorts(ports), mLink(link), mSelection(selection), mTransfers(transfers) {}

  std::string OpenInPortName() const override { return mSelection.selectedIn; }
  std::string OpenOutPortName() const override { return mSelection.selectedOut; }
  void RequestPorts(const std::string& in, const std::string& out, bool pending) override {
    mSelection.requestedIn = in;
    mSelection.requestedOut = out;
    mSelection.restorePending = pending;
    if (pending) {
      mSelection.selectedIn = in;
      mSelection.selectedOut = out;
    }
  }

  bool Applying() const override { return mApplying; }
  void SetApplying(bool applying) override { mApplying = applying; }
  bool InputPortOpen() const override { return mPorts.IsInOpen(); }
  bool DumpJobRunning() const override { return mLink.DumpJobActive(); }
  bool OnUnitModeAnnouncement(SysExKind kind) override { return mLink.OnUnitModeAnnouncement(kind); }
  bool TakeLinkAnswer(const SysExMessageInfo& info, const std::uint8_t* bytes, std::size_t size) override {
    return mTransfers.TakeLinkAnswer(info, bytes, size);
  }
  bool ChannelProbeRunning() const override { return mLink.ProbeAnswerAwaited(); }
  int64_t ChannelProbeReplyDeadlineMs() const override { return mLink.ProbeReplyDeadlineMs(); }
  void StopChannelProbe() override { mLink.StopChannelProbe(); }
  int LearnedBasicChannel() const override { return mLink.LearnedChannel(); }
  void SetLearnedBasicChannel(int channel) override { mLink.SetLearnedChannel(channel); }
  bool TakePendingSysTune() override { return mLink.TakeSysTuneOwed(); }
  void SendMasterTuneToUnit(std::string_view reason, bool forced) override {
    mLink.SendPluginMasterTune(std::string(reason).c_str(), forced);
  }
  UnitMode CurrentUnitMode() const override { return mLink.Mode(); }
  void EnsureUnitMode(UnitMode wanted, const MessageBatch& batch, std::string_view reason) override {
    mLink.EnsureUnitMode(wanted, batch, std::string(reason));
  }
  void SetUnitSetup(bool memoryProtect, int masterTune) override { mLink.SetUnitSetup(memoryProtect, masterTune); }
  // The echo's window runs on the link's clock, not the receiver's.
  const std::array<std::uint8_t, kPcedSize>* PcedEchoInWindow(int64_t /*nowMs*/) const override {
    const std::vector<uint8_t>& sent = mLink.LastSentPced();
    if (mLink.NowMs() >= mLink.PcedEchoDeadlineMs() || sent.size() != kPcedSize) return nullptr;
    std::copy(sent.begin(), sent.end(), mEcho.begin());
    return &mEcho;
  }
  void ClosePcedEchoWindow() override { mLink.ClearPcedEchoDeadline(); }
  // The unit's answers to the transfers that wait for them; the job runs on
  // the link's clock, not the receiver's.
  void DumpJobOnSysEx(const std::uint8_t* bytes, std::size_t size, int64_t /*nowMs*/) override {
    mTransfers.DumpJobOnSysEx(bytes, size);
  }
  bool PendingDumpIs(std::string_view kind) const override { return mTransfers.PendingDumpIs(kind); }
  void CompleteVoiceImport(std::string_view kind) override { mTransfers.CompleteVoiceImport(kind); }
  void OnPerformanceSendBulk(SysExKind kind) override { mTransfers.OnPerformanceSendBulk(kind); }
  void OnBulkRefusedByMemoryProtect(SysExKind kind) override { mTransfers.OnBulkRefusedByMemoryProtect(kind); }

 private:
  bool& mApplying;
  const MidiPortIo& mPorts;
  HardwareLink& mLink;
  LinkPortSelection& mSelection;
  HardwareTransfersOfPlug& mTransfers;
  mutable std::array<std::uint8_t, kPcedSize> mEcho{};
};

// Editor bridge: the receiver's preset-action results go to the page.
class EditorBridgeSeam final : public SysExReceiverEditor {
 public:
  explicit EditorBridgeSeam(editor::EditorBridge& bridge) : mBridge(bridge) {}
  void SendPresetActionResult(std::string_view operation, std::string_view status, std::string_view message) override {
    mBridge.SendPresetActionResult(
        editor::MakePresetActionStatus(std::string(operation), std::string(status), std::string(message)));
  }

 private:
  editor::EditorBridge& mBridge;
};

}  // namespace tarn
