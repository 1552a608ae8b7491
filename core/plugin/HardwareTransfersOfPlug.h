#pragma once
// The hardware actions' view of the plug-in object: the hardware link's
// paced transfer, the waits for the unit's answers (a voice import, a
// Performance send, a dump job) and copies of the state the actions read;
// and the way back from the TX81Z receiver to those waits. UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "editor/actions/TransferActionPlug.h"
#include "patch/SysExClassifier.h"

namespace tarn {

class Tarnwick;

// One voice-memory import waiting for the unit's 32-voice bulk.
struct PendingHardwareDump {
  std::string kind;  // "vmem"
  std::filesystem::path folder;  // the target folder, already created
  int64_t dueMs = 0;  // when the wait for the bank ends (or the request is repeated)
  int channel = 0;
  int attempts = 1;  // requests sent
  uint64_t request = 0;  // its number in the link's exchanges
  std::string caveat{};  // said in its result, whatever it is (UnitModeWait::CaveatForWork)
};

class HardwareTransfersOfPlug final : public TransferActionPlug {
 public:
  explicit HardwareTransfersOfPlug(Tarnwick& plug) : mPlug(plug) {}

  std::optional<VmemBank> InternalVoiceBank() override;
  std::optional<Performance> PerformanceToExport(std::string& path) override;
  std::optional<Performance> ActivePerformance() override;

  bool TransferInProgress() override;
  int LinkBasicChannel() override;
  std::string Transport() override;
  std::string OutputPortName() override;
  std::string InputPortName() override;
  int UnitMemoryProtect() override;
  bool SendToUnit(const std::vector<uint8_t>& bytes) override;
  void ArmReplyWindow(int bits) override;
  bool PerformanceSendPending() override;
  void BeginPerformanceSend(const PendingPerformanceSend& pending) override;
  bool VoiceImportPending() override;
  void BeginVoiceImport(const std::filesystem::path& folder, int channel) override;
  void StartDumpJob(int channel, const std::filesystem::path& folder) override;
  bool WaitForUnitMode(UnitMode needed, const std::string& what, std::function<void()> proceed,
                       std::function<void(const std::string& message)> refuse) override;
  void StartTransfer(TransferPlan plan, nlohmann::json result) override;

  void ClaimReadAnswers(const std::vector<uint8_t>& request) override;

  // From the receiver: a message of the unit's that answers what the link
  // asked for (true: taken, not to be applied), a message of the unit while
  // a dump job runs, and the banks it has stored (from the link's input or
  // from the host).
  bool TakeLinkAnswer(const SysExMessageInfo& info, const uint8_t* bytes, std::size_t size);
  void DumpJobOnSysEx(const uint8_t* bytes, std::size_t size);
  bool PendingDumpIs(std::string_view kind) const;
  void CompleteVoiceImport(std::string_view kind);
  void OnPerformanceSendBulk(SysExKind kind);
  // The receiver refused a memory bulk because the instrument's own SYS
  // setup has Memory Protect on: a wait for that bulk ends saying so.
  void OnBulkRefusedByMemoryProtect(SysExKind kind);

 private:
  Tarnwick& mPlug;
};

}  // namespace tarn
