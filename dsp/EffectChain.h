#pragma once

#include <array>
#include <cstdint>

#include "core/base/IdleSkipping.h"
#include "dsp/EffectClasses.h"
#include "dsp/EffectSlot.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

// The five serial effect slots (FX 1..FX 5) with their bypass flags. Every
// output sample passes through the chain once (ProcessBlock, or Process for
// one frame). Nothing here allocates, locks or waits, except PrepareAll
// (the slots size their lines' memory).
//
// Threads: Process, SetTempo and FindArpeggiator belong to the audio thread,
// and so do the setters while audio runs; changes made on other threads go
// through EffectChainHandover, which the audio thread applies at the start of
// a block. PrepareAll and ResetAll run from the host reset, while no block is
// being processed.
template <template <EffectType> class ClassOf>
class BasicEffectChain {
 public:
  static constexpr int kSlotCount = 5;
  using Slot = BasicEffectSlot<ClassOf>;
  using Arpeggiator = typename ClassOf<EffectType::kArpeggiator>::Class;

  // Type byte (values outside 0..15 are stored as 0) and active instance; no
  // reset or prepare.
  void SetType(int slot, int effectType) {
    if (!IsSlot(slot)) return;
    mSlots[static_cast<std::size_t>(slot)].SetType(
        effectType >= 0 && effectType < kEffectTypeValueCount ? effectType : 0);
  }

  // Value index (0..7) of the slot's active effect; dropped while the slot
  // is Off.
  void SetParam(int slot, int index, double value) {
    if (!IsSlot(slot) || index < 0 || index >= EffectBase::kParamCount) return;
    if (EffectBase* effect = mSlots[static_cast<std::size_t>(slot)].active) effect->SetParam(index, value);
  }

  // All eight values of the slot's active effect, p0 first.
  void SetSlotParams(int slot, const std::array<double, EffectBase::kParamCount>& values) {
    if (!IsSlot(slot)) return;
    if (EffectBase* effect = mSlots[static_cast<std::size_t>(slot)].active) {
      for (int k = 0; k < EffectBase::kParamCount; ++k) effect->SetParam(k, values[static_cast<std::size_t>(k)]);
    }
  }

  // Turning bypass on resets the active effect (once, on the change);
  // turning it off resets nothing.
  void SetBypass(int slot, bool on) {
    if (!IsSlot(slot)) return;
    std::uint8_t& flag = mBypass[static_cast<std::size_t>(slot)];
    if (on && flag == 0) mSlots[static_cast<std::size_t>(slot)].ResetActive();
    flag = on ? 1 : 0;
  }

  // One stereo sample in place through slots 0..4 in order.
  void Process(double* left, double* right) {
    for (int s = 0; s < kSlotCount; ++s) {
      EffectBase* effect = mSlots[static_cast<std::size_t>(s)].active;
      if (effect != nullptr && mBypass[static_cast<std::size_t>(s)] == 0) {
        effect->ForgetQuiet();
        effect->Process(left, right);
      }
    }
  }

  // n stereo samples in place through slots 0..4 in order, the whole block
  // through one slot before the next: the same result as Process frame by
  // frame, since no slot feeds back into an earlier one. An effect whose
  // tail has ended is skipped while its input is silent (all +0): it
  // would leave the zeros as they are.
  void ProcessBlock(double* left, double* right, int n) {
    if (n <= 0) return;
    const bool skipping = IdleSkipping();
    bool silent = false;
    bool silenceKnown = false;  // looked at only when a slot needs it
    for (int s = 0; s < kSlotCount; ++s) {
      EffectBase* effect = mSlots[static_cast<std::size_t>(s)].active;
      if (effect == nullptr || mBypass[static_cast<std::size_t>(s)] != 0) continue;
      if (!skipping) {
        effect->ForgetQuiet();
        effect->ProcessBlock(left, right, n);
        continue;
      }
      if (!silenceKnown) {
        silent = AllZeroBits(left, n) && AllZeroBits(right, n);
        silenceKnown = true;
      }
      if (silent && effect->TailEnded()) {
        effect->SkipSilentBlock(n);
      } else {
        effect->ProcessBlockTracked(left, right, n, silent);
        silenceKnown = false;
      }
    }
  }

  // A block of silent input to a chain whose every active effect's tail
  // has ended: their clocks move on and true is returned, the output being
  // the input's zeros. Otherwise nothing changes and false is returned.
  bool SkipSilentBlock(int n) {
    if (!IdleSkipping()) return false;
    for (int s = 0; s < kSlotCount; ++s) {
      EffectBase* effect = mSlots[static_cast<std::size_t>(s)].active;
      if (effect != nullptr && mBypass[static_cast<std::size_t>(s)] == 0 && !effect->TailEnded()) return false;
    }
    for (int s = 0; s < kSlotCount; ++s) {
      EffectBase* effect = mSlots[static_cast<std::size_t>(s)].active;
      if (effect != nullptr && mBypass[static_cast<std::size_t>(s)] == 0) effect->SkipSilentBlock(n);
    }
    return true;
  }

  // Whether any slot that is not bypassed holds an effect (else the chain
  // passes every sample unchanged).
  bool AnyActive() const {
    for (int s = 0; s < kSlotCount; ++s) {
      if (mSlots[static_cast<std::size_t>(s)].active != nullptr && mBypass[static_cast<std::size_t>(s)] == 0) {
        return true;
      }
    }
    return false;
  }

  // Host tempo to the active effect of every slot, bypassed ones included.
  void SetTempo(double bpm) {
    for (Slot& s : mSlots) {
      if (s.active != nullptr) s.active->SetTempo(bpm);
    }
  }

  // New sample rate for all twelve instances of every slot, their lines in
  // the slot's memory sized for it (allocating); the active pointers are
  // derived again from the type bytes.
  void PrepareAll(double sampleRate) {
    for (Slot& s : mSlots) {
      s.SetType(s.type);
      s.Prepare(sampleRate);
    }
  }

  void ResetAll() {
    for (Slot& s : mSlots) s.ForEachInstance([](EffectBase& effect) { effect.Reset(); });
  }

  // Reset of the active effect of every slot, bypassed ones included.
  void ResetActive() {
    for (Slot& s : mSlots) s.ResetActive();
  }

  // The arpeggiator that plays: that of the first slot, in slot order, that
  // is not bypassed and holds type 12; null when there is none.
  Arpeggiator* FindArpeggiator() {
    for (int s = 0; s < kSlotCount; ++s) {
      Slot& slot = mSlots[static_cast<std::size_t>(s)];
      if (mBypass[static_cast<std::size_t>(s)] == 0 && slot.type == static_cast<std::uint8_t>(EffectType::kArpeggiator)) {
        return &slot.template Instance<EffectType::kArpeggiator>();
      }
    }
    return nullptr;
  }

  // slot must be 0..4.
  Slot& SlotAt(int slot) { return mSlots[static_cast<std::size_t>(slot)]; }
  const Slot& SlotAt(int slot) const { return mSlots[static_cast<std::size_t>(slot)]; }
  bool Bypassed(int slot) const { return IsSlot(slot) && mBypass[static_cast<std::size_t>(slot)] != 0; }

  static constexpr bool IsSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

 private:
  std::array<Slot, kSlotCount> mSlots;
  std::array<std::uint8_t, kSlotCount> mBypass{};
};

using EffectSlot = BasicEffectSlot<EffectClassOf>;
using EffectChain = BasicEffectChain<EffectClassOf>;

extern template class BasicEffectChain<EffectClassOf>;

}  // namespace tarn::dsp
