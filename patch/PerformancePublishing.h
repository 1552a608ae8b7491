#pragma once
// Handing whole Performances from the UI side to the render loop, and the
// UI side's two Performances around it: the pending one (published and
// playing while Performance mode is on) and the dormant one (held while the
// Single voice plays, so that Performance mode can come back to it).
// Everything here runs on the UI side under the plug-in's state mutex,
// except where a function takes that mutex itself.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/base/TripleBuffer.h"
#include "patch/EffectSnapshot.h"
#include "patch/Performance.h"
#include "patch/PerformanceEditJournal.h"
#include "patch/PerformanceEditQueue.h"

namespace tarn {

// One slot of the hand-off to the render loop.
struct PublishedPerformance {
  Performance performance;
  bool enabled = false;     // Performance mode on; false publishes the Single mode
  uint64_t generation = 0;  // names this publication
  uint64_t sequence = 0;    // the edit queue's counter when it was published
};

using PerformanceHandoff = TripleBuffer<PublishedPerformance>;

struct PendingPerformance {
  Performance performance;
  bool active = false;  // it is the published, enabled Performance
};

struct DormantPerformance {
  Performance performance;
  bool held = false;
};

// The UI-side Performance state that the plug-in object embeds.
struct PerformanceUiState {
  // Each publish takes the next value, so generations start at 1 and never
  // repeat; atomic because snapshots read on other threads are checked against it.
  std::atomic<uint64_t> mPublishGeneration{0};
  PendingPerformance mPendingPerformance;
  uint64_t mPendingGeneration = 0;
  DormantPerformance mDormantPerformance;
  std::string mPerformancePath;  // library path of the file last loaded or saved
  bool mPerformanceDirty = false;
  // Written here under the state mutex; read by the parameter reactions on
  // any thread, the audio thread included.
  std::atomic<bool> mUiPerformanceActive{false};
};

// The other plug-in members that publishing and the mode switches touch.
struct PerformancePublishLinks {
  PerformanceHandoff& handoff;             // mPerformanceHandoff
  PerformanceEditQueue& editQueue;         // mEditQueue
  PerformanceEditJournal& journal;
  ProgramChangeTable& programChangeTable;  // the program-change mirror
  std::atomic<int32_t>& soloPart;          // mSoloPart, -1 none
  std::atomic<bool>& pushPerformanceState;  // request to the idle handler
};

// Publishes a whole Performance to the render loop and resets the journal
// to the new generation; returns that generation (callers store it in
// mPendingGeneration). Clears the solo; when enabled, the program-change
// mirror becomes the Performance's table with every entry set. Callers hold
// the state mutex. Cannot fail.
uint64_t PublishPerformance(PerformanceUiState& state, PerformancePublishLinks& links, const Performance& performance,
                            bool enabled);

// Switches to the Single voice: a playing Performance becomes the dormant
// one, a default Performance is published disabled, and after the state
// mutex is released the effect settings switch back to the Single voice's.
// record (when given) receives the effect parameters set.
void SelectSingle(std::mutex& stateMutex, PerformanceUiState& state, PerformancePublishLinks& links,
                  EffectParamAccess& effectParams, EffectSnapshotState& effects, nlohmann::json* record = nullptr);

// The mirror image of SelectSingle: when Performance mode is off, the dormant
// Performance (Init SINGLE when none is held) is published enabled and the
// effect settings switch towards the Performance. False, changing nothing,
// when Performance mode is already on or Init SINGLE cannot be read.
bool ReactivateDormantPerformance(std::mutex& stateMutex, PerformanceUiState& state, PerformancePublishLinks& links,
                                  EffectParamAccess& effectParams, EffectSnapshotState& effects,
                                  nlohmann::json* record = nullptr);

// Makes the compiled-in Init SINGLE the dormant Performance, its path the
// Performance path, not dirty, and the Performance's stored effect settings
// the defaults. Callers hold the state mutex. False, changing nothing and
// logging why, when the compiled-in text does not read as a Performance.
bool LoadInitSinglePerformance(PerformanceUiState& state, const EffectParamAccess& effectParams,
                               EffectSnapshotState& effects);

// The eight names, exactly ten printable characters each, under which the
// part voices go to a TX81Z: from the part's source path ("builtin:init"
// gives Init, a file its stem), else its hardware name, else "INST " and the
// part number; padded with blanks.
std::array<std::string, kPerformancePartCount> PartHardwareNames(const Performance& performance);

}  // namespace tarn
