#pragma once
// What the System Exclusive file actions and the hardware actions need of
// the plug-in object beyond the preset actions' view: copies of the state
// they read (taken under the state mutex) and the hardware link's paced
// transfer. The object implements it over its members; tests with fakes.
// UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi/HardwareLink.h"
#include "midi/PerformanceSend.h"
#include "patch/Performance.h"
#include "patch/Tx81zBanks.h"
#include "patch/UnitMode.h"

namespace tarn {

// The state the file actions read.
class TransferStatePlug {
 public:
  virtual ~TransferStatePlug() = default;

  // The internal voice memory (the unit's 32-voice bank as last received),
  // when one is held.
  virtual std::optional<VmemBank> InternalVoiceBank() = 0;
  // The Performance that plays, else the dormant one while the Single plays;
  // nothing when neither is held. path receives the Performance's library
  // path (empty when it has none).
  virtual std::optional<Performance> PerformanceToExport(std::string& path) = 0;
  // The Performance that plays; nothing while the Single plays.
  virtual std::optional<Performance> ActivePerformance() = 0;
};

// A paced transfer to the unit: its messages, the checks of what the unit
// stored (made only while the link hears the unit), and the first of the
// closing messages, which go out even after a check failed.
struct TransferPlan {
  std::vector<std::vector<uint8_t>> messages;
  std::vector<TransferCheck> checks;
  std::size_t closingFrom = SIZE_MAX;
};

// And the hardware link, for the actions that talk to the unit.
class TransferActionPlug : public TransferStatePlug {
 public:

  // --- The hardware link ----------------------------------------------------
  virtual bool TransferInProgress() = 0;
  // The unit's learned basic channel, else the receive channel of the
  // system setup (0..15).
  virtual int LinkBasicChannel() = 0;
  // "port" while the link's output port is open, else "host"; and the
  // output port's name (empty when closed).
  virtual std::string Transport() = 0;
  virtual std::string OutputPortName() = 0;
  virtual std::string InputPortName() = 0;
  // The unit's Memory Protect as the link last learned or set it: -1
  // unknown, 0 off, 1 on.
  virtual int UnitMemoryProtect() = 0;
  // One message to the unit at once (the link's output port, else the
  // plug-in's own output); false when it could not be sent.
  virtual bool SendToUnit(const std::vector<uint8_t>& bytes) = 0;
  // The link waits for the unit's answer for a while (1 a dump, 2 a voice).
  virtual void ArmReplyWindow(int bits) = 0;
  // The answer to this dump request, sent for the page's read, is applied
  // once when it comes; a copy of it, or a late one, is not applied again.
  virtual void ClaimReadAnswers(const std::vector<uint8_t>& request) = 0;
  // A Performance send waits for the unit's banks; the link asks again
  // when they do not come, times it out in the end and goes on when they
  // arrive.
  virtual bool PerformanceSendPending() = 0;
  virtual void BeginPerformanceSend(const PendingPerformanceSend& pending) = 0;
  // A voice import waits for the unit's 32-voice bank (asked for on the
  // channel, and asked again while it does not come), to be written into
  // the folder (already created).
  virtual bool VoiceImportPending() = 0;
  virtual void BeginVoiceImport(const std::filesystem::path& folder, int channel) = 0;
  // Reads the unit's current Performance (no folder) or its performance
  // memory into the folder; the job answers the page itself.
  virtual void StartDumpJob(int channel, const std::filesystem::path& folder) = 0;
  // Work with the unit asked for while the link does not know the unit's
  // mode waits (true): once the link has learned the mode the unit is in
  // (needed kUnknown) or brought the unit into needed, proceed runs; else
  // refuse, with the page's message. False: the work goes on now. what
  // names the work in the log.
  virtual bool WaitForUnitMode(UnitMode needed, const std::string& what, std::function<void()> proceed,
                               std::function<void(const std::string& message)> refuse) = 0;
  // Sends the messages to the unit as one paced transfer; result is sent to
  // the page with "sysexMessages" when the transfer completes, or replaced by
  // the link's error when a send or a check fails. Nothing is stored when it
  // completes.
  virtual void StartTransfer(TransferPlan plan, nlohmann::json result) = 0;
};

}  // namespace tarn
