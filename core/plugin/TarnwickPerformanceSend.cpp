// Sending the active Performance with its part voices into the unit
// (PerformanceSendFlow): what the flow reads and stores of the plug-in
// object, and its time-out step. UI thread.
#include "core/plugin/Tarnwick.h"
#include "patch/Tx81zBanks.h"

namespace tarn {

PerformanceSendHost Tarnwick::MakePerformanceSendHost() {
  PerformanceSendHost host;
  host.copyState = [this](Performance& performance, std::optional<VmemImage>& bank, std::optional<PmemImage>& pmem) {
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (mUnit.mVmemBank.present) bank = mUnit.mVmemBank.image;
    if (mUnit.mPmemBank.present) pmem = mUnit.mPmemBank.image;
    if (!mPerformanceUi.mPendingPerformance.active) return false;
    performance = mPerformanceUi.mPendingPerformance.performance;
    return true;
  };
  host.sendResult = [this](const nlohmann::json& result) { mPresetActions.SendResult(result); };
  host.sendToUnit = [this](const std::vector<uint8_t>& bytes) { return SysExOut(bytes); };
  host.outputPortName = [this] { return IsLinkOutOpen() ? mMidiPortIo.OutName() : std::string(); };
  // What the unit now holds; the bank was planned from one it sent, so it loads.
  host.storeBanks = [this](const VmemImage& vmem, const std::optional<PmemImage>& pmem) {
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      LoadVmemImage(mUnit.mVmemBank, vmem.data(), vmem.size());
      if (pmem) LoadPmemImage(mUnit.mPmemBank, pmem->data(), pmem->size());
    }
    mPushPerformanceState.store(true, std::memory_order_release);
  };
  return host;
}

void Tarnwick::CheckPerformanceSendTimeout() { mPerformanceSend.CheckTimeout(); }

}  // namespace tarn
