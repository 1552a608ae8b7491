#pragma once
// The System Exclusive file actions' view of the plug-in object: copies of
// the internal voice memory and of the Performances, taken under the state
// mutex. UI thread.

#include "editor/actions/TransferActionPlug.h"

namespace tarn {

class Tarnwick;

class TransferStateOfPlug final : public TransferStatePlug {
 public:
  explicit TransferStateOfPlug(Tarnwick& plug) : mPlug(plug) {}

  std::optional<VmemBank> InternalVoiceBank() override;
  std::optional<Performance> PerformanceToExport(std::string& path) override;
  std::optional<Performance> ActivePerformance() override;

 private:
  Tarnwick& mPlug;
};

}  // namespace tarn
