#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "core/base/ResidentBlock.h"
#include "dsp/EffectBase.h"
#include "dsp/EffectType.h"
#include "dsp/LinePlacer.h"

namespace tarn::dsp {

// One slot of the effect chain: one instance of every effect class (types
// 1..12, in type order), the type byte and the active instance. Changing the
// type only moves a pointer, on any thread, without allocating.
// ClassOf<type>::Class names the class behind each type (see
// EffectClasses.h); tests plug in their own.
//
// The delay lines of all twelve instances share one block of memory, as
// large as the most any one of them needs at the rate (the Delay's 2.5 s in
// stereo): only the instance the slot shows runs, and the chain resets an
// instance each time the slot shows it, so nothing a hidden instance wrote
// is read again. Prepare sizes the block and makes it resident (and locked
// where the system allows), so the audio thread never writes a page it has
// not written before, whatever type it is given.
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

  // The slot shows `effectType` (0..255; anything but 1..12 is Off): its
  // instance becomes the active one. No reset or prepare.
  void SetType(int effectType) {
    type = effectType >= 0 && effectType <= 255 ? static_cast<std::uint8_t>(effectType) : 0;
    active = EffectForType(type);
  }

  // Reset of the active effect, when there is one.
  void ResetActive() {
    if (active != nullptr) active->Reset();
  }

  // Not on the audio thread: every instance takes the rate (and is
  // cleared), then all their lines move into the slot's memory, sized for
  // the rate.
  void Prepare(double sampleRate) {
    std::size_t samples = 0;
    ForEachInstance([&](EffectBase& effect) {
      effect.Prepare(sampleRate);
      LinePlacer counter;
      effect.PlaceLines(counter);
      samples = std::max(samples, counter.Taken());
    });
    mLineMemory.Resize(samples * sizeof(double));
    ForEachInstance([this](EffectBase& effect) {
      LinePlacer placer(static_cast<double*>(mLineMemory.Data()));
      effect.PlaceLines(placer);
    });
  }

  // The shared memory of the lines (see above).
  const ResidentBlock& LineMemory() const { return mLineMemory; }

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
  ResidentBlock mLineMemory;
};

}  // namespace tarn::dsp
