// What the link sends to keep the unit in step with the plug-in: edit
// buffers once the unit is in their mode, tables through the paced queue
// with Memory Protect lifted for their bulk (and on again when the unit had
// it on), the master tune, and the work collected for 400 ms after the
// latest change.
#include <algorithm>

#include "core/base/Log.h"
#include "midi/HardwareLink.h"
#include "midi/MidiPortIo.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr int32_t kProtectPauseMs = 150;
constexpr int32_t kTablePauseMs = 250;
constexpr int kSysTuneParameter = 0;

}  // namespace

void HardwareLink::SendVoice(const std::string& voiceName, const std::array<uint8_t, kAcedSize>& aced,
                             const std::array<uint8_t, kVcedSize>& vced, int operatorMask,
                             const std::string& reason) {
  if (mDumpJobActive || !mPorts.IsOutOpen()) return;
  Log("HardwareLink: %s -> the voice '%s' goes to the TX81Z edit buffer", reason.c_str(), voiceName.c_str());
  const int n = LinkBasicChannel();
  EnsureUnitMode(UnitMode::kSingle,
                 {BuildAcedBulk(n, aced), BuildVcedBulk(n, vced), BuildOperatorEnableChange(n, operatorMask)}, reason);
}

void HardwareLink::SendPced(const std::array<uint8_t, kPcedSize>& pced, const std::string& reason) {
  if (mDumpJobActive || !mPorts.IsOutOpen()) return;
  Log("HardwareLink: %s -> the PCED goes to the TX81Z edit buffer", reason.c_str());
  EnsureUnitMode(UnitMode::kPerformance, {BuildPcedBulk(LinkBasicChannel(), pced)}, reason);
}

void HardwareLink::SendTableBulk(std::vector<uint8_t> bulk, const std::string& tableName, const std::string& reason) {
  if (mDumpJobActive || !mPorts.IsOutOpen() || bulk.empty()) return;
  const bool lift = mUnitMemoryProtect != 0;
  const bool restore = mUnitMemoryProtect == 1;
  Log("HardwareLink: %s -> the %s table goes to the TX81Z%s", reason.c_str(), tableName.c_str(),
      !lift      ? ""
      : restore ? " (memory protect off first, on again after)"
                : " (memory protect off first; its setting was not known)");
  const int n = LinkBasicChannel();
  if (lift) QueueHardwareMessage(BuildMemoryProtectChange(n, false), kProtectPauseMs);
  QueueHardwareMessage(std::move(bulk), kTablePauseMs);
  if (restore) QueueHardwareMessage(BuildMemoryProtectChange(n, true), kProtectPauseMs);
}

void HardwareLink::SendMasterTune(int tune, const std::string& reason) {
  if (mDumpJobActive || !mPorts.IsOutOpen()) return;
  const int value = std::clamp(tune + 64, 0, 127);
  Log("HardwareLink: %s -> SYS TUNE %d (%+d) goes to the TX81Z", reason.c_str(), value, tune);
  mSend(BuildSystemParamChange(LinkBasicChannel(), kSysTuneParameter, value));
}

void HardwareLink::DeferSend(int32_t bits) {
  mDeferredFlags |= bits;
  mDeferredDueMs = mClock() + kDeferredSendDelayMs;
}

int32_t HardwareLink::TakeDueDeferredSends() {
  if (mDumpJobActive || mTransfer || mDeferredFlags == 0 || mClock() < mDeferredDueMs) return 0;
  return std::exchange(mDeferredFlags, 0);
}

}  // namespace tarn
