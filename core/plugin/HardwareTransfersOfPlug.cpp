/*
 * Connects the hardware transfer actions to the plug-in's state, with most methods forwarding to
 * the transfer state, hardware link, MIDI port I/O, Performance send or unit-mode wait that the
 * plug-in object holds. BeginVoiceImport and ClaimReadAnswers record in the link's exchanges what
 * was asked of the unit and until when. TakeLinkAnswer later checks each received bulk against
 * those exchanges and decides whether one of the link's waits takes it or the receiver applies it.
 * StartTransfer wraps a plan into a paced hardware transfer whose completion reports through the
 * preset actions.
 */
#include "core/plugin/HardwareTransfersOfPlug.h"

#include <memory>
#include <utility>

#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"
#include "midi/SysExFingerprint.h"

namespace tarn {

std::optional<VmemBank> HardwareTransfersOfPlug::InternalVoiceBank() { return mPlug.mTransferState.InternalVoiceBank(); }

std::optional<Performance> HardwareTransfersOfPlug::PerformanceToExport(std::string& path) {
  return mPlug.mTransferState.PerformanceToExport(path);
}

std::optional<Performance> HardwareTransfersOfPlug::ActivePerformance() {
  return mPlug.mTransferState.ActivePerformance();
}

bool HardwareTransfersOfPlug::TransferInProgress() { return mPlug.mHardwareLink.TransferActive(); }

int HardwareTransfersOfPlug::LinkBasicChannel() { return mPlug.mHardwareLink.LinkBasicChannel(); }

std::string HardwareTransfersOfPlug::Transport() { return mPlug.IsLinkOutOpen() ? "port" : "host"; }

std::string HardwareTransfersOfPlug::OutputPortName() {
  // A port name is reported only while the link output is open, so the "host" transport always
  // comes with an empty name.
  return mPlug.IsLinkOutOpen() ? mPlug.mMidiPortIo.OutName() : std::string();
}

std::string HardwareTransfersOfPlug::InputPortName() {
  return mPlug.mMidiPortIo.IsInOpen() ? mPlug.mMidiPortIo.InName() : std::string();
}

int HardwareTransfersOfPlug::UnitMemoryProtect() { return mPlug.mHardwareLink.UnitMemoryProtect(); }

bool HardwareTransfersOfPlug::SendToUnit(const std::vector<uint8_t>& bytes) { return mPlug.SysExOut(bytes); }

void HardwareTransfersOfPlug::ArmReplyWindow(int bits) { mPlug.mHardwareLink.ArmReplyWindow(bits); }

bool HardwareTransfersOfPlug::PerformanceSendPending() { return mPlug.mPerformanceSend.Pending(); }

void HardwareTransfersOfPlug::BeginPerformanceSend(const PendingPerformanceSend& pending) {
  mPlug.mPerformanceSend.Begin(pending);
}

bool HardwareTransfersOfPlug::VoiceImportPending() { return mPlug.mPendingHardwareDump.has_value(); }

void HardwareTransfersOfPlug::BeginVoiceImport(const std::filesystem::path& folder, int channel) {
  HardwareLink& link = mPlug.mHardwareLink;
  const int64_t now = link.NowMs();
  // The deadline is now plus the wait AnswerWaitMs gives for a bulk of kVmemBulkBytes; attempts
  // starts at 1 from the struct default.
  mPlug.mPendingHardwareDump = PendingHardwareDump{"vmem", folder, now + AnswerWaitMs(kVmemBulkBytes), channel};
  // Registers a voice-memory bulk as awaited by the voice import; the number returned is kept in
  // the pending dump.
  mPlug.mPendingHardwareDump->request = link.Exchanges().Asked(ExchangeOwner::kVoiceImport, {SysExKind::kVmemBulk}, now);
  // Captured at the start of the work, so the result reports it whatever the import ends as.
  mPlug.mPendingHardwareDump->caveat = mPlug.mUnitModeWait.CaveatForWork();
}

void HardwareTransfersOfPlug::ClaimReadAnswers(const std::vector<uint8_t>& request) {
  // A read has no end of its own: it takes its answer for one reply window.
  HardwareLink& link = mPlug.mHardwareLink;
  const int64_t now = link.NowMs();
  // RequestedBulks derives from the request bytes which bulk kinds it asks for; the claim expires
  // at now plus kReplyWindowMs.
  link.Exchanges().Asked(ExchangeOwner::kRead, RequestedBulks(request), now, now + UnitExchanges::kReplyWindowMs);
}

bool HardwareTransfersOfPlug::TakeLinkAnswer(const SysExMessageInfo& info, const uint8_t* bytes, std::size_t size) {
  // A message with a bad checksum is never taken; returning false leaves it to the receiver.
  if (!info.checksumOk) return false;
  HardwareLink& link = mPlug.mHardwareLink;
  // The exchanges are given the kind, a hash of the bytes, the size and the time, and say what
  // role the bulk plays and, for an answer, whose exchange it answers.
  const HeardBulk heard = link.Exchanges().Heard(info.kind, SysExHash(bytes, size), size, link.NowMs());
  switch (heard.role) {
    case BulkRole::kAnswer:
      // An import's or a read's answer is the receiver's to apply, once.
      if (heard.owner == ExchangeOwner::kTransfer) return link.TakeTransferAnswer(info);
      if (heard.owner == ExchangeOwner::kPerformanceSend) return mPlug.mPerformanceSend.TakeAnswer(info);
      if (heard.owner == ExchangeOwner::kModeSearch) return link.TakeModeSearchAnswer();
      // Answers owned by a voice import or a read land here and return false, so the receiver
      // applies them.
      return false;
    case BulkRole::kCopy:
    case BulkRole::kSameBytes:
      // A SYS setup while the probe may still hear its answer is the
      // probe's (a job's late one is the same setup).
      if (info.kind == SysExKind::kSystemSetupBulk && link.ProbeAnswerAwaited()) return false;
      // A repeat or identical copy of an earlier bulk is reported to the link and taken, so it is
      // not applied a second time.
      link.OnAnswerBytesAgain(info.kind, heard.role, size);
      return true;
    case BulkRole::kUnitsOwn:
      return false;
  }
  // Reached only for a role value outside the listed cases.
  return false;
}

void HardwareTransfersOfPlug::StartDumpJob(int channel, const std::filesystem::path& folder) {
  mPlug.StartDumpJob(channel, folder);
}

bool HardwareTransfersOfPlug::WaitForUnitMode(UnitMode needed, const std::string& what,
                                              std::function<void()> proceed,
                                              std::function<void(const std::string& message)> refuse) {
  return mPlug.mUnitModeWait.WaitFor(needed, what, std::move(proceed), std::move(refuse));
}

void HardwareTransfersOfPlug::StartTransfer(TransferPlan plan, nlohmann::json result) {
  // The plan's messages and checks are moved out, so the plan is spent after this call; the
  // operation name comes from result and is empty when absent.
  auto transfer = std::make_unique<HardwareTransfer>();
  transfer->messages = std::move(plan.messages);
  transfer->checks = std::move(plan.checks);
  transfer->closingFrom = plan.closingFrom;
  transfer->operation = result.value("operation", "");
  Tarnwick& plug = mPlug;
  // The callback owns the result JSON. On success it adds sysexMessages, and also "checked" when
  // checks ran or were dropped. On failure it replaces the result with an error object.
  transfer->onFinished = [&plug, result = std::move(result)](const HardwareTransferOutcome& outcome) mutable {
    if (outcome.ok) {
      result["sysexMessages"] = outcome.sysexMessages;
      if (outcome.checked || outcome.checksDropped) result["checked"] = outcome.checked;
    } else {
      result = {{"operation", outcome.operation}, {"status", "error"}, {"message", outcome.errorMessage}};
    }
    plug.mPresetActions.SendResult(result);
  };
  // Ownership of the transfer passes to the hardware link.
  mPlug.mHardwareLink.StartHardwareTransfer(std::move(transfer));
}

void HardwareTransfersOfPlug::DumpJobOnSysEx(const uint8_t* bytes, std::size_t size) {
  // With no dump job running, the message is dropped.
  if (!mPlug.mHardwareDumpJob) return;
  mPlug.mHardwareDumpJob->OnSysEx(bytes, size, mPlug.mHardwareLink.NowMs());
}

bool HardwareTransfersOfPlug::PendingDumpIs(std::string_view kind) const {
  // False when nothing is pending; otherwise compares the pending kind, which BeginVoiceImport
  // sets to "vmem".
  return mPlug.mPendingHardwareDump && mPlug.mPendingHardwareDump->kind == kind;
}

void HardwareTransfersOfPlug::CompleteVoiceImport(std::string_view kind) { mPlug.CompleteVoiceImport(kind); }

void HardwareTransfersOfPlug::OnPerformanceSendBulk(SysExKind kind) { mPlug.mPerformanceSend.OnBulkStored(kind); }

void HardwareTransfersOfPlug::OnBulkRefusedByMemoryProtect(SysExKind kind) {
  // Only a refused voice bulk ends a pending voice import, but the Performance send is told of
  // every refused kind.
  if (kind == SysExKind::kVmemBulk && PendingDumpIs("vmem")) mPlug.EndVoiceImportRefused();
  mPlug.mPerformanceSend.OnBulkRefused(kind);
}

}  // namespace tarn
