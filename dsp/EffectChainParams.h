#pragma once

#include <array>
#include <cmath>

#include "dsp/EffectBase.h"
#include "dsp/EffectChainHandover.h"
#include "dsp/EffectType.h"
#include "framework/ParameterSet.h"

namespace tarn::dsp {

// Where the effect chain sits among the plug-in's parameters: slot s has its
// type at 107 + 9s and its values p0..p7 right after; 153 + s is its bypass.
inline constexpr int kFirstEffectSlotParam = 107;
inline constexpr int kEffectSlotParamStride = 9;
inline constexpr int kLastEffectSlotParam = kFirstEffectSlotParam + 5 * kEffectSlotParamStride - 1;  // 151
inline constexpr int kFirstBypassParam = 153;
inline constexpr int kLastBypassParam = kFirstBypassParam + 4;  // 157

// The type a type parameter's real value selects: truncated; anything but
// 1..12 is Off.
inline int EffectTypeFromValue(double real) {
  if (!(real >= kFirstEffectType && real < kLastEffectType + 1)) return 0;
  return static_cast<int>(real);
}

// A bypass parameter is on when the integer part of its value is not 0.
inline bool BypassFromValue(double real) { return std::isfinite(real) && std::trunc(real) != 0.0; }

// What a change of one effect parameter asked of the chain.
enum class EffectParamChange { kNone, kValue, kType, kBypass };

// Carries the change of parameter index (107..151 slot values and types,
// 153..157 bypasses) to the chain through the hand-over, reading the
// parameters' current real values. A type change sends the slot's eight
// current values with it; the caller requests the 10 ms mute ramp when the
// result is kType. Other indexes (152, the chain lock, included) change
// nothing.
inline EffectParamChange PostEffectParam(const ParameterSet& params, int index, EffectChainHandover& handover) {
  if (index >= kFirstEffectSlotParam && index <= kLastEffectSlotParam && params.Contains(kLastEffectSlotParam)) {
    const int slot = (index - kFirstEffectSlotParam) / kEffectSlotParamStride;
    const int position = (index - kFirstEffectSlotParam) % kEffectSlotParamStride;
    if (position > 0) {
      handover.PostParam(slot, position - 1, params.At(index).Value());
      return EffectParamChange::kValue;
    }
    EffectChainHandover::SlotValues values;
    for (int k = 0; k < EffectBase::kParamCount; ++k) {
      values[static_cast<std::size_t>(k)] = params.At(index + 1 + k).Value();
    }
    handover.PostType(slot, EffectTypeFromValue(params.At(index).Value()), values);
    return EffectParamChange::kType;
  }
  if (index >= kFirstBypassParam && index <= kLastBypassParam && params.Contains(index)) {
    handover.PostBypass(index - kFirstBypassParam, BypassFromValue(params.At(index).Value()));
    return EffectParamChange::kBypass;
  }
  return EffectParamChange::kNone;
}

// The chain's part of a host reset, while no block runs: what is still
// pending is applied first, then every instance takes the new rate and is
// cleared, and the bypass flags are set again from their parameters (turning
// one on resets its effect once more).
template <typename Chain>
void PrepareChainOnReset(Chain& chain, EffectChainHandover& handover, const ParameterSet& params, double sampleRate) {
  handover.ApplyPending(chain);
  chain.PrepareAll(sampleRate);
  chain.ResetAll();
  if (!params.Contains(kLastBypassParam)) return;
  for (int s = 0; s < Chain::kSlotCount; ++s) chain.SetBypass(s, BypassFromValue(params.At(kFirstBypassParam + s).Value()));
}

}  // namespace tarn::dsp
