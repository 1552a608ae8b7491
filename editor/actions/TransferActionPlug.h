#pragma once
// What the System Exclusive file actions and the hardware actions need of
// the plug-in object beyond the preset actions' view: copies of the state
// they read (taken under the state mutex) and the hardware link's paced
// transfer. The object implements it over its members; tests with fakes.
// UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"
#include "patch/Tx81zBanks.h"

namespace tarn {

class TransferActionPlug {
 public:
  virtual ~TransferActionPlug() = default;

  // The internal voice memory (the unit's 32-voice bank as last received),
  // when one is held.
  virtual std::optional<VmemBank> InternalVoiceBank() = 0;
  // The Performance that plays, else the dormant one while the Single plays;
  // nothing when neither is held. path receives the Performance's library
  // path (empty when it has none).
  virtual std::optional<Performance> PerformanceToExport(std::string& path) = 0;

  // --- The hardware link ----------------------------------------------------
  virtual bool TransferInProgress() = 0;
  // The unit's learned basic channel, else the receive channel of the
  // system setup (0..15).
  virtual int LinkBasicChannel() = 0;
  // "port" while the link's output port is open, else "host"; and the
  // output port's name (empty when closed).
  virtual std::string Transport() = 0;
  virtual std::string OutputPortName() = 0;
  // Sends the messages to the unit as one paced transfer; result is sent to
  // the page with "sysexMessages" when the transfer completes, or replaced by
  // the link's error when a send fails. Nothing is stored when it completes.
  virtual void StartTransfer(std::vector<std::vector<uint8_t>> messages, nlohmann::json result) = 0;
};

}  // namespace tarn
