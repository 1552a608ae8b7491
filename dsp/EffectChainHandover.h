#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Carries changes of the effect chain made on other threads (the editor, the
// host, the effect snapshots) to the audio thread, which applies them at the
// start of a block, so Process never sees a half-applied change.
//
// Any number of threads may post; only the audio thread applies (or the host
// reset, while no block runs). Each setting is kept as its latest value in an
// atomic, and a dirty bit per setting says it changed; applying takes all
// dirty bits at once. A value posted while a block applies is picked up by
// that block or the next, never lost. Posting and applying never allocate,
// lock or wait.
//
// A change made on the audio thread itself (a mapped controller, automation
// delivered inside processing) is posted the same way and followed by
// ApplyPending, so that it cannot be overtaken by an older posted value.
class EffectChainHandover {
 public:
  static constexpr int kSlotCount = 5;
  using SlotValues = std::array<double, EffectBase::kParamCount>;

  // A new type for the slot (already reduced to 0..15) together with the
  // slot's eight values at that moment: applying sets the type, resets the
  // newly active effect and sends it the eight values.
  void PostType(int slot, int effectType, const SlotValues& values);
  // Value index 0..7 of the slot.
  void PostParam(int slot, int index, double value);
  void PostBypass(int slot, bool on);
  // Reset of the active effect of every slot.
  void PostResetActive();

  bool HasPending() const { return mDirty.load(std::memory_order_acquire) != 0; }

  // Audio thread: applies every pending change to the chain, slot by slot:
  // type (with reset and the eight values), values, bypass; then a requested
  // reset of the active effects. Returns a mask of the slots whose type was
  // applied (bit s for slot s).
  template <typename Chain>
  int ApplyPending(Chain& chain);

 private:
  // Per slot: bit 0 type, bits 1..8 values p0..p7, bit 9 bypass.
  static constexpr int kBitsPerSlot = 10;
  static constexpr int kBypassBit = 9;
  static constexpr int kResetActiveBit = kSlotCount * kBitsPerSlot;
  static constexpr std::uint64_t Bit(int bit) { return std::uint64_t{1} << bit; }
  static bool IsSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

  struct SlotState {
    std::atomic<int> type{0};
    std::array<std::atomic<double>, EffectBase::kParamCount> values{};
    std::atomic<bool> bypass{false};
  };

  std::array<SlotState, kSlotCount> mSlots;
  std::atomic<std::uint64_t> mDirty{0};
  static_assert(std::atomic<double>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);
};

inline void EffectChainHandover::PostType(int slot, int effectType, const SlotValues& values) {
  if (!IsSlot(slot)) return;
  SlotState& state = mSlots[static_cast<std::size_t>(slot)];
  for (std::size_t k = 0; k < values.size(); ++k) state.values[k].store(values[k], std::memory_order_relaxed);
  state.type.store(effectType, std::memory_order_relaxed);
  mDirty.fetch_or(Bit(slot * kBitsPerSlot), std::memory_order_release);
}

inline void EffectChainHandover::PostParam(int slot, int index, double value) {
  if (!IsSlot(slot) || index < 0 || index >= EffectBase::kParamCount) return;
  mSlots[static_cast<std::size_t>(slot)].values[static_cast<std::size_t>(index)].store(value,
                                                                                      std::memory_order_relaxed);
  mDirty.fetch_or(Bit(slot * kBitsPerSlot + 1 + index), std::memory_order_release);
}

inline void EffectChainHandover::PostBypass(int slot, bool on) {
  if (!IsSlot(slot)) return;
  mSlots[static_cast<std::size_t>(slot)].bypass.store(on, std::memory_order_relaxed);
  mDirty.fetch_or(Bit(slot * kBitsPerSlot + kBypassBit), std::memory_order_release);
}

inline void EffectChainHandover::PostResetActive() {
  mDirty.fetch_or(Bit(kResetActiveBit), std::memory_order_release);
}

template <typename Chain>
int EffectChainHandover::ApplyPending(Chain& chain) {
  // The acquire pairs with each poster's release: every value stored before
  // a bit was set is visible once that bit is taken.
  if (mDirty.load(std::memory_order_relaxed) == 0) return 0;  // spares most blocks a locked exchange
  const std::uint64_t dirty = mDirty.exchange(0, std::memory_order_acq_rel);
  if (dirty == 0) return 0;
  int typesApplied = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    const std::uint64_t bits = (dirty >> (s * kBitsPerSlot)) & (Bit(kBitsPerSlot) - 1);
    if (bits == 0) continue;
    SlotState& state = mSlots[static_cast<std::size_t>(s)];
    if (bits & Bit(0)) {
      SlotValues values;
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = state.values[k].load(std::memory_order_relaxed);
      chain.SetType(s, state.type.load(std::memory_order_relaxed));
      chain.SlotAt(s).ResetActive();
      chain.SetSlotParams(s, values);
      typesApplied |= 1 << s;
    } else {
      for (int k = 0; k < EffectBase::kParamCount; ++k) {
        if (bits & Bit(1 + k)) {
          chain.SetParam(s, k, state.values[static_cast<std::size_t>(k)].load(std::memory_order_relaxed));
        }
      }
    }
    if (bits & Bit(kBypassBit)) chain.SetBypass(s, state.bypass.load(std::memory_order_relaxed));
  }
  if (dirty & Bit(kResetActiveBit)) chain.ResetActive();
  return typesApplied;
}

}  // namespace tarn::dsp
