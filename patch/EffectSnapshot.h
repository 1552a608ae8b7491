#pragma once
// The effect chain's 45 parameters (107..151) saved and restored as a whole,
// so that a voice file and a Performance carry their own effect settings and
// the Single voice and the Performance each keep theirs while the user
// switches between them. The chain itself is global; "FX Chain Lock" (152)
// freezes it, so that loading and switching leave the live settings alone.
// UI thread only.

#include <array>
#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

namespace tarn {

inline constexpr int kEffectSnapshotSize = 45;
inline constexpr int kEffectSnapshotSlots = 5;
inline constexpr int kEffectSnapshotSlotStride = 9;  // type, then p0..p7
inline constexpr int kFirstEffectSnapshotParam = 107;
inline constexpr int kPatchVolumeParam = 106;
inline constexpr int kFxChainLockParam = 152;

// Normalised values 0..1 of parameters 107..151 in parameter order; entry
// 9s + k belongs to slot s: k = 0 its type, k = 1..8 its values P0..P7.
struct EffectChainSnapshot {
  std::array<double, kEffectSnapshotSize> values{};

  friend bool operator==(const EffectChainSnapshot&, const EffectChainSnapshot&) = default;
};

// One side's stored settings: the chain and its "Patch Volume" in dB.
struct StoredEffectSettings {
  EffectChainSnapshot snapshot;
  double patchVolumeDb = 0.0;

  friend bool operator==(const StoredEffectSettings&, const StoredEffectSettings&) = default;
};

// What the snapshot operations need of the plug-in's parameters. The plug-in
// object implements it over its parameter set and effect chain.
class EffectParamAccess {
 public:
  virtual ~EffectParamAccess() = default;
  // Current value of a parameter, normalised.
  virtual double NormalizedValue(int index) const = 0;
  // Default of a parameter, normalised.
  virtual double NormalizedDefault(int index) const = 0;
  // The framework's set-from-normalised path: the parameter takes the value,
  // the host is informed and OnParamChange runs with the source UI.
  virtual void SetNormalizedFromUi(int index, double normalized) = 0;
  // Resets the active effect of every slot, requested from the UI thread.
  virtual void ResetActiveEffects() = 0;
  virtual double PatchVolumeDb() const = 0;
  virtual double PatchVolumeDefaultDb() const = 0;
  // Sets "Patch Volume" without marking the effects edited; records "106".
  virtual void SetPatchVolumeDb(double db, nlohmann::json* record) = 0;
  // "FX Chain Lock" is on.
  virtual bool FxChainLocked() const = 0;
};

// The two stored sides and which one the live parameters belong to. The
// plug-in object embeds this; its parameter reactions read
// mSuppressEffectsEdited and set mPerformanceEffectsEdited on whichever
// thread changes a parameter (the audio thread included), so those two are
// atomic; the rest is the UI side's, under the state mutex.
struct EffectSnapshotState {
  StoredEffectSettings mParkedEffects;   // the Single voice's, while the Performance's are live
  StoredEffectSettings mDormantEffects;  // the Performance's, while the Single voice's are live
  bool mLiveSnapshotIsPerformance = false;
  std::atomic<bool> mSuppressEffectsEdited{false};
  std::atomic<bool> mPerformanceEffectsEdited{false};
};

// Both sides at the parameters' defaults, both volumes at the default.
void InitEffectSnapshotState(EffectSnapshotState& state, const EffectParamAccess& params);

// "fx1.type", "fx1.p0" .. "fx5.p7"; empty outside slot 0..4, k 0..8.
std::string EffectParamKey(int slot, int k);

EffectChainSnapshot CaptureEffectSnapshot(const EffectParamAccess& params);
EffectChainSnapshot DefaultEffectSnapshot(const EffectParamAccess& params);

// The "effects" JSON object: 45 numbers keyed by EffectParamKey.
nlohmann::json EffectSnapshotToJson(const EffectChainSnapshot& snapshot);
nlohmann::json EffectsToJson(const EffectParamAccess& params);
nlohmann::json DefaultEffectsToJson(const EffectParamAccess& params);

// A copy of the fallback in which every key holding a JSON number (integer
// or floating) takes that number clamped to 0..1. A non-object gives the
// fallback whole.
EffectChainSnapshot EffectSnapshotFromJson(const nlohmann::json& value, const EffectChainSnapshot& fallback);

// Resets the active effects and sets 107..151 from the snapshot (clamped to
// 0..1), with mSuppressEffectsEdited raised meanwhile. When record is given
// it receives each value under the parameter's index ("107" .. "151").
void ApplyEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state, const EffectChainSnapshot& snapshot,
                         nlohmann::json* record = nullptr);

// Sets 107..151 from an "effects" object, a missing or non-numeric member
// (or a non-object value) giving the parameter's default; records every
// value. Neither resets the effects nor raises mSuppressEffectsEdited.
// Returns 45.
int ApplyEffectsJson(EffectParamAccess& params, const nlohmann::json& value, nlohmann::json& record);

// The effect side of loading a Performance: parks the Single voice's live
// settings when they are live (and unlocked), stores the incoming ones as
// the Performance's and applies them unless the chain is locked.
void ParkAndApplyEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state,
                                const EffectChainSnapshot& snapshot, double patchVolumeDb,
                                nlohmann::json* record = nullptr);

// The effect side of switching between the Single voice and the Performance.
// Switching to the side already live does nothing; with the chain locked
// only the side changes and no value is stored or applied.
void SwitchEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state, bool towardsPerformance,
                          nlohmann::json* record = nullptr);

}  // namespace tarn
