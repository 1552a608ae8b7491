#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "dsp/EffectBase.h"
#include "dsp/EffectType.h"

namespace tarn::dsp {

// One slot of the effect chain: one instance of every effect class (types
// 1..12, in type order), the type byte and the active instance. Changing the
// type only moves a pointer; every instance keeps its memory for the life of
// the slot. ClassOf<type>::Class names the class behind each type (see
// EffectClasses.h); tests plug in their own.
//
// A slot is large (the effects embed their delay memory): keep it inside an
// object on the heap, never on a thread's stack.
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
};

}  // namespace tarn::dsp
