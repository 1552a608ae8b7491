#pragma once
// The UI-side patch state that the host state chunk stores and the System
// Exclusive receiver changes: the Performances with their publishing links,
// the effect settings kept for each side, and the emulated TX81Z's setup and
// memories. The plug-in object embeds the members; these records name them.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "patch/EffectSnapshot.h"
#include "patch/Performance.h"
#include "patch/PerformancePublishing.h"
#include "patch/Tx81zBanks.h"

namespace tarn {

inline constexpr int kNoSelectedSingleVoice = -1;
inline constexpr int kMaxSelectedSingleVoice = 159;

// The emulated TX81Z beside the Performances: its system setup, its two
// memories and the voice number the Single voice was selected by (0..31 an
// internal-bank voice that a received VMEM bulk reloads). Under the state mutex.
struct EmulatedUnitState {
  SystemSetup mSystemSetup;
  VmemBank mVmemBank;
  PmemBank mPmemBank;
  int32_t mSelectedSingleVoiceNumber = kNoSelectedSingleVoice;
};

// References to the plug-in members above, and the mutex that guards them.
// The program-change mirror and the Performance-state push request are the
// publishing links' (publish.programChangeTable, publish.pushPerformanceState).
struct UiPatchState {
  std::mutex& stateMutex;                 // mStateMutex
  PerformanceUiState& performance;
  PerformancePublishLinks& publish;
  EffectSnapshotState& effects;
  EmulatedUnitState& unit;
  std::atomic<bool>& resendAllParams;     // mResendAllParams: the idle handler re-sends every value
};

}  // namespace tarn
