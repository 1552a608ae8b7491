/*
 * Saves and restores the effect chain's 45 normalised parameters as one block, and keeps two
 * stored sides (the Single voice's and the Performance's) so that only one side occupies the live
 * parameters at a time. Capture reads the live values clamped to 0..1. The JSON pair converts to
 * and from the "fx1.type".."fx5.p7" object. Apply writes the values back through the UI set path
 * with mSuppressEffectsEdited raised. ParkAndApply and Switch decide which stored side receives
 * the live values and which side is applied; while FX Chain Lock is on, neither touches the live
 * chain.
 */
#include "patch/EffectSnapshot.h"

#include <algorithm>
#include <array>

#include "core/base/JsonIo.h"

namespace tarn {

namespace {

using nlohmann::json;

// The negated test catches negatives and NaN alike: -0.2 gives 0.0, 1.7 gives 1.0, and 0.4 passes
// unchanged.
double Clamp01(double value) {
  if (!(value >= 0.0)) return 0.0;  // NaN counts as 0
  return std::min(value, 1.0);
}

// The keys are worked out once: every save and restore of the host state
// looks up all 45 of them.
const std::string& EntryKey(int entry) {
  // The lambda runs only on the first call, and function-local static initialisation is
  // thread-safe. The entry must be 0..44, because nothing here checks the bound. Example: entry 10
  // splits into slot 1, k 1, giving "fx2.p0".
  static const std::array<std::string, kEffectSnapshotSize> keys = [] {
    std::array<std::string, kEffectSnapshotSize> made;
    for (int i = 0; i < kEffectSnapshotSize; ++i) {
      made[static_cast<size_t>(i)] = EffectParamKey(i / kEffectSnapshotSlotStride, i % kEffectSnapshotSlotStride);
    }
    return made;
  }();
  return keys[static_cast<size_t>(entry)];
}

// Sets one effect parameter and records it when asked.
void SetEntry(EffectParamAccess& params, int entry, double normalized, json* record) {
  // Entry 0 is parameter 107 and entry 44 is parameter 151. The record key is the index as text,
  // so a second set of the same parameter overwrites its earlier value.
  const int index = kFirstEffectSnapshotParam + entry;
  params.SetNormalizedFromUi(index, normalized);
  if (record != nullptr) (*record)[std::to_string(index)] = normalized;
}

// Pairs the live chain with the live patch volume; this is what a side stores when it stops being
// live.
StoredEffectSettings CaptureSettings(const EffectParamAccess& params) {
  return StoredEffectSettings{CaptureEffectSnapshot(params), params.PatchVolumeDb()};
}

void ApplySettings(EffectParamAccess& params, EffectSnapshotState& state, const StoredEffectSettings& settings,
                   json* record) {
  // The chain is applied before the volume. The volume is not clamped here.
  ApplyEffectSnapshot(params, state, settings.snapshot, record);
  params.SetPatchVolumeDb(settings.patchVolumeDb, record);
}

}  // namespace

void InitEffectSnapshotState(EffectSnapshotState& state, const EffectParamAccess& params) {
  // Both sides start from identical defaults, so the first switch in either direction applies the
  // defaults.
  const StoredEffectSettings defaults{DefaultEffectSnapshot(params), params.PatchVolumeDefaultDb()};
  state.mParkedEffects = defaults;
  state.mDormantEffects = defaults;
  state.mLiveSnapshotIsPerformance = false;
  state.mSuppressEffectsEdited = false;
  state.mPerformanceEffectsEdited = false;
}

std::string EffectParamKey(int slot, int k) {
  // Out-of-range input gives an empty key. Examples: slot 2, k 0 gives "fx3.type"; slot 4, k 8
  // gives "fx5.p7".
  if (slot < 0 || slot >= kEffectSnapshotSlots || k < 0 || k >= kEffectSnapshotSlotStride) return {};
  std::string key = "fx" + std::to_string(slot + 1);
  return k == 0 ? key + ".type" : key + ".p" + std::to_string(k - 1);
}

EffectChainSnapshot CaptureEffectSnapshot(const EffectParamAccess& params) {
  EffectChainSnapshot snapshot;
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) {
    snapshot.values[entry] = Clamp01(params.NormalizedValue(kFirstEffectSnapshotParam + entry));
  }
  return snapshot;
}

EffectChainSnapshot DefaultEffectSnapshot(const EffectParamAccess& params) {
  EffectChainSnapshot snapshot;
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) {
    // Defaults are taken as the parameters report them, without clamping.
    snapshot.values[entry] = params.NormalizedDefault(kFirstEffectSnapshotParam + entry);
  }
  return snapshot;
}

json EffectSnapshotToJson(const EffectChainSnapshot& snapshot) {
  json object = json::object();
  // All 45 keys are always written, so a saved object is complete even when values equal the
  // defaults.
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) object[EntryKey(entry)] = snapshot.values[entry];
  return object;
}

json EffectsToJson(const EffectParamAccess& params) { return EffectSnapshotToJson(CaptureEffectSnapshot(params)); }

json DefaultEffectsToJson(const EffectParamAccess& params) {
  return EffectSnapshotToJson(DefaultEffectSnapshot(params));
}

EffectChainSnapshot EffectSnapshotFromJson(const json& value, const EffectChainSnapshot& fallback) {
  EffectChainSnapshot snapshot = fallback;
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) {
    if (const json* member = FindJsonNumber(value, EntryKey(entry))) {
      snapshot.values[entry] = Clamp01(member->get<double>());
    }
  }
  return snapshot;
}

void ApplyEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state, const EffectChainSnapshot& snapshot,
                         json* record) {
  // The flag is raised before the reset and the 45 sets, so that the parameter reactions, which
  // read it, do not count this load as a user edit. It is lowered only after the last set.
  state.mSuppressEffectsEdited = true;
  // No tail of the old settings may sound through the new ones.
  params.ResetActiveEffects();
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) {
    SetEntry(params, entry, Clamp01(snapshot.values[entry]), record);
  }
  state.mSuppressEffectsEdited = false;
}

int ApplyEffectsJson(EffectParamAccess& params, const json& value, json& record) {
  for (int entry = 0; entry < kEffectSnapshotSize; ++entry) {
    const json* member = FindJsonNumber(value, EntryKey(entry));
    // Unlike EffectSnapshotFromJson, a missing entry falls back to the parameter's default rather
    // than to a caller's snapshot.
    const double normalized = member != nullptr ? Clamp01(member->get<double>())
                                                : params.NormalizedDefault(kFirstEffectSnapshotParam + entry);
    SetEntry(params, entry, normalized, &record);
  }
  return kEffectSnapshotSize;
}

void ParkAndApplyEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state,
                                const EffectChainSnapshot& snapshot, double patchVolumeDb, json* record) {
  // The lock is read once, so that parking and applying act on the same lock state.
  const bool locked = params.FxChainLocked();
  // Live Performance settings are simply replaced; the Single voice's are
  // kept so that switching back restores them.
  if (!state.mLiveSnapshotIsPerformance && !locked) state.mParkedEffects = CaptureSettings(params);
  state.mLiveSnapshotIsPerformance = true;
  // The settings are stored even when locked, so the Performance side holds the loaded settings
  // whatever the lock.
  state.mDormantEffects = StoredEffectSettings{snapshot, patchVolumeDb};
  if (!locked) ApplySettings(params, state, state.mDormantEffects, record);
  // A fresh load counts as unedited.
  state.mPerformanceEffectsEdited = false;
}

void SwitchEffectSnapshot(EffectParamAccess& params, EffectSnapshotState& state, bool towardsPerformance,
                          json* record) {
  if (state.mLiveSnapshotIsPerformance == towardsPerformance) return;
  // The side flips before the lock check, so a locked switch still tracks which side is live.
  state.mLiveSnapshotIsPerformance = towardsPerformance;
  // Locked, both sides share the one live chain.
  if (params.FxChainLocked()) return;
  StoredEffectSettings& leaving = towardsPerformance ? state.mParkedEffects : state.mDormantEffects;
  const StoredEffectSettings& entering = towardsPerformance ? state.mDormantEffects : state.mParkedEffects;
  // The capture must come before the apply. Example, towards Performance: the live Single settings
  // go into mParkedEffects, then mDormantEffects is applied over them.
  leaving = CaptureSettings(params);
  ApplySettings(params, state, entering, record);
}

}  // namespace tarn
