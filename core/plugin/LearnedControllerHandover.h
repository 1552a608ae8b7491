#pragma once
// Carries controllers learned on the UI side for the part fields and the two
// preset-navigation slots to the audio thread, which owns the assignments
// (it reads them for every controller message and keeps their takeover
// state). The UI side posts the new controller of a slot; the render loop
// applies what was posted at the start of its next block, resetting the
// slot's takeover state. The latest post of a slot wins, and is what the UI
// side reads back as the slot's controller (the state chunk saves it) even
// before a block has applied it. Posting and taking never allocate, lock or
// wait.

#include <array>
#include <atomic>

#include "core/plugin/ControllerAssignments.h"

namespace tarn {

class LearnedControllerHandover {
 public:
  static constexpr int kPresetNavSlots = 2;  // 0 previous, 1 next

  LearnedControllerHandover() {
    for (std::atomic<int>& slot : mPartField) slot.store(kNothing, std::memory_order_relaxed);
    for (std::atomic<int>& slot : mPresetNav) slot.store(kNothing, std::memory_order_relaxed);
    for (std::atomic<int>& slot : mPartFieldLatest) slot.store(-1, std::memory_order_relaxed);
    for (std::atomic<int>& slot : mPresetNavLatest) slot.store(-1, std::memory_order_relaxed);
  }

  // Any thread but the audio thread: controller (-1 none, else 0..119).
  void PostPartField(int slot, int controller) {
    if (slot < 0 || slot >= ControllerAssignments::kPartFieldSlots) return;
    mPartFieldLatest[static_cast<std::size_t>(slot)].store(controller, std::memory_order_relaxed);
    mPartField[static_cast<std::size_t>(slot)].store(controller, std::memory_order_release);
  }
  void PostPresetNav(int slot, int controller) {
    if (slot < 0 || slot >= kPresetNavSlots) return;
    mPresetNavLatest[static_cast<std::size_t>(slot)].store(controller, std::memory_order_relaxed);
    mPresetNav[static_cast<std::size_t>(slot)].store(controller, std::memory_order_release);
  }

  // Any thread: the controller posted last for a slot, -1 none.
  int PartField(int slot) const {
    if (slot < 0 || slot >= ControllerAssignments::kPartFieldSlots) return -1;
    return mPartFieldLatest[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
  }
  int PresetNav(int slot) const {
    if (slot < 0 || slot >= kPresetNavSlots) return -1;
    return mPresetNavLatest[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
  }

  // Audio thread: applies every posted slot. A slot is read before it is
  // taken: a locked exchange per slot and block costs more than the rest of
  // a silent block.
  void TakePending(ControllerAssignments& assignments) {
    for (std::size_t slot = 0; slot < mPartField.size(); ++slot) {
      if (mPartField[slot].load(std::memory_order_relaxed) == kNothing) continue;
      const int controller = mPartField[slot].exchange(kNothing, std::memory_order_acq_rel);
      if (controller == kNothing) continue;
      assignments.partFieldCc[slot].controller = controller;
      assignments.partFieldCc[slot].takeover = TakeoverState{};
    }
    for (std::size_t slot = 0; slot < mPresetNav.size(); ++slot) {
      if (mPresetNav[slot].load(std::memory_order_relaxed) == kNothing) continue;
      const int controller = mPresetNav[slot].exchange(kNothing, std::memory_order_acq_rel);
      if (controller == kNothing) continue;
      assignments.presetNavController[slot] = controller;
      assignments.presetNavLastValue[slot] = -1;
    }
  }

 private:
  static constexpr int kNothing = -2;  // no post waiting (-1 is a real "none")

  std::array<std::atomic<int>, ControllerAssignments::kPartFieldSlots> mPartField{};
  std::array<std::atomic<int>, kPresetNavSlots> mPresetNav{};
  std::array<std::atomic<int>, ControllerAssignments::kPartFieldSlots> mPartFieldLatest{};
  std::array<std::atomic<int>, kPresetNavSlots> mPresetNavLatest{};
};

}  // namespace tarn
