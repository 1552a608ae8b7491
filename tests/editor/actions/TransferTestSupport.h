#pragma once
// The hardware link as the transfer actions see it: it records what it was
// asked to send, start or wait for, and answers with the state a test sets.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/actions/TransferActionPlug.h"

namespace tarn::test {

class RecordingTransfers final : public TransferActionPlug {
 public:
  // State the test sets.
  std::optional<VmemBank> bank;
  std::optional<Performance> performance;  // the one that plays, or the dormant one
  bool performanceActive = true;
  std::string performancePath;
  bool busy = false;
  bool sendPending = false;
  bool importPending = false;
  bool sendFails = false;
  int unitMemoryProtect = -1;
  // What the actions did.
  std::vector<std::vector<uint8_t>> sent;  // the last transfer's messages
  std::vector<TransferCheck> checks;       // and its checks
  std::size_t closingFrom = SIZE_MAX;
  nlohmann::json result;                   // and its result document
  int transfers = 0;
  std::vector<std::vector<uint8_t>> direct;  // SendToUnit
  std::vector<int> armed;
  std::vector<std::vector<uint8_t>> claimedReads;
  std::optional<PendingPerformanceSend> pendingSend;
  std::optional<std::filesystem::path> importFolder;
  int importChannel = -1;
  struct Job {
    int channel;
    std::filesystem::path folder;
  };
  std::vector<Job> jobs;

  std::optional<VmemBank> InternalVoiceBank() override { return bank; }
  std::optional<Performance> PerformanceToExport(std::string& path) override {
    path = performancePath;
    return performance;
  }
  std::optional<Performance> ActivePerformance() override {
    return performanceActive ? performance : std::nullopt;
  }
  bool TransferInProgress() override { return busy; }
  int LinkBasicChannel() override { return 2; }
  std::string Transport() override { return "port"; }
  std::string OutputPortName() override { return "TX81Z OUT"; }
  std::string InputPortName() override { return "TX81Z IN"; }
  int UnitMemoryProtect() override { return unitMemoryProtect; }
  bool SendToUnit(const std::vector<uint8_t>& bytes) override {
    if (sendFails) return false;
    direct.push_back(bytes);
    return true;
  }
  void ArmReplyWindow(int bits) override { armed.push_back(bits); }
  void ClaimReadAnswers(const std::vector<uint8_t>& request) override { claimedReads.push_back(request); }
  bool PerformanceSendPending() override { return sendPending; }
  void BeginPerformanceSend(const PendingPerformanceSend& pending) override { pendingSend = pending; }
  bool VoiceImportPending() override { return importPending; }
  void BeginVoiceImport(const std::filesystem::path& folder, int channel) override {
    importFolder = folder;
    importChannel = channel;
  }
  void StartDumpJob(int channel, const std::filesystem::path& folder) override { jobs.push_back({channel, folder}); }
  bool WaitForUnitMode(UnitMode, const std::string&, std::function<void()>,
                       std::function<void(const std::string&)>) override {
    return false;
  }
  void StartTransfer(TransferPlan plan, nlohmann::json document) override {
    ++transfers;
    sent = std::move(plan.messages);
    checks = std::move(plan.checks);
    closingFrom = plan.closingFrom;
    result = std::move(document);
  }
};

}  // namespace tarn::test
