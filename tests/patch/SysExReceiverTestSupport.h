/*
 * A ReceiverRig wires a Session with a FakeLink, a FakeVoice that reads the link's applying flag,
 * and a FakeEditor into one SysExReceiver. Tests set the fakes' public fields before sending bytes
 * with In, then read the vectors and counters those fakes record. The fakes' query overrides
 * return fields, and their action overrides record their arguments.
 */
#pragma once
// The receiver on a stand-in plug-in object: the Single voice as 104 values
// that SetVoiceParamRaw clamps, a hardware link whose state the test sets,
// and an editor that records what it is sent. Free of GoogleTest so that the
// fuzz target uses it too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "patch/SysExReceiver.h"
#include "tests/patch/StateChunkTestSupport.h"

namespace tarn::test {

using Bytes = std::vector<std::uint8_t>;

class FakeLink : public SysExReceiverHardwareLink {
 public:
  bool Applying() const override { return applying; }
  void SetApplying(bool value) override { applying = value; }
  bool DumpJobRunning() const override { return dumpJobRunning; }
  // The time argument is ignored; each call copies the bytes into a new entry.
  void DumpJobOnSysEx(const std::uint8_t* bytes, std::size_t size, int64_t) override {
    dumpJobMessages.emplace_back(bytes, bytes + size);
  }
  bool PcedReplyAwaited(int64_t) const override { return pcedReplyAwaited; }
  // Every offered kind is recorded, whatever the answer. Returning true tells the receiver that
  // the link takes the message.
  bool OnUnitModeAnnouncement(SysExKind kind) override {
    offeredKinds.push_back(kind);
    return announcesMode;
  }
  bool InputPortOpen() const override { return inputPortOpen; }
  bool ChannelProbeRunning() const override { return probeRunning; }
  int64_t ChannelProbeReplyDeadlineMs() const override { return probeDeadlineMs; }
  void StopChannelProbe() override { probeRunning = false; }
  int LearnedBasicChannel() const override { return learnedChannel; }
  void SetLearnedBasicChannel(int channel) override { learnedChannel = channel; }
  // Returns the pending flag and clears it, so one pending tune is taken only once.
  bool TakePendingSysTune() override { return std::exchange(pendingSysTune, false); }
  // Records the reason, with " (forced)" appended for forced sends.
  void SendMasterTuneToUnit(std::string_view reason, bool forced) override {
    masterTuneSends.push_back(std::string(reason) + (forced ? " (forced)" : ""));
  }
  UnitMode CurrentUnitMode() const override { return unitMode; }
  // Only the wanted mode and the batch's size are kept; the batch itself and the reason are
  // dropped.
  void EnsureUnitMode(UnitMode wanted, const MessageBatch& batch, std::string_view) override {
    ensuredModes.push_back(wanted);
    ensuredBatchSizes.push_back(static_cast<int>(batch.size()));
  }
  void SetUnitSetup(bool memoryProtect, int masterTune) override {
    unitMemoryProtect = memoryProtect;
    unitMasterTune = masterTune;
  }
  // While the window is open, returns a pointer to lastSentPced, valid as long as this link lives;
  // otherwise returns nullptr.
  const std::array<std::uint8_t, kPcedSize>* PcedEchoInWindow(int64_t) const override {
    return echoWindowOpen ? &lastSentPced : nullptr;
  }
  void ClosePcedEchoWindow() override { echoWindowOpen = false; }
  // True only for an exact match with pendingDump.
  bool PendingDumpIs(std::string_view kind) const override { return kind == pendingDump; }
  void CompleteVoiceImport(std::string_view kind) override { completedImports.emplace_back(kind); }
  void OnPerformanceSendBulk(SysExKind kind) override { sendBulkKinds.push_back(kind); }

  bool applying = false;
  bool dumpJobRunning = false;
  std::vector<Bytes> dumpJobMessages;
  bool pcedReplyAwaited = false;
  bool announcesMode = false;
  std::vector<SysExKind> offeredKinds;
  bool probeRunning = false;
  bool inputPortOpen = false;
  int64_t probeDeadlineMs = 0;
  // Reads -1 until SetLearnedBasicChannel is called.
  int learnedChannel = -1;
  bool pendingSysTune = false;
  std::vector<std::string> masterTuneSends;
  UnitMode unitMode = UnitMode::kUnknown;
  std::vector<UnitMode> ensuredModes;
  std::vector<int> ensuredBatchSizes;
  bool unitMemoryProtect = false;
  int unitMasterTune = -100;
  bool echoWindowOpen = false;
  std::array<std::uint8_t, kPcedSize> lastSentPced{};
  std::string pendingDump;
  std::vector<std::string> completedImports;
  std::vector<SysExKind> sendBulkKinds;
};

// The Single voice and the requests to the render loop.
class FakeVoice : public SysExReceiverPlugin {
 public:
  // Starts every parameter at its default, which the tests rely on, for example OP1's output level
  // of 99 at index 7.
  explicit FakeVoice(const FakeLink& link) : mLink(link) {
    for (int i = 0; i < kVoiceParamCount; ++i) voice[i] = VoiceParamDefault(i);
  }
  // An out-of-range index is ignored and not counted. Otherwise the raw value is clamped to the
  // parameter's range, every write counts in sets, and those made while the link's flag is false
  // also count in setsWhileNotApplying.
  void SetVoiceParamRaw(int index, int raw) override {
    if (index < 0 || index >= kVoiceParamCount) return;
    voice[index] = std::clamp(raw, VoiceParamMin(index), VoiceParamMax(index));
    ++sets;
    if (!mLink.applying) ++setsWhileNotApplying;
  }
  void RequestFadeRamp(double seconds) override { fades.push_back(seconds); }
  void RequestAllNotesOff() override { ++allNotesOff; }
  void SyncAudioSnapshot() override { ++snapshotSyncs; }

  std::array<int, kVoiceParamCount> voice{};
  int sets = 0;
  int setsWhileNotApplying = 0;
  std::vector<double> fades;
  int allNotesOff = 0;
  int snapshotSyncs = 0;

 private:
  // The link must outlive this object; ReceiverRig declares link before voice.
  const FakeLink& mLink;
};

class FakeEditor : public SysExReceiverEditor {
 public:
  void SendPresetActionResult(std::string_view operation, std::string_view status,
                              std::string_view message) override {
    results.push_back(std::string(operation) + "|" + std::string(status) + "|" + std::string(message));
  }
  std::vector<std::string> results;
};

// One plug-in object's receiver and everything it reaches. Make it with make_unique.
struct ReceiverRig {
  // The receiver holds references into session->state and session->plugin, so the session must
  // exist before the receiver is built.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  FakeLink link;
  FakeVoice voice{link};
  FakeEditor editor;
  // Declared last, so every member it receives is already constructed.
  SysExReceiver receiver{session->state, session->plugin, voice, link, editor};

  // fromUnit defaults to false, meaning the message comes from the host.
  void In(const Bytes& message, bool fromUnit = false) { receiver.SysExIn(message.data(), message.size(), fromUnit); }
  SystemSetup& Setup() { return session->unit.mSystemSetup; }
  PendingPerformance& Pending() { return session->performance.mPendingPerformance; }
};

}  // namespace tarn::test
