#pragma once
// Stand-ins for the plug-in object around the state chunk, the extension
// document and the receiver: the UI-side members they change, a parameter
// set with the instrument's 320 ranges, the learned controllers, and a
// reader of the log lines written since a mark. Free of GoogleTest so that
// the fuzz targets use them too.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/base/Log.h"
#include "tests/support/LogCapture.h"
#include "patch/StateChunk.h"
#include "patch/SysExReceiver.h"
#include "patch/VoiceParams.h"

namespace tarn::test {

// Range, default and step of every parameter, as the plug-in defines them.
struct ParamRange {
  double minimum = 0.0;
  double maximum = 1.0;
  double defaultValue = 0.0;
  double step = 1.0;
};

inline ParamRange ComputeParamRange(int index) {
  if (index < kVoiceParamCount) {
    return {double(VoiceParamMin(index)), double(VoiceParamMax(index)), double(VoiceParamDefault(index)), 1.0};
  }
  if (index == 104) return {-30.0, 12.0, 0.0, 0.5};
  if (index == 105) return {-64.0, 63.0, 0.0, 1.0};
  if (index == 106) return {-12.0, 12.0, 0.0, 0.5};
  if (index >= 107 && index <= 151) {
    return (index - 107) % 9 == 0 ? ParamRange{0.0, 15.0, 0.0, 1.0} : ParamRange{0.0, 1.0, 0.0, 0.001};
  }
  if (index >= 152 && index <= 157) return {0.0, 1.0, 0.0, 1.0};
  if (index == 158) return {0.0, 1.0, 1.0, 1.0};
  if (index == 159) return {0.0, 3.0, 1.0, 1.0};
  return {-1.0, 127.0, -1.0, 1.0};
}

inline constexpr int kParamRangeCount = 320;

// Worked out once: the fuzz target looks ranges up several times for every
// parameter of every input.
inline const ParamRange& ParamRangeOf(int index) {
  static const std::array<ParamRange, kParamRangeCount> ranges = [] {
    std::array<ParamRange, kParamRangeCount> table{};
    for (int i = 0; i < kParamRangeCount; ++i) table[static_cast<size_t>(i)] = ComputeParamRange(i);
    return table;
  }();
  return ranges[static_cast<size_t>(index)];
}

// The plug-in's parameters, reactions and learned controllers, recorded.
class FakePlugin : public StateChunkPlugin {
 public:
  static constexpr int kParams = kParamRangeCount;

  FakePlugin() {
    for (int i = 0; i < kParams; ++i) values[i] = ParamRangeOf(i).defaultValue;
    partField.fill(-1);
    presetNav.fill(-1);
    ccMap.fill(-1);
    // A restore records about one entry per parameter and a resync one per
    // learned controller: room made once instead of growing on the way.
    ccMapResets.reserve(2 * ccMap.size());
    fromUi.reserve(kParams);
    appliedToEngine.reserve(kParams);
    paramChanges.reserve(kParams);
  }

  double Constrain(int index, double real) const {
    const ParamRange r = ParamRangeOf(index);
    if (std::isnan(real)) real = r.minimum;
    real = std::clamp(real, r.minimum, r.maximum);
    return std::clamp(std::round(real / r.step) * r.step, r.minimum, r.maximum);
  }

  // EffectParamAccess
  double NormalizedValue(int index) const override { return ToNormalized(index, values[index]); }
  double NormalizedDefault(int index) const override { return ToNormalized(index, ParamRangeOf(index).defaultValue); }
  void SetNormalizedFromUi(int index, double normalized) override {
    SetParamNormalizedQuietly(index, normalized);
    fromUi.push_back(index);
  }
  void ResetActiveEffects() override {}
  double PatchVolumeDb() const override { return values[106]; }
  double PatchVolumeDefaultDb() const override { return 0.0; }
  void SetPatchVolumeDb(double db, nlohmann::json*) override { values[106] = Constrain(106, db); }
  bool FxChainLocked() const override { return values[152] != 0.0; }

  // VoiceParamAccess
  double RealValue(int index) const override { return values[index]; }
  double Minimum(int index) const override { return ParamRangeOf(index).minimum; }
  double Maximum(int index) const override { return ParamRangeOf(index).maximum; }
  double ToNormalized(int index, double real) const override {
    const ParamRange r = ParamRangeOf(index);
    return (Constrain(index, real) - r.minimum) / (r.maximum - r.minimum);
  }

  // StateChunkPlugin
  void SetParamRealQuietly(int index, double real) override { values[index] = Constrain(index, real); }
  void SetParamNormalizedQuietly(int index, double normalized) override {
    const ParamRange r = ParamRangeOf(index);
    values[index] = Constrain(index, r.minimum + std::clamp(normalized, 0.0, 1.0) * (r.maximum - r.minimum));
  }
  void ApplyParamToEngine(int index) override { appliedToEngine.push_back(index); }
  void OnParamChange(int index) override { paramChanges.push_back(index); }
  void RefreshParamMirror() override { ++mirrorRefreshes; }
  int PresetNavController(int slot) const override { return presetNav[slot]; }
  void SetPresetNavController(int slot, int controller) override { presetNav[slot] = controller; }
  int PartFieldController(int slot) const override { return partField[slot]; }
  void SetPartFieldController(int slot, int controller) override { partField[slot] = controller; }
  // Records every entry whose takeover state a resync resets.
  void ResyncCcMap(bool force) override {
    for (int k = 0; k < 160; ++k) {
      const double rounded = std::round(values[160 + k]);
      const int cc = rounded >= 0.0 && rounded <= 119.0 ? int(rounded) : -1;
      if (force || cc != ccMap[k]) ccMapResets.push_back(k);
      ccMap[k] = cc;
    }
  }
  void SyncAudioSnapshot() override { ++snapshotSyncs; }

  std::array<double, kParams> values{};
  std::array<int, 32> partField{};
  std::array<int, 2> presetNav{};
  std::array<int, 160> ccMap{};
  std::vector<int> ccMapResets;
  std::vector<int> fromUi;
  std::vector<int> appliedToEngine;
  std::vector<int> paramChanges;
  int mirrorRefreshes = 0;
  int snapshotSyncs = 0;
};

// The hardware link's ports: whatever is requested counts as open.
class FakePorts : public StateChunkPorts {
 public:
  std::string OpenInPortName() const override { return openIn; }
  std::string OpenOutPortName() const override { return openOut; }
  void RequestPorts(const std::string& in, const std::string& out, bool pending) override {
    requestedIn = in;
    requestedOut = out;
    restorePending = pending;
    ++requests;
  }

  std::string openIn;
  std::string openOut;
  std::string requestedIn = "unchanged";
  std::string requestedOut = "unchanged";
  bool restorePending = false;
  int requests = 0;
};

// The edit queue and the journal of a session: 513 edit slots of a whole
// voice each, most of a session's size and of the time to build one.
struct SessionEditSlots {
  PerformanceEditQueue editQueue;
  PerformanceEditJournal journal;
};

// Puts slots back to the state of new ones. Until an edit is queued no slot
// is written (the queue's counter stays 0, and only a queued edit is
// journalled), so only the journal's marks, which every publish sets, are put
// back; slots an edit reached are built anew whole.
inline void ResetEditSlots(SessionEditSlots& slots) {
  PerformanceEditJournal& journal = slots.journal;
  static_assert(sizeof(PerformanceEditJournal) == sizeof(journal.entries) + 8 + 4 * sizeof(uint64_t),
                "a new journal member must be put back here too");
  const bool slotWritten = slots.editQueue.SequenceCounter() != 0 || !slots.editQueue.Empty() ||
                           journal.count != 0 || journal.lastSequence != 0;
  if (slotWritten) {
    std::destroy_at(&slots);
    std::construct_at(&slots);
    return;
  }
  journal.generation = 0;
  journal.baseSequence = 0;
  journal.lastSnapshot = 0;
}

// The UI-side members of one plug-in object. Large: make it with make_unique.
// A session made from shared edit slots uses them as they are: the fuzz
// targets build the slots once and reset them between inputs.
struct Session {
  Session()
      : ownSlots(std::make_unique<SessionEditSlots>()), editQueue(ownSlots->editQueue), journal(ownSlots->journal) {
    InitEffectSnapshotState(effects, plugin);
  }
  explicit Session(SessionEditSlots& shared) : editQueue(shared.editQueue), journal(shared.journal) {
    InitEffectSnapshotState(effects, plugin);
  }

  std::unique_ptr<SessionEditSlots> ownSlots;
  std::mutex stateMutex;
  std::mutex bankStateMutex;
  std::string bankState;
  PerformanceHandoff handoff;
  PerformanceEditQueue& editQueue;
  PerformanceEditJournal& journal;
  ProgramChangeTable programChangeTable;
  std::atomic<int32_t> soloPart{-1};
  std::atomic<bool> pushPerformanceState{false};
  std::atomic<bool> resendAllParams{false};
  PerformanceUiState performance;
  PerformancePublishLinks publish{handoff, editQueue, journal, programChangeTable, soloPart, pushPerformanceState};
  EffectSnapshotState effects;
  EmulatedUnitState unit;
  FakePlugin plugin;
  FakePorts ports;
  UiPatchState state{stateMutex, performance, publish, effects, unit, resendAllParams};
  StateChunkLinks links{state, plugin, ports, bankStateMutex, bankState};

  // Makes the Performance the published, enabled one.
  void Activate(const Performance& active) {
    performance.mPendingPerformance.performance = active;
    performance.mPendingPerformance.active = true;
    performance.mPendingGeneration = PublishPerformance(performance, publish, active, true);
    performance.mUiPerformanceActive = true;
    effects.mLiveSnapshotIsPerformance = true;
  }
};

// A Performance whose first part sounds with four notes.
inline Performance OnePartPerformance() {
  Performance performance;
  performance.common.parts[0].maxNotes = 4;
  performance.common.parts[0].receiveChannel = 0;
  return performance;
}

}  // namespace tarn::test
