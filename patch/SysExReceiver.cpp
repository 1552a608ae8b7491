/*
 * Handles each System Exclusive message that arrives from the TX81Z or the host. SysExIn
 * classifies the message and lets the hardware link first claim dump-job traffic, awaited replies,
 * mode announcements and channel-probe answers; Dispatch then routes each remaining kind to an
 * Apply method. The Apply methods check the checksum, the basic channel or Memory Protect as each
 * kind requires. They then change the shared UiPatchState under stateMutex, set plugin voice
 * parameters directly, or queue performance edits, and most of them set pushPerformanceState so
 * that the new state is sent on. ApplyingScope keeps the link's applying flag set while one
 * message is handled, and mAcedReceived carries an ACED bulk over to the next VCED bulk.
 */
#include "patch/SysExReceiver.h"

#include <memory>
#include <optional>
#include <string>

#include "core/base/Log.h"
#include "core/base/SteadyClock.h"
#include "patch/PerformanceEditPaths.h"
#include "patch/PerformancePublishing.h"
#include "patch/PerformanceValidation.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {

namespace {

using Kind = SysExKind;

// The high half of a PCED voice number counts in 128s: combined = high * 128 + the low 7 bits.
constexpr int kVoiceNumberHighShift = 128;
// Voice numbers below this index the VMEM bank; higher numbers have no stored voice here.
constexpr int kInternalVoices = 32;

// System setup bulk bytes.
constexpr int kSetupMasterTune = 0;
// Byte offsets into the system setup bulk data. A receive channel equal to kOmniReceiveChannel
// means omni.
constexpr int kSetupReceiveChannel = 1;
constexpr int kSetupProgramChangeMode = 3;
constexpr int kSetupExclusive = 7;
constexpr int kSetupMemoryProtect = 8;
// A master tune byte of 64 is no detune; ApplyProbeAnswer subtracts it, so a byte of 60 gives -4.
constexpr int kMasterTuneCentre = 64;

// The voice parameter kept at a byte of a TX81Z block, or -1.
int VoiceIndexAt(Tx81zBlock block, int number) {
  // Linear search over every voice parameter, comparing block and byte number; the first match
  // wins.
  for (int index = 0; index < kVoiceParamCount; ++index) {
    const Tx81zParamAddress address = VoiceParamTx81zAddress(index);
    if (address.block == block && address.number == number) return index;
  }
  return -1;
}

// Ten name bytes with every byte outside 32..126 shown as a blank.
std::string ShownName(const std::uint8_t* bytes) {
  // Starts as blanks, so only printable bytes are copied over and the result always has
  // kTx81zNameLength characters. Exactly that many bytes are read, so the caller must supply them.
  std::string name(kTx81zNameLength, ' ');
  for (size_t i = 0; i < kTx81zNameLength; ++i) {
    if (bytes[i] >= 32 && bytes[i] <= 126) name[i] = static_cast<char>(bytes[i]);
  }
  return name;
}

std::string ShownName(const std::array<char, kPerformanceNameLength>& chars) {
  // The chars are copied into bytes so that the same printable filter applies to performance
  // names.
  std::array<std::uint8_t, kPerformanceNameLength> bytes{};
  for (int i = 0; i < kPerformanceNameLength; ++i) bytes[i] = static_cast<std::uint8_t>(chars[i]);
  return ShownName(bytes.data());
}

// Builds an edit with part set to -1, for edits that address no single part.
PerformanceEdit CommonEdit(PerformanceEditKind kind, int index, int value) {
  PerformanceEdit edit;
  edit.kind = static_cast<int32_t>(kind);
  edit.part = -1;
  edit.index = index;
  edit.value = value;
  return edit;
}

// Restores the hardware link's applying flag on every way out.
class ApplyingScope {
 public:
  // The previous value is saved before the flag is set, so a nested scope restores the outer value
  // rather than false.
  explicit ApplyingScope(SysExReceiverHardwareLink& link) : mLink(link), mWas(link.Applying()) {
    mLink.SetApplying(true);
  }
  ~ApplyingScope() { mLink.SetApplying(mWas); }
  ApplyingScope(const ApplyingScope&) = delete;
  ApplyingScope& operator=(const ApplyingScope&) = delete;

 private:
  SysExReceiverHardwareLink& mLink;
  bool mWas;
};

}  // namespace

SysExReceiver::SysExReceiver(UiPatchState state, EffectParamAccess& effectParams, SysExReceiverPlugin& plugin,
                             SysExReceiverHardwareLink& link, SysExReceiverEditor& editor)
    : mState(state), mEffectParams(effectParams), mPlugin(plugin), mLink(link), mEditor(editor) {}

void SysExReceiver::SysExIn(const std::uint8_t* bytes, std::size_t size, bool fromUnit) {
  const SysExMessageInfo info = ClassifySysEx(bytes, size);
  // The flag stays set until SysExIn returns, which covers every handler reached below.
  const ApplyingScope applying(mLink);
  const int64_t now = SteadyNowMs();
  const Message message{bytes, size, info, fromUnit};

  // While a dump job runs it receives every message from the unit, and nothing else is handled;
  // messages from the host are ignored entirely.
  if (mLink.DumpJobRunning()) {
    if (fromUnit) mLink.DumpJobOnSysEx(bytes, size, now);
    return;
  }
  // A reply the link awaits comes from its own input while that is open; the
  // host's copy of a unit's message (or another device's) is no reply then.
  const bool mayBeReply = fromUnit || !mLink.InputPortOpen();
  // A message claimed by TakeLinkAnswer as a reply the link is waiting for goes no further.
  if (mayBeReply && mLink.TakeLinkAnswer(info, bytes, size)) return;
  // Asked before the mode test, which consumes the awaited flag.
  const bool awaitedReply = mayBeReply && info.kind == Kind::kPcedBulk && mLink.PcedReplyAwaited(now);
  // A mode announcement from the unit is consumed by the link and not applied.
  if (fromUnit && mLink.OnUnitModeAnnouncement(info.kind)) return;
  // A setup bulk with a good checksum during a channel probe is the probe's answer. It counts from
  // the unit at any time, but from elsewhere only while the link's input is closed and the
  // deadline has not passed.
  if (info.kind == Kind::kSystemSetupBulk && info.checksumOk && mLink.ChannelProbeRunning() && mayBeReply &&
      (fromUnit || now < mLink.ChannelProbeReplyDeadlineMs())) {
    ApplyProbeAnswer(message);
    return;
  }
  // Read under the mutex. When Exclusive is off, every TX81Z message is dropped, while non-TX81Z
  // messages still reach Dispatch, which drops them with their own reason.
  bool exclusive = true;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    exclusive = mState.unit.mSystemSetup.exclusive;
  }
  if (!exclusive && info.kind != Kind::kNotTx81z) return Drop(message, "Exclusive is off");
  Dispatch(message, awaitedReply);
}

void SysExReceiver::Dispatch(const Message& message, bool awaitedReply) {
  const SysExMessageInfo& info = message.info;
  // Every case returns, so the Drop after the switch is reached only for a kind value outside the
  // listed enumerators.
  switch (info.kind) {
    case Kind::kNotTx81z:
      return Drop(message, "not a TX81Z message");
    case Kind::kUnsupported:
      return Drop(message, "unsupported TX81Z format (VMEM/PMEM/PCED/Setup/request or malformed)");
    case Kind::kVcedParam:
      return ApplyVoiceParamChange(message, Tx81zBlock::Vced, "VCED param change");
    case Kind::kAcedParam:
      return ApplyVoiceParamChange(message, Tx81zBlock::Aced, "ACED param change");
    case Kind::kPcedParam:
      return ApplyPcedParamChange(message);
    case Kind::kEffectParam:
      // Unlike PCED parameter changes, this check also requires a channel in 0..15.
      if (!AcceptsDeviceChannel(info)) return Drop(message, "effect parameter change off the basic channel");
      // The index stays in the effect bulk's order, as every effect-byte edit's does.
      return QueueEditOrDrop(message, CommonEdit(PerformanceEditKind::EffectByte, info.address, info.value),
                             "effect parameter change rejected (no Performance, queue full or invalid value)",
                             "effect parameter change");
    case Kind::kPmemBulk:
      return ApplyPmemBulk(message);
    case Kind::kPcedBulk:
      return ApplyPcedBulk(message, awaitedReply);
    case Kind::kSystemParam:
      return ApplySystemParam(message);
    case Kind::kProgramTableBulk:
      return ApplyProgramTableBulk(message);
    case Kind::kEffectBulk:
      return ApplyEffectBulk(message);
    case Kind::kSystemSetupBulk:
      return ApplySystemSetupBulk(message);
    case Kind::kMicroTuneOctaveBulk:
    case Kind::kMicroTuneFullBulk:
      return ApplyMicroTuneBulk(message);
    case Kind::kProgramTableEntry:
      return ApplyProgramTableEntry(message);
    case Kind::kMicroTuneParam: {
      if (!AcceptsDeviceChannel(info)) return Drop(message, "micro tuning parameter change off the basic channel");
      const PerformanceEditKind kind =
          info.tuningTable == 0 ? PerformanceEditKind::OctaveTuningEntry : PerformanceEditKind::FullTuningEntry;
      return QueueEditOrDrop(message, CommonEdit(kind, info.address, info.value),
                             "micro tuning parameter change rejected (no Performance, queue full or invalid value)",
                             "micro tuning parameter change");
    }
    // Remote switch messages are ignored without a drop log.
    case Kind::kRemoteSwitch:
      return;
    case Kind::kVcedBulk:
      // The VCED bulk is applied without any channel or Memory Protect check.
      if (!info.checksumOk) return Drop(message, "VCED bulk checksum mismatch");
      LogFirstAccepted("VCED bulk", info.channel);
      return ApplyVcedBulk(info.data);
    case Kind::kVmemBulk:
      return ApplyVmemBulk(message);
    case Kind::kAcedBulk:
      return ApplyAcedBulk(message);
  }
  Drop(message, "not a TX81Z message");
}

bool SysExReceiver::SetupChannelMatches(int channel) const {
  // The caller must hold stateMutex. An omni setting accepts any channel.
  const int receive = mState.unit.mSystemSetup.receiveChannel;
  return receive == kOmniReceiveChannel || channel == receive;
}

bool SysExReceiver::AcceptsDeviceChannel(const SysExMessageInfo& info) {
  const std::lock_guard<std::mutex> lock(mState.stateMutex);
  // A channel outside 0..15, such as a negative one, is refused even when the setting is omni.
  return info.channel >= 0 && info.channel <= 15 && SetupChannelMatches(info.channel);
}

bool SysExReceiver::MemoryProtected() {
  const std::lock_guard<std::mutex> lock(mState.stateMutex);
  return mState.unit.mSystemSetup.memoryProtect;
}

void SysExReceiver::LogDroppedSysEx(const std::uint8_t* bytes, std::size_t size, std::string_view reason) {
  // At most kSysExDropLogLimit drops are logged per receiver; later drops are silent but still
  // dropped.
  if (mSysExDropCount >= kSysExDropLogLimit) return;
  ++mSysExDropCount;
  // Header bytes past the end, or from null input, print as 00.
  const auto at = [&](std::size_t i) { return bytes != nullptr && i < size ? static_cast<unsigned>(bytes[i]) : 0u; };
  Log("SysExIn: dropped (%.*s, %d bytes, hdr=%02X %02X %02X)", static_cast<int>(reason.size()), reason.data(),
      static_cast<int>(size), at(1), at(2), at(3));
}

void SysExReceiver::LogFirstAccepted(const char* label, int channel) {
  // Only the first accepted message is ever logged; the channel is printed counting from 1.
  if (mSysExFirstAccepted) return;
  mSysExFirstAccepted = true;
  Log("SysExIn: first message accepted (%s, ch=%d)", label, channel + 1);
}

void SysExReceiver::ApplyVoiceParamChange(const Message& message, Tx81zBlock block, const char* label) {
  const SysExMessageInfo& info = message.info;
  if (!AcceptsDeviceChannel(info)) return Drop(message, "parameter change off the basic channel");
  LogFirstAccepted(label, info.channel);
  if (block == Tx81zBlock::Vced && info.address == kOperatorEnableVcedParam) {
    // Bit 3 OP1 .. bit 0 OP4.
    for (int op = 1; op <= kVoiceOperatorCount; ++op) {
      // For example, a value of 10 (binary 1010) turns OP1 and OP3 on and OP2 and OP4 off.
      mPlugin.SetVoiceParamRaw(OperatorParamIndex(op, 0), (info.value >> (kVoiceOperatorCount - op)) & 1);
    }
    return;
  }
  // The name and pitch-envelope bytes have no voice parameter.
  const int index = VoiceIndexAt(block, info.address);
  // Addresses without a voice parameter are ignored silently, without a drop log.
  if (index >= 0) mPlugin.SetVoiceParamRaw(index, info.value);
}

void SysExReceiver::ApplyPcedParamChange(const Message& message) {
  const SysExMessageInfo& info = message.info;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    // Checked directly under the mutex; unlike AcceptsDeviceChannel there is no 0..15 range test,
    // and the drop bypasses Drop and goes straight to the log.
    if (!SetupChannelMatches(info.channel)) {
      LogDroppedSysEx(message.bytes, message.size, "PCED parameter change off the basic channel");
      return;
    }
  }
  PcedEditResult result = PcedParamToEdit(0, info.address, info.value);
  if (!result.ok) return Drop(message, "unsupported PCED parameter address");
  // A voice number arrives in two halves; the other half is taken from the pending performance's
  // current number. For example, with a current number of 130, a low half of 5 gives (130 & 128) +
  // 5 = 133, and with a current number of 5, a high half of 1 gives 1 * 128 + 5 = 133.
  if (result.voiceNumberHalf) {
    int combined = 0;
    {
      const std::lock_guard<std::mutex> lock(mState.stateMutex);
      const PendingPerformance& pending = mState.performance.mPendingPerformance;
      if (!pending.active) {
        LogDroppedSysEx(message.bytes, message.size, "PCED parameter change without a Performance");
        return;
      }
      const int current = pending.performance.common.parts[result.part].voiceNumber;
      combined = result.mostSignificantHalf ? info.value * kVoiceNumberHighShift + (current & 127)
                                            : (current & 128) + info.value;
    }
    // Tested after the lock is released; a combined number above kMaxVoiceNumber is dropped before
    // anything is queued.
    if (combined > kMaxVoiceNumber) return Drop(message, "PCED voice number out of range");
    result.edit.value = combined;
  }
  QueueEditOrDrop(message, result.edit, "PCED parameter change rejected (no Performance, queue full or invalid value)",
                  "PCED parameter change");
}

void SysExReceiver::QueueEditOrDrop(const Message& message, PerformanceEdit edit, const char* dropReason,
                                    const char* label) {
  // The first-accepted log is written only when the edit is actually queued.
  if (!QueueSysExPerformanceEdit(edit)) return Drop(message, dropReason);
  LogFirstAccepted(label, message.info.channel);
}

bool SysExReceiver::QueueSysExPerformanceEdit(PerformanceEdit edit) {
  bool accepted = false;
  {
    // The edit is queued under stateMutex after the audio snapshot is synced. Bank voices are
    // passed only when a VMEM bank is present, and the publish flag is set only on acceptance.
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    mPlugin.SyncAudioSnapshot();
    PerformanceUiState& ui = mState.performance;
    PerformanceEditTarget target{mState.publish.editQueue,
                                 mState.publish.journal,
                                 ui.mPendingPerformance.performance,
                                 ui.mPendingPerformance.active,
                                 ui.mPendingGeneration,
                                 mState.publish.programChangeTable};
    const VmemBank& bank = mState.unit.mVmemBank;
    accepted = QueueSysExPerformanceEditLocked(target, edit, bank.present ? &bank.voices : nullptr);
  }
  if (accepted) mState.publish.pushPerformanceState.store(true, std::memory_order_release);
  return accepted;
}

void SysExReceiver::ApplyPmemBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "PMEM checksum mismatch");
  // When Memory Protect is on, the link is told the bulk was refused as well as the drop being
  // logged.
  if (MemoryProtected()) {
    Drop(message, "PMEM bulk refused: Memory Protect is on");
    return mLink.OnBulkRefusedByMemoryProtect(message.info.kind);
  }
  bool loaded = false;
  int invalid = 0;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    PmemBank& bank = mState.unit.mPmemBank;
    // Slots that fail to decode do not stop the load; they are kept and counted below, and only a
    // load failure drops the bulk.
    loaded = LoadPmemImage(bank, message.info.data, kPmemImageSize);
    if (loaded) {
      for (bool valid : bank.valid) invalid += valid ? 0 : 1;
    }
  }
  if (!loaded) return Drop(message, "PMEM contains invalid MIDI bytes");
  if (invalid > 0) Log("SysExIn: PMEM stored raw (%d invalid slots preserved, unavailable for playback)", invalid);
  mState.publish.pushPerformanceState.store(true, std::memory_order_release);
  LogFirstAccepted("PMEM bank storage", message.info.channel);
  // The link is informed only after the bank is stored and published.
  mLink.OnPerformanceSendBulk(message.info.kind);
}

void SysExReceiver::ApplyPcedBulk(const Message& message, bool awaitedReply) {
  PerformanceCommon decoded;
  if (!message.info.checksumOk || !DecodePced(message.info.data, kPcedSize, decoded)) {
    return Drop(message, "Invalid PCED bulk");
  }

  // The unit echoes a Performance transfer's PCED back; that is no new Performance.
  if (message.fromUnit && !awaitedReply) {
    const std::array<std::uint8_t, kPcedSize>* sent = mLink.PcedEchoInWindow(SteadyNowMs());
    std::array<std::uint8_t, kPcedSize> encoded{};
    if (sent != nullptr && EncodePced(decoded, encoded) && encoded == *sent) {
      mLink.ClosePcedEchoWindow();
      Log("SysExIn: Performance transfer PCED echo ignored (plugin state preserved)");
      return;
    }
  }

  bool missingVoices = false;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    mPlugin.SyncAudioSnapshot();
    PerformanceUiState& ui = mState.performance;
    const VmemBank& bank = mState.unit.mVmemBank;
    // Work is done on a heap copy, so the pending performance changes only when every check below
    // passes.
    auto working = std::make_unique<Performance>(ui.mPendingPerformance.performance);
    // replaceAll reloads every part's voice. Otherwise only parts whose voice number differs from
    // the loaded performance get a new voice.
    const bool replaceAll = awaitedReply || !ui.mPendingPerformance.active;

    int missing = 0;
    for (int part = 0; part < kPerformancePartCount; ++part) {
      const PerformancePart& incoming = decoded.parts[part];
      if (!replaceAll && incoming.voiceNumber == working->common.parts[part].voiceNumber) continue;
      // A part's voice comes from the bank only when its number is below 32 and a bank is present;
      // otherwise it gets defaults, and it counts as missing only when it plays notes (maxNotes
      // above 0).
      if (incoming.voiceNumber < kInternalVoices && bank.present) {
        working->partVoices[part] = bank.voices[incoming.voiceNumber];
      } else {
        SetVoiceDefaults(working->partVoices[part]);
        if (incoming.maxNotes > 0) ++missing;
      }
      working->sources[part] = PartSource();
    }

    // Any missing voice rejects the whole bulk: the pending performance is left as it was, and the
    // user is told after the lock is released.
    if (missing > 0) {
      missingVoices = true;
    } else {
      // same compares the old and new PCED encodings, and it is only true when a performance was
      // already active.
      std::array<std::uint8_t, kPcedSize> before{};
      std::array<std::uint8_t, kPcedSize> after{};
      const bool same = ui.mPendingPerformance.active && EncodePced(working->common, before) &&
                        EncodePced(decoded, after) && before == after;
      working->common = decoded;
      // A failed validation returns from the method here, with nothing stored and no effect
      // switch.
      if (!ValidatePerformance(*working)) {
        LogDroppedSysEx(message.bytes, message.size, "PCED references unavailable tuning");
        return;
      }
      ui.mPendingPerformance.performance = *working;
      ui.mPendingPerformance.active = true;
      // A full replacement releases the dormant performance, clears the path and marks the
      // performance clean; an edit marks it dirty only when its encoding changed.
      if (replaceAll) {
        ui.mDormantPerformance.held = false;
        ui.mPerformancePath.clear();
        ui.mPerformanceDirty = false;
      } else if (!same) {
        ui.mPerformanceDirty = true;
      }
      Log("SysExIn: PCED bulk applied (name='%s', %s, %d unreceived I-bank voice(s) play Init)",
          ShownName(decoded.name).c_str(),
          replaceAll ? "replaces the Performance" : (same ? "no change" : "edits the loaded Performance"), missing);
      ui.mPendingGeneration = PublishPerformance(ui, mState.publish, ui.mPendingPerformance.performance, true);
      ui.mUiPerformanceActive = true;
      mState.publish.pushPerformanceState.store(true, std::memory_order_release);
      LogFirstAccepted("PCED bulk", message.info.channel);
    }
  }

  if (missingVoices) {
    Drop(message, "PCED references unavailable voices (ROM is not bundled)");
    mEditor.SendPresetActionResult("requestHardwareDump", "error",
                                   "Performance references unavailable voices. Use the current Performance import "
                                   "from your TX81Z to retrieve them.");
    return;
  }
  // Setting the effect parameters runs reactions that may take the state mutex.
  SwitchEffectSnapshot(mEffectParams, mState.effects, true);
  mState.resendAllParams.store(true, std::memory_order_release);
}

void SysExReceiver::ApplySystemParam(const Message& message) {
  // Takes no checksum or Memory Protect test; a message off the basic channel is ignored without a
  // drop log.
  const std::lock_guard<std::mutex> lock(mState.stateMutex);
  if (SetupChannelMatches(message.info.channel)) {
    SetSystemSetupField(mState.unit.mSystemSetup, message.info.address, message.info.value);
  }
}

void SysExReceiver::ApplyProgramTableBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "Program Change table checksum mismatch");
  bool decoded = false;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    decoded = DecodeProgramTable(mState.publish.programChangeTable, message.info.data, kProgramTableDataSize);
    // ApplyReceivedProgramTable needs stateMutex held, so it runs inside the same lock as the
    // decode.
    if (decoded) ApplyReceivedProgramTable();
  }
  if (!decoded) return Drop(message, "Program Change table contains invalid assignments");
  LogFirstAccepted("Program Change table bulk", message.info.channel);
}

void SysExReceiver::ApplyEffectBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "effect bulk checksum mismatch");
  if (MemoryProtected()) return Drop(message, "effect bulk refused: Memory Protect is on");
  EffectData effect;
  // Decoded before the lock is taken; the data is applied only to an active pending performance.
  if (!DecodeEffectData(message.info.data, kEffectBlockSize, effect)) {
    return Drop(message, "effect bulk contains invalid effect data");
  }
  bool applied = false;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    mPlugin.SyncAudioSnapshot();
    PerformanceUiState& ui = mState.performance;
    if (ui.mPendingPerformance.active) {
      ui.mPendingPerformance.performance.effectData = effect;
      ui.mPendingGeneration = PublishPerformance(ui, mState.publish, ui.mPendingPerformance.performance, true);
      mState.publish.pushPerformanceState.store(true, std::memory_order_release);
      applied = true;
    }
  }
  if (!applied) return Drop(message, "effect bulk without a Performance");
  LogFirstAccepted("effect bulk", message.info.channel);
}

void SysExReceiver::ApplySystemSetupBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "system setup bulk checksum mismatch");
  if (MemoryProtected()) return Drop(message, "system setup bulk refused: Memory Protect is on");
  const std::uint8_t* data = message.info.data;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    // A setup bulk off the basic channel returns without a drop log. Master tune is not stored
    // here.
    if (!SetupChannelMatches(message.info.channel)) return;
    SystemSetup& setup = mState.unit.mSystemSetup;
    // A byte out of range leaves its field.
    if (data[kSetupReceiveChannel] <= kOmniReceiveChannel) setup.receiveChannel = data[kSetupReceiveChannel];
    if (data[kSetupProgramChangeMode] <= 2) setup.programChangeMode = data[kSetupProgramChangeMode];
    if (data[kSetupExclusive] <= 1) setup.exclusive = data[kSetupExclusive] != 0;
    if (data[kSetupMemoryProtect] <= 1) setup.memoryProtect = data[kSetupMemoryProtect] != 0;
  }
  LogFirstAccepted("system setup bulk", message.info.channel);
}

void SysExReceiver::ApplyMicroTuneBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "micro tuning bulk checksum mismatch");
  if (MemoryProtected()) return Drop(message, "micro tuning bulk refused: Memory Protect is on");
  const bool octave = message.info.kind == Kind::kMicroTuneOctaveBulk;
  bool loaded = false;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    mPlugin.SyncAudioSnapshot();
    PerformanceUiState& ui = mState.performance;
    // The tuning is loaded into a copy, so a failed load leaves the pending performance as it was.
    auto copy = std::make_unique<Performance>(ui.mPendingPerformance.performance);
    loaded = octave ? LoadOctaveMicroTune(copy->tuning, message.info.data, kMicroTuneOctaveDataSize)
                    : LoadFullMicroTune(copy->tuning, message.info.data, kMicroTuneFullDataSize);
    if (loaded) {
      // The copy is stored even without an active performance, but it is published only when one
      // is active; pushPerformanceState is set either way.
      ui.mPendingPerformance.performance = *copy;
      if (ui.mPendingPerformance.active) {
        ui.mPendingGeneration = PublishPerformance(ui, mState.publish, ui.mPendingPerformance.performance, true);
      }
      mState.publish.pushPerformanceState.store(true, std::memory_order_release);
    }
  }
  if (!loaded) return Drop(message, "micro tuning bulk contains invalid data");
  LogFirstAccepted(octave ? "micro tuning octave bulk" : "micro tuning full bulk", message.info.channel);
}

void SysExReceiver::ApplyProgramTableEntry(const Message& message) {
  const SysExMessageInfo& info = message.info;
  bool active = false;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    PerformanceUiState& ui = mState.performance;
    active = ui.mPendingPerformance.active;
    // Without an active performance the entry goes straight into the mirror table and any dormant
    // performance; with one, it goes through the edit queue, where it can be refused.
    if (!active) {
      ProgramChangeTable& mirror = mState.publish.programChangeTable;
      mirror.values[info.address] = static_cast<uint8_t>(info.value);
      mirror.set[info.address] = true;
      if (ui.mDormantPerformance.held) {
        ui.mDormantPerformance.performance.programTable[info.address] = static_cast<uint8_t>(info.value);
      }
    }
  }
  if (active && !QueueSysExPerformanceEdit(CommonEdit(PerformanceEditKind::ProgramTableEntry, info.address, info.value))) {
    return Drop(message, "Program Change table entry rejected (queue full or invalid value)");
  }
  LogFirstAccepted("Program Change table entry", info.channel);
}

void SysExReceiver::ApplyVmemBulk(const Message& message) {
  if (!message.info.checksumOk) return Drop(message, "VMEM bulk checksum mismatch");
  if (MemoryProtected()) {
    Drop(message, "VMEM bulk refused: Memory Protect is on");
    return mLink.OnBulkRefusedByMemoryProtect(message.info.kind);
  }
  int clamped = 0;
  bool loaded = false;
  std::optional<VoiceParams> selected;
  {
    const std::lock_guard<std::mutex> lock(mState.stateMutex);
    EmulatedUnitState& unit = mState.unit;
    loaded = LoadVmemImage(unit.mVmemBank, message.info.data, kVmemImageSize, &clamped);
    // The edit buffer is reloaded only when a single voice number in 0..31 is selected.
    if (loaded && unit.mSelectedSingleVoiceNumber >= 0 && unit.mSelectedSingleVoiceNumber < kInternalVoices) {
      selected = VmemBankVoice(unit.mVmemBank, unit.mSelectedSingleVoiceNumber);
    }
  }
  if (!loaded) return Drop(message, "VMEM contains invalid voice data");
  if (selected) {
    // Applied outside the lock, after a fade and an all-notes-off, by setting every voice
    // parameter.
    mPlugin.RequestFadeRamp(kReceivedVoiceFadeSeconds);
    mPlugin.RequestAllNotesOff();
    for (int index = 0; index < kVoiceParamCount; ++index) mPlugin.SetVoiceParamRaw(index, selected->values[index]);
  }
  mState.publish.pushPerformanceState.store(true, std::memory_order_release);
  LogFirstAccepted("VMEM internal bank storage", message.info.channel);
  Log("SysExIn: VMEM stored (%d out-of-range values clamped); edit buffer %s", clamped,
      selected ? "reloaded from the selected number" : "unchanged (no selected number)");
  // A pending "vmem" dump request is completed by this bulk.
  if (mLink.PendingDumpIs("vmem")) mLink.CompleteVoiceImport("vmem");
  mLink.OnPerformanceSendBulk(message.info.kind);
}

void SysExReceiver::ApplyAcedBulk(const Message& message) {
  // No channel check and no all-notes-off are done here; only the ACED-block parameters are set.
  if (!message.info.checksumOk) return Drop(message, "ACED bulk checksum mismatch");
  LogFirstAccepted("ACED bulk", message.info.channel);
  mPlugin.RequestFadeRamp(kReceivedVoiceFadeSeconds);
  for (int index = 0; index < kVoiceParamCount; ++index) {
    const Tx81zParamAddress address = VoiceParamTx81zAddress(index);
    if (address.block == Tx81zBlock::Aced) mPlugin.SetVoiceParamRaw(index, message.info.data[address.number]);
  }
  // The flag lasts until the next VCED bulk, whatever other messages arrive in between.
  mAcedReceived = true;
  Log("SysExIn: ACED bulk applied");
}

void SysExReceiver::ApplyVcedBulk(const std::uint8_t* vced) {
  // The flag is consumed here: the ACED parameters are reset to defaults unless an ACED bulk
  // arrived since the last VCED bulk. Operator-mask parameters are always reset.
  const bool acedKept = mAcedReceived;
  mAcedReceived = false;
  mPlugin.RequestFadeRamp(kReceivedVoiceFadeSeconds);
  mPlugin.RequestAllNotesOff();
  for (int index = 0; index < kVoiceParamCount; ++index) {
    const Tx81zParamAddress address = VoiceParamTx81zAddress(index);
    switch (address.block) {
      case Tx81zBlock::Vced:
        mPlugin.SetVoiceParamRaw(index, vced[address.number]);
        break;
      case Tx81zBlock::Aced:
        if (!acedKept) mPlugin.SetVoiceParamRaw(index, VoiceParamDefault(index));
        break;
      case Tx81zBlock::OperatorMask:
        mPlugin.SetVoiceParamRaw(index, VoiceParamDefault(index));
        break;
    }
  }
  Log("SysExIn: VCED bulk applied (name='%s', acedKept=%d)", ShownName(vced + kVcedNameOffset).c_str(),
      acedKept ? 1 : 0);
}

void SysExReceiver::ApplyReceivedProgramTable() {
  // Called with stateMutex held. A negative entry maps the program to itself, so an entry at index
  // 5 of -1 gives 5.
  std::array<int, kProgramTableSize> ints{};
  ProgramTableToInts(mState.publish.programChangeTable, ints);
  std::array<uint8_t, kProgramTableSize> values{};
  for (int i = 0; i < kProgramTableSize; ++i) values[i] = static_cast<uint8_t>((ints[i] < 0 ? i : ints[i]) & 0xFF);

  PerformanceUiState& ui = mState.performance;
  if (ui.mPendingPerformance.active) {
    mPlugin.SyncAudioSnapshot();
    ui.mPendingPerformance.performance.programTable = values;
    ui.mPendingGeneration = PublishPerformance(ui, mState.publish, ui.mPendingPerformance.performance, true);
    ui.mPerformanceDirty = true;
  } else if (ui.mDormantPerformance.held) {
    ui.mDormantPerformance.performance.programTable = values;
  }
  mState.publish.pushPerformanceState.store(true, std::memory_order_release);
}

// Stops the probe first. Only a changed channel triggers the pending master tune send and, if the
// mode is unknown, a mode change. Memory Protect and master tune are passed to the link every
// time.
void SysExReceiver::ApplyProbeAnswer(const Message& message) {
  const std::uint8_t* data = message.info.data;
  mLink.StopChannelProbe();
  // Any value of omni or above is learned as channel 0, the first channel.
  const bool omni = data[kSetupReceiveChannel] >= kOmniReceiveChannel;
  const int channel = omni ? 0 : data[kSetupReceiveChannel];
  if (channel != mLink.LearnedBasicChannel()) {
    mLink.SetLearnedBasicChannel(channel);
    Log("HardwareLink: the TX81Z answers on basic receive channel %d (learned from %s)", channel + 1,
        omni ? "the unit's SYS setup (omni)" : "the unit's SYS setup");
    if (mLink.TakePendingSysTune()) mLink.SendMasterTuneToUnit("link opened", true);
    if (mLink.CurrentUnitMode() == UnitMode::kUnknown) {
      bool active = false;
      {
        const std::lock_guard<std::mutex> lock(mState.stateMutex);
        active = mState.performance.mPendingPerformance.active;
      }
      mLink.EnsureUnitMode(active ? UnitMode::kPerformance : UnitMode::kSingle, {}, "link opened");
    }
  }
  const bool memoryProtect = data[kSetupMemoryProtect] != 0;
  const int masterTune = static_cast<int>(data[kSetupMasterTune]) - kMasterTuneCentre;
  mLink.SetUnitSetup(memoryProtect, masterTune);
  mState.publish.pushPerformanceState.store(true, std::memory_order_release);
  Log("HardwareLink: the unit's Memory Protect is %s, MASTER TUNE %+d", memoryProtect ? "on" : "off", masterTune);
}

}  // namespace tarn
