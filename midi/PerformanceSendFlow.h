#pragma once
// Sending a Performance with its part voices into the unit. The page's
// request leaves a pending send that waits for the unit's I bank (and, to
// store the Performance in a performance memory, for its PMEM), asking
// again when one does not come; once they have arrived and been stored on
// this side, the send is planned against the unit's real bank and goes out
// as one paced transfer: memory protect off (unless the unit is known to
// have it off), the bank, the PCED, the updated PMEM and memory protect on
// again (when the unit had it on). The banks the unit sends for this are
// the send's own: they are never applied to the instrument, and neither are
// their copies. While the link hears the unit, it is asked for its copy of
// each: the PCED goes out only once the unit holds the bank it names, and
// the send ends "ok" only when the unit holds all of it and is known to be
// in performance mode (its Memory Protect changes drop it into single mode,
// and only performance mode plays the PCED). The stored banks
// change only to what the unit was found to hold; a send that could not be
// checked says so and stores nothing. UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi/HardwareLink.h"
#include "midi/PerformanceSend.h"
#include "patch/Performance.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"

namespace tarn {

using VmemImage = std::array<uint8_t, kVmemImageSize>;
using PmemImage = std::array<uint8_t, kPmemImageSize>;

// What the send needs of the plug-in around the link.
struct PerformanceSendHost {
  // Under the state mutex: the UI-side Performance when one plays (false
  // otherwise) and the stored banks when present.
  std::function<bool(Performance&, std::optional<VmemImage>&, std::optional<PmemImage>&)> copyState;
  // One result document to the page.
  std::function<void(const nlohmann::json&)> sendResult;
  // One message to the unit at once (SysExOut).
  std::function<bool(const std::vector<uint8_t>&)> sendToUnit;
  // The link's output port name; empty while it is closed (the transfer
  // then goes to the plug-in's own output).
  std::function<std::string()> outputPortName;
  // The transfer completed: the unit holds this bank (and this PMEM).
  std::function<void(const VmemImage&, const std::optional<PmemImage>&)> storeBanks;
};

class PerformanceSendFlow {
 public:
  PerformanceSendFlow(HardwareLink& link, HardwareLink::Clock clock, PerformanceSendHost host);

  // Waiting for the unit's banks, or for the unit back in performance mode.
  bool Pending() const { return mPending.has_value() || mAwaitingMode.has_value(); }
  const std::optional<PendingPerformanceSend>& PendingSend() const { return mPending; }
  // The request's bank request has left: wait for the unit's I bank.
  void Begin(PendingPerformanceSend pending);
  // A message from the unit (from the link's input, or from the host while
  // the link has none) that answers the send's request (UnitExchanges told
  // it): the bank or memory the send waits for is taken here, and not
  // applied to the instrument.
  bool TakeAnswer(const SysExMessageInfo& info);
  // A 32-voice bulk (kVmemBulk) or PMEM bulk (kPmemBulk) from the host was
  // stored on this side: the send goes on with it.
  void OnBulkStored(SysExKind kind);
  // The receiver refused the awaited bulk (Memory Protect on in the
  // instrument's SYS setup): the send ends saying so.
  void OnBulkRefused(SysExKind kind);
  // Idle step: asks again for a bank that did not arrive in time, and ends
  // the send after the last request; ends a send that waited for the unit's
  // mode once the link's switch has ended.
  void CheckTimeout();
  // Plans against the banks read from the unit (else the stored ones) and
  // starts the transfer.
  void SendToUnit(const PendingPerformanceSend& request);

 private:
  // The awaited bank or memory is here: ask for the next, or send.
  void Received(SysExKind kind);
  // The send waits for no answer now (its late answers are still known).
  void StopWaiting();
  void SendError(const std::string& message);
  // The transfer ended well: "ok" once the unit is known to be in
  // performance mode.
  void AnswerInPerformanceMode(nlohmann::json result);
  void StepAwaitingMode();
  std::vector<uint8_t> AwaitedRequest() const;
  int64_t AwaitedWaitMs() const;

  HardwareLink& mLink;
  HardwareLink::Clock mClock;
  PerformanceSendHost mHost;
  std::optional<PendingPerformanceSend> mPending;
  std::optional<nlohmann::json> mAwaitingMode;  // the "ok" that waits for it
  int mRequests = 0;  // requests sent for what the send waits for
  uint64_t mRequest = 0;  // their number in the link's exchanges
  // What the unit sent for this send.
  std::optional<VmemImage> mUnitBank;
  std::optional<PmemImage> mUnitMemory;
};

}  // namespace tarn
