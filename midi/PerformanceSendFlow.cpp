/*
 * Drives a Performance send to a TX81Z in three phases. Begin waits for the unit's internal voice
 * bank; Received then, when a performance memory is to be stored, asks for that memory too, and
 * finally SendToUnit plans the send and hands the link one transfer of bulk dumps with read-back
 * checks. Banks come in through TakeAnswer (the unit's own dump) or OnBulkStored (a copy stored
 * elsewhere), and refusals through OnBulkRefused. CheckTimeout must be called repeatedly to ask
 * again, abort, or release a result held back until the unit's mode is known. mPending holds the
 * bank wait and mAwaitingMode the held-back result.
 */
#include "midi/PerformanceSendFlow.h"

#include <algorithm>
#include <cstdio>

#include <memory>

#include "core/base/Log.h"
#include "midi/UnitReadBack.h"
#include "patch/PerformancePublishing.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr const char* kOperation = HardwareLink::kPerformanceSendOperation;
// SendToUnit merges the planned entry into the unit's memory only for a slot inside 0..23.
constexpr int kPmemSlots = 24;

// "PF" and slot + 1 in two digits: PF01 .. PF24.
std::string PmemSlotName(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "PF%02d", slot + 1);
  return name;
}

}  // namespace

PerformanceSendFlow::PerformanceSendFlow(HardwareLink& link, HardwareLink::Clock clock, PerformanceSendHost host)
    : mLink(link), mClock(std::move(clock)), mHost(std::move(host)) {}

// Every error result first closes this owner's exchange, so a failed send leaves no wait open
// behind it.
void PerformanceSendFlow::SendError(const std::string& message) {
  StopWaiting();
  mHost.sendResult({{"operation", kOperation}, {"status", "error"}, {"message", message}});
}

void PerformanceSendFlow::StopWaiting() { mLink.Exchanges().Close(ExchangeOwner::kPerformanceSend); }

void PerformanceSendFlow::Begin(PendingPerformanceSend pending) {
  pending.waitingFor = 0;
  pending.dueMs = mClock() + AnswerWaitMs(kVmemBulkBytes);
  mPending = pending;
  mRequests = 1;
  mUnitBank.reset();
  mUnitMemory.reset();
  mRequest = mLink.Exchanges().Asked(ExchangeOwner::kPerformanceSend, {SysExKind::kVmemBulk}, mClock());
}

// Needs a pending send; the request to repeat depends on which bank is awaited.
std::vector<uint8_t> PerformanceSendFlow::AwaitedRequest() const {
  return mPending->waitingFor == 1 ? BuildPmemRequest(mPending->channel) : BuildVmemRequest(mPending->channel);
}

// The deadline's length follows the size of the awaited dump: a whole voice bank bulk, or a
// universal bulk of the performance memory image.
int64_t PerformanceSendFlow::AwaitedWaitMs() const {
  return AnswerWaitMs(mPending->waitingFor == 1 ? UniversalBulkBytes(kPmemImageSize) : kVmemBulkBytes);
}

bool PerformanceSendFlow::TakeAnswer(const SysExMessageInfo& info) {
  // Only a dump with a correct checksum and of the kind awaited right now is taken; anything else
  // returns false and changes nothing.
  if (!mPending || !info.checksumOk) return false;
  const bool memory = mPending->waitingFor == 1;
  if (info.kind != (memory ? SysExKind::kPmemBulk : SysExKind::kVmemBulk)) return false;
  if (memory) {
    mUnitMemory.emplace();
    // Copies a whole image's bytes from info.data, which must hold at least that many.
    std::copy_n(info.data, kPmemImageSize, mUnitMemory->begin());
  } else {
    mUnitBank.emplace();
    std::copy_n(info.data, kVmemImageSize, mUnitBank->begin());
  }
  Received(info.kind);
  return true;
}

void PerformanceSendFlow::OnBulkStored(SysExKind kind) {
  if (!mPending) return;
  // The stored copy is the one to plan against.
  if (kind == SysExKind::kPmemBulk) {
    // Dropping this side's own copy makes SendToUnit fall back to the bank the host hands over in
    // copyState.
    mUnitMemory.reset();
  } else {
    mUnitBank.reset();
  }
  Received(kind);
}

void PerformanceSendFlow::Received(SysExKind kind) {
  if (!mPending || kind != (mPending->waitingFor == 1 ? SysExKind::kPmemBulk : SysExKind::kVmemBulk)) return;
  // It may have come from the host: the unit's answer is awaited no more.
  StopWaiting();
  if (mPending->waitingFor == 0 && mPending->storePmem) {
    if (!mHost.sendToUnit(BuildPmemRequest(mPending->channel))) {
      // mPending is cleared before SendError, so a later CheckTimeout does not ask again for a
      // send already reported as failed.
      mPending.reset();
      SendError("Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.");
      return;
    }
    // The reply window is armed and a new exchange recorded for the memory dump; the wait then
    // moves to memory with a fresh deadline and attempt count.
    mLink.ArmReplyWindow(HardwareLink::kExpectDump);
    mRequest = mLink.Exchanges().Asked(ExchangeOwner::kPerformanceSend, {SysExKind::kPmemBulk}, mClock());
    mPending->waitingFor = 1;
    mPending->dueMs = mClock() + AwaitedWaitMs();
    mRequests = 1;
    Log("Performance: send to TX81Z -> I bank received; reading the unit's performance memory");
    return;
  }
  // Copied out and cleared before SendToUnit, so the flow is idle again whether planning and the
  // transfer succeed or not.
  const PendingPerformanceSend request = *mPending;
  mPending.reset();
  SendToUnit(request);
}

void PerformanceSendFlow::AnswerInPerformanceMode(nlohmann::json result) {
  // A link that has found the unit and hears it follows its mode; without
  // that, the mode cannot be told and is not claimed.
  const bool followsMode = mLink.HearsUnit() && mLink.LearnedChannel() >= 0;
  // The mode counts as known there only when the link reports performance mode, no mode switch is
  // in progress, and the announcement deadline has passed.
  const bool knownThere = mLink.Mode() == UnitMode::kPerformance && mLink.ModeSwitch() == nullptr &&
                          mClock() >= mLink.AnnouncementDeadlineMs();
  // When the link cannot follow the mode, or the unit is already known to be there, the result
  // goes out at once. Otherwise it is held in mAwaitingMode until StepAwaitingMode releases it.
  if (!followsMode || knownThere) {
    mHost.sendResult(result);
    return;
  }
  // The unit's word on the last Memory Protect change may still be on its
  // way: it is asked before anything is pressed.
  mLink.LearnUnitMode(UnitMode::kPerformance, "Performance send", true);
  mAwaitingMode = std::move(result);
}

void PerformanceSendFlow::StepAwaitingMode() {
  // Keeps waiting while a mode switch is in progress; CheckTimeout calls this again each time.
  if (mLink.ModeSwitch() != nullptr) return;
  nlohmann::json result = std::move(*mAwaitingMode);
  mAwaitingMode.reset();
  // Success needs the mode found and equal to performance. A different mode, or none found, gives
  // an error result even though the banks were sent.
  if (mLink.UnitModeFound() && mLink.Mode() == UnitMode::kPerformance) {
    Log("Performance: send to TX81Z -> the TX81Z is in performance mode");
    mHost.sendResult(result);
    return;
  }
  Log("Performance: send to TX81Z -> sent, but the TX81Z was not found back in performance mode");
  SendError("The Performance was sent to the TX81Z, but whether the TX81Z is back in performance mode cannot be "
            "told. The TX81Z's mode may have changed; check its display.");
}

void PerformanceSendFlow::CheckTimeout() {
  // While a result is held back, it is the only thing stepped; no bank wait is timed out in the
  // same call.
  if (mAwaitingMode) {
    StepAwaitingMode();
    return;
  }
  if (!mPending || mClock() < mPending->dueMs) return;
  // The request or the answer may have been lost on the wire: ask again.
  if (mRequests < kRequestAttempts && mHost.sendToUnit(AwaitedRequest())) {
    ++mRequests;
    mLink.ArmReplyWindow(HardwareLink::kExpectDump);
    mLink.Exchanges().AskedAgain(mRequest, mClock());
    mPending->dueMs = mClock() + AwaitedWaitMs();
    Log("Performance: send to TX81Z -> no %s yet, asking again (%d of %d)",
        mPending->waitingFor == 1 ? "performance memory" : "I bank", mRequests, kRequestAttempts);
    return;
  }
  // The user's message names the internal voice bank in full; the log line uses the shorter name.
  const char* what = mPending->waitingFor == 1 ? "performance memory" : "internal voice bank";
  Log("Performance: send to TX81Z aborted (the unit's %s did not arrive)",
      mPending->waitingFor == 1 ? "performance memory" : "I bank");
  mPending.reset();
  SendError(std::string("The TX81Z did not send its ") + what +
            ", so nothing was written. Check the MIDI IN / OUT selection and that Exclusive is on in the unit's SYS "
            "setup.");
}

void PerformanceSendFlow::OnBulkRefused(SysExKind kind) {
  if (!mPending) return;
  // Only a refusal of the awaited kind aborts; a refused dump of the other kind is ignored.
  const bool awaited = mPending->waitingFor == 1 ? kind == SysExKind::kPmemBulk : kind == SysExKind::kVmemBulk;
  if (!awaited) return;
  const char* what = mPending->waitingFor == 1 ? "performance memory" : "internal voice bank";
  Log("Performance: send to TX81Z aborted (the unit's %s was refused: Memory Protect is on in the instrument's SYS "
      "setup)",
      what);
  mPending.reset();
  SendError(std::string("The TX81Z sent its ") + what +
            ", but it was not stored: Memory Protect is on in this instrument's SYS setup (it came with a SYS setup "
            "dump), so nothing was written. Send a SYS setup with Memory Protect off, then try again.");
}

void PerformanceSendFlow::SendToUnit(const PendingPerformanceSend& request) {
  Performance performance;
  std::optional<VmemImage> bank;
  std::optional<PmemImage> pmem;
  // The host's copies come first, and a bank this side received through TakeAnswer replaces them.
  if (!mHost.copyState(performance, bank, pmem)) {
    SendError("No Performance is active");
    return;
  }
  if (mUnitBank) bank = mUnitBank;
  if (mUnitMemory) pmem = mUnitMemory;
  // The bank is always needed, and the performance memory only when it is to be stored; either one
  // missing refuses the send before any planning.
  if (!bank || (request.storePmem && !pmem)) {
    SendError(std::string("The TX81Z ") + (!bank ? "internal voice bank" : "performance memory") +
              " could not be stored on this side, so nothing was written.");
    return;
  }
  HardwareSendPlan plan;
  std::string error;
  if (!PlanPerformanceForUnit(performance, PartHardwareNames(performance),
                              {request.startSlot, request.storePmem, request.pmemSlot},
                              std::span<const uint8_t, kVmemImageSize>(*bank), plan, error)) {
    SendError(error);
    return;
  }
  // merged starts as the unit's memory with only the chosen slot's entry replaced, so the other
  // entries go back unchanged. Example: pmemSlot 2 overwrites kPmemEntrySize bytes starting at 2
  // times kPmemEntrySize. Without storePmem, merged stays zeroed and is never sent.
  PmemImage merged{};
  if (request.storePmem && request.pmemSlot >= 0 && request.pmemSlot < kPmemSlots) {
    merged = *pmem;
    std::copy(plan.pmemEntry.begin(), plan.pmemEntry.end(), merged.begin() + request.pmemSlot * kPmemEntrySize);
  }
  // Checked after planning but before any message is built, so a busy link refuses the whole send
  // with nothing queued.
  if (mLink.TransferActive()) {
    SendError("A transfer to the TX81Z is still in progress");
    return;
  }

  const int channel = request.channel;
  auto transfer = std::make_unique<HardwareTransfer>();
  transfer->operation = kOperation;
  // Memory protect goes off unless the unit said it is off, and on again
  // only when the unit said it was on: a setting that was not known is not
  // guessed.
  const int protect = mLink.UnitMemoryProtect();
  // protect 0 means the unit said off and 1 on. Any other value turns protection off first and
  // leaves it off, which the result flags as memoryProtectUnknown.
  const bool memoryProtectOff = protect != 0;
  const bool memoryProtectRestored = protect == 1;
  std::vector<std::size_t> protectOff;
  // add returns each message's index in the transfer, which the checks and closingFrom use to
  // point at messages.
  auto add = [&transfer](std::vector<uint8_t> message) {
    transfer->messages.push_back(std::move(message));
    return transfer->messages.size() - 1;
  };
  if (memoryProtectOff) protectOff.push_back(add(BuildMemoryProtectChange(channel, false)));
  // The bank first, and checked: a PCED must not name voices the unit does
  // not hold.
  const std::size_t bankBulk = add(BuildVmemBulk(channel, plan.vmemImage));
  // The PCED goes after the bank whose slots it names, and the memory bulk, when sent, after the
  // PCED.
  const std::size_t pced = add(BuildPcedBulk(channel, plan.pced));
  std::optional<std::size_t> memory;
  if (request.storePmem) memory = add(BuildPmemBulk(channel, merged));
  if (memoryProtectRestored) {
    transfer->closingFrom = add(BuildMemoryProtectChange(channel, true));
  }

  // Once checked, this side's copy of the unit's banks is what the unit holds.
  auto verifiedBank = std::make_shared<bool>(false);
  auto verifiedMemory = std::make_shared<bool>(false);
  // Each resend list starts with the protect-off message, when there is one, and then the bulk, so
  // protection is turned off again before a bulk is sent a second time.
  std::vector<std::size_t> resendBank = protectOff;
  resendBank.push_back(bankBulk);
  TransferCheck bankCheck = ReadBackCheck(SysExKind::kVmemBulk, channel, plan.vmemImage.data(), bankBulk, resendBank,
                                          ", so the Performance was not sent.");
  bankCheck.onVerified = [verifiedBank] { *verifiedBank = true; };
  transfer->checks.push_back(std::move(bankCheck));
  if (memory) {
    std::vector<std::size_t> resendMemory = protectOff;
    resendMemory.push_back(*memory);
    TransferCheck memoryCheck = ReadBackCheck(SysExKind::kPmemBulk, channel, merged.data(), *memory, resendMemory,
                                              " (" + PmemSlotName(request.pmemSlot) + ").");
    memoryCheck.onVerified = [verifiedMemory] { *verifiedMemory = true; };
    transfer->checks.push_back(std::move(memoryCheck));
  }
  // The PCED check is tied to the memory bulk's index when one is sent, else to the PCED's own.
  // Its resend list holds only the PCED.
  TransferCheck editBufferCheck =
      ReadBackCheck(SysExKind::kPcedBulk, channel, plan.pced.data(), memory.value_or(pced), {pced},
                    "; its part voices are in the internal voice bank.");
  transfer->checks.push_back(std::move(editBufferCheck));

  const std::string portName = mHost.outputPortName();
  // An empty output port name means the messages go out through the host.
  const char* transport = portName.empty() ? "host" : "port";
  nlohmann::json result = {{"operation", kOperation},
                           {"status", "ok"},
                           {"transport", transport},
                           {"portName", portName},
                           {"channel", channel},
                           {"startSlot", request.startSlot},
                           {"slotsUsed", plan.slotsUsed},
                           {"pmemSlot", request.storePmem ? request.pmemSlot : -1},
                           {"memoryProtectOff", memoryProtectOff},
                           {"memoryProtectRestored", memoryProtectRestored},
                           {"parts", SendPlanPartsJson(plan)}};
  // Protection turned off from an unknown setting is not turned back on, and the result says so.
  if (memoryProtectOff && !memoryProtectRestored) result["memoryProtectUnknown"] = true;
  const std::optional<PmemImage> storedPmem = request.storePmem ? std::optional<PmemImage>(merged) : std::nullopt;
  // The callback holds its own copies of the host, result, bank image and merged memory, because
  // the plan ends with this call. It also captures this, so the flow must outlive the transfer.
  transfer->onFinished = [this, host = mHost, result, vmem = plan.vmemImage, storedPmem, verifiedBank,
                          verifiedMemory](const HardwareTransferOutcome& outcome) mutable {
    StopWaiting();
    // Only what the unit was found to hold is taken as its copy; a send
    // that could not be checked (no MIDI input from the unit) stores nothing.
    if (outcome.checked && *verifiedBank) host.storeBanks(vmem, *verifiedMemory ? storedPmem : std::nullopt);
    if (!outcome.ok) {
      host.sendResult({{"operation", kOperation}, {"status", "error"}, {"message", outcome.errorMessage}});
      return;
    }
    result["sysexMessages"] = outcome.sysexMessages;
    result["checked"] = outcome.checked;
    // Even a successful transfer's result may still be held back until the unit's mode is known.
    AnswerInPerformanceMode(std::move(result));
  };
  // Channel and slots are logged counted from one, and PF 0 means no performance memory is stored.
  Log("Performance: sending to TX81Z via %s (ch %d, I%02d.. x%d, PF %d, %d messages%s)", transport, channel + 1,
      request.startSlot + 1, plan.slotsUsed, request.storePmem ? request.pmemSlot + 1 : 0,
      static_cast<int>(transfer->messages.size()),
      !memoryProtectOff        ? ""
      : memoryProtectRestored ? ", memory protect off first, on again after"
                              : ", memory protect off first (its setting was not known)");
  // The link owns the transfer from here on; the flow hears back only through onFinished.
  mLink.StartHardwareTransfer(std::move(transfer));
}

}  // namespace tarn
