#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "dsp/EffectBase.h"
#include "dsp/EffectType.h"

namespace tarn::dsp {

// One slot of the effect chain: one instance of every effect class (types
// 1..12, in type order), the type byte and the active instance. Changing the
// type only moves a pointer, on any thread, without allocating.
// ClassOf<type>::Class names the class behind each type (see
// EffectClasses.h); tests plug in their own.
//
// A slot is large in address space (the effects embed their delay memory):
// keep it inside an object on the heap, never on a thread's stack. What is
// resident is less: lines become resident as they are written, and the
// large ones of an instance the slot no longer shows go back to the system
// when the UI side calls ReleaseHiddenMemory.
//
// Release and the audio thread meet in two atomics: the audio thread
// publishes the type it shows before it looks whether that type's memory is
// being released, and the releasing side publishes the type it releases
// before it looks which type is shown (both sequentially consistent, so at
// least one of them sees the other). The releasing side backs off; the audio
// thread leaves the slot waiting (the signal passes unchanged) and takes the
// instance up, reset, at a later block, once the release is over.
template <template <EffectType> class ClassOf>
class BasicEffectSlot {
 public:
  template <EffectType Type>
  using ClassFor = typename ClassOf<Type>::Class;

  BasicEffectSlot() {
    [this]<std::size_t... I>(std::index_sequence<I...>) {
      ((mByType[I + kFirstEffectType] = &std::get<I>(mInstances)), ...);
    }(std::make_index_sequence<kInstanceCount>{});
  }
  BasicEffectSlot(const BasicEffectSlot&) = delete;
  BasicEffectSlot& operator=(const BasicEffectSlot&) = delete;

  // The instance for type 1..12; null for 0 and every other value.
  EffectBase* EffectForType(int effectType) const {
    return HasEffectInstance(effectType) ? mByType[static_cast<std::size_t>(effectType)] : nullptr;
  }

  // Audio thread (or the host reset): the slot shows `effectType` (1..12;
  // anything else is Off) from now on. Its instance becomes the active one,
  // unless its memory is being released just now: then the slot waits.
  void Show(int effectType) {
    type = effectType >= 0 && effectType <= 255 ? static_cast<std::uint8_t>(effectType) : 0;
    const int shown = HasEffectInstance(type) ? type : 0;
    mShown.store(shown, std::memory_order_seq_cst);
    mWaiting = shown != 0 && mReleasing.load(std::memory_order_seq_cst) == shown;
    active = mWaiting ? nullptr : mByType[static_cast<std::size_t>(shown)];
    if (active != nullptr) mMayHoldMemory[static_cast<std::size_t>(shown)].store(true, std::memory_order_relaxed);
  }

  // Audio thread: a waiting slot whose release is over takes up its
  // instance, reset. Returns whether it did.
  bool TakeUpWaiting() {
    if (!mWaiting || mReleasing.load(std::memory_order_seq_cst) == type) return false;
    mWaiting = false;
    active = mByType[type];
    mMayHoldMemory[type].store(true, std::memory_order_relaxed);
    active->Reset();
    return true;
  }

  bool Waiting() const { return mWaiting; }

  // The instance settings go to: that of the type shown, waiting or not.
  EffectBase* Shown() const { return mByType[HasEffectInstance(type) ? type : 0]; }

  // Any thread but the audio thread, one caller at a time: gives back the
  // line memory of every instance that has run since its last release and
  // is not shown now.
  void ReleaseHiddenMemory() {
    for (int t = kFirstEffectType; t <= kLastEffectType; ++t) {
      EffectBase* effect = mByType[static_cast<std::size_t>(t)];
      std::atomic<bool>& mayHold = mMayHoldMemory[static_cast<std::size_t>(t)];
      // A type shown now is left alone before anything is published, so a
      // slot waiting for it is never kept waiting by repeated attempts.
      if (!effect->HoldsLineMemory() || mShown.load(std::memory_order_seq_cst) == t) continue;
      if (!mayHold.exchange(false, std::memory_order_relaxed)) continue;
      mReleasing.store(t, std::memory_order_seq_cst);
      if (mShown.load(std::memory_order_seq_cst) == t) {
        mayHold.store(true, std::memory_order_relaxed);
      } else {
        effect->ReleaseLineMemory();
      }
      mReleasing.store(0, std::memory_order_seq_cst);
    }
  }

  // Reset of the active effect, when there is one.
  void ResetActive() {
    if (active != nullptr) active->Reset();
  }

  template <EffectType Type>
  ClassFor<Type>& Instance() {
    return std::get<static_cast<std::size_t>(Type) - kFirstEffectType>(mInstances);
  }

  // Calls f(EffectBase&) on all twelve instances in type order.
  template <typename F>
  void ForEachInstance(F&& f) {
    std::apply([&f](auto&... effect) { (f(static_cast<EffectBase&>(effect)), ...); }, mInstances);
  }

  std::uint8_t type = 0;          // the slot's EffectType value, 0..15
  EffectBase* active = nullptr;   // null for Off and the reserved types

 private:
  static constexpr std::size_t kInstanceCount = kLastEffectType - kFirstEffectType + 1;

  std::tuple<ClassFor<EffectType::kSynthChorus>, ClassFor<EffectType::kStudioChorus>,
             ClassFor<EffectType::kDigitalChorus>, ClassFor<EffectType::kDelay>, ClassFor<EffectType::kPhaser>,
             ClassFor<EffectType::kFlanger>, ClassFor<EffectType::kEq>, ClassFor<EffectType::kCompressor>,
             ClassFor<EffectType::kDistortion>, ClassFor<EffectType::kReverb>, ClassFor<EffectType::kPitchChorus>,
             ClassFor<EffectType::kArpeggiator>>
      mInstances;
  std::array<EffectBase*, kLastEffectType + 1> mByType{};
  std::atomic<int> mShown{0};      // written by the audio thread
  std::atomic<int> mReleasing{0};  // written by the releasing side, 0 for none
  bool mWaiting = false;           // audio thread
  // Whether an instance may have written its lines since its last release.
  std::array<std::atomic<bool>, kLastEffectType + 1> mMayHoldMemory{};
};

}  // namespace tarn::dsp
