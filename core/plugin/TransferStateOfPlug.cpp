/*
 * Each method holds the plug-in's state mutex for its whole body and returns a copy of the unit's
 * internal voice bank or of a UI-side Performance, or nullopt when none is held.
 */
#include "core/plugin/TransferStateOfPlug.h"

#include "core/plugin/Tarnwick.h"

namespace tarn {

std::optional<VmemBank> TransferStateOfPlug::InternalVoiceBank() {
  std::lock_guard<std::mutex> lock(mPlug.mStateMutex);
  if (!mPlug.mUnit.mVmemBank.present) return std::nullopt;
  return mPlug.mUnit.mVmemBank;
}

std::optional<Performance> TransferStateOfPlug::PerformanceToExport(std::string& path) {
  std::lock_guard<std::mutex> lock(mPlug.mStateMutex);
  const PerformanceUiState& ui = mPlug.mPerformanceUi;
  path = ui.mPerformancePath;
  // An active pending Performance wins over a held dormant one; path is set even when nothing is
  // returned.
  if (ui.mPendingPerformance.active) return ui.mPendingPerformance.performance;
  if (ui.mDormantPerformance.held) return ui.mDormantPerformance.performance;
  return std::nullopt;
}

std::optional<Performance> TransferStateOfPlug::ActivePerformance() {
  std::lock_guard<std::mutex> lock(mPlug.mStateMutex);
  const PerformanceUiState& ui = mPlug.mPerformanceUi;
  if (!ui.mPendingPerformance.active) return std::nullopt;
  return ui.mPendingPerformance.performance;
}

}  // namespace tarn
