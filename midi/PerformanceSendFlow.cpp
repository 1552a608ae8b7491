#include "midi/PerformanceSendFlow.h"

#include <algorithm>

#include "core/base/Log.h"
#include "patch/PerformancePublishing.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr const char* kOperation = HardwareLink::kPerformanceSendOperation;
constexpr int kPmemSlots = 24;

}  // namespace

PerformanceSendFlow::PerformanceSendFlow(HardwareLink& link, HardwareLink::Clock clock, PerformanceSendHost host)
    : mLink(link), mClock(std::move(clock)), mHost(std::move(host)) {}

void PerformanceSendFlow::SendError(const std::string& message) {
  mHost.sendResult({{"operation", kOperation}, {"status", "error"}, {"message", message}});
}

void PerformanceSendFlow::Begin(PendingPerformanceSend pending) {
  pending.waitingFor = 0;
  pending.dueMs = mClock() + kWaitMs;
  mPending = pending;
}

void PerformanceSendFlow::OnBulkStored(SysExKind kind) {
  if (!mPending) return;
  if (mPending->waitingFor == 0) {
    if (kind != SysExKind::kVmemBulk) return;
    if (mPending->storePmem) {
      if (!mHost.sendToUnit(BuildPmemRequest(mPending->channel))) {
        mPending.reset();
        SendError("Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.");
        return;
      }
      mLink.ArmReplyWindow(HardwareLink::kExpectDump);
      mPending->waitingFor = 1;
      mPending->dueMs = mClock() + kWaitMs;
      Log("Performance: send to TX81Z -> I bank received; reading the unit's performance memory");
      return;
    }
  } else if (kind != SysExKind::kPmemBulk) {
    return;
  }
  const PendingPerformanceSend request = *mPending;
  mPending.reset();
  SendToUnit(request);
}

void PerformanceSendFlow::CheckTimeout() {
  if (!mPending || mClock() < mPending->dueMs) return;
  const char* what = mPending->waitingFor == 1 ? "performance memory" : "internal voice bank";
  Log("Performance: send to TX81Z aborted (the unit's %s did not arrive)",
      mPending->waitingFor == 1 ? "performance memory" : "I bank");
  mPending.reset();
  SendError(std::string("The TX81Z did not send its ") + what +
            ", so nothing was written. Check the MIDI IN / OUT selection and that Exclusive is on in the unit's SYS "
            "setup.");
}

void PerformanceSendFlow::SendToUnit(const PendingPerformanceSend& request) {
  Performance performance;
  std::optional<VmemImage> bank;
  std::optional<PmemImage> pmem;
  if (!mHost.copyState(performance, bank, pmem)) {
    SendError("No Performance is active");
    return;
  }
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
  PmemImage merged{};
  if (request.storePmem && request.pmemSlot >= 0 && request.pmemSlot < kPmemSlots) {
    merged = *pmem;
    std::copy(plan.pmemEntry.begin(), plan.pmemEntry.end(), merged.begin() + request.pmemSlot * kPmemEntrySize);
  }
  if (mLink.TransferActive()) {
    SendError("A transfer to the TX81Z is still in progress");
    return;
  }

  const int channel = request.channel;
  auto transfer = std::make_unique<HardwareTransfer>();
  transfer->operation = kOperation;
  const bool memoryProtectOff = mLink.UnitMemoryProtect() != 0;
  if (memoryProtectOff) transfer->messages.push_back(BuildMemoryProtectChange(channel, false));
  transfer->messages.push_back(BuildVmemBulk(channel, plan.vmemImage));
  transfer->messages.push_back(BuildPcedBulk(channel, plan.pced));
  if (request.storePmem) transfer->messages.push_back(BuildPmemBulk(channel, merged));
  // Protect on again as the batch's last message: a unit left unprotected
  // loses its memories to the next stray bulk.
  if (memoryProtectOff) transfer->messages.push_back(BuildMemoryProtectChange(channel, true));

  const std::string portName = mHost.outputPortName();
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
                           {"memoryProtectRestored", memoryProtectOff},
                           {"parts", SendPlanPartsJson(plan)}};
  const std::optional<PmemImage> storedPmem = request.storePmem ? std::optional<PmemImage>(merged) : std::nullopt;
  transfer->onFinished = [host = mHost, result, vmem = plan.vmemImage,
                          storedPmem](const HardwareTransferOutcome& outcome) mutable {
    if (!outcome.ok) {
      host.sendResult({{"operation", kOperation}, {"status", "error"}, {"message", outcome.errorMessage}});
      return;
    }
    host.storeBanks(vmem, storedPmem);
    result["sysexMessages"] = outcome.sysexMessages;
    host.sendResult(result);
  };
  Log("Performance: sending to TX81Z via %s (ch %d, I%02d.. x%d, PF %d, %d messages%s)", transport, channel + 1,
      request.startSlot + 1, plan.slotsUsed, request.storePmem ? request.pmemSlot + 1 : 0,
      static_cast<int>(transfer->messages.size()), memoryProtectOff ? ", memory protect off first, on again after" : "");
  mLink.StartHardwareTransfer(std::move(transfer));
}

}  // namespace tarn
