#pragma once

#include <array>

#include "midi/ControllerMapTakeover.h"

namespace tarn {

struct ControllerAssignment {
  int controller = -1;  // -1 none, else 0..119
  TakeoverState takeover;
};

// The controllers learned by MIDI learn: one per parameter 0..159 (mirroring
// parameters 160..319), one per Performance part field, and the two
// preset-navigation controllers.
struct ControllerAssignments {
  static constexpr int kParamTargets = 160;
  static constexpr int kPartFieldSlots = 32;  // part x 4 + field

  std::array<ControllerAssignment, kParamTargets> ccMap{};
  std::array<ControllerAssignment, kPartFieldSlots> partFieldCc{};
  std::array<int, 2> presetNavController{-1, -1};  // 0 previous, 1 next
  std::array<int, 2> presetNavLastValue{-1, -1};

  // Entry m takes the controller that value names (see CcMapController);
  // its takeover state is reset when resetAlways is set or the controller
  // changed.
  void SetFromParamValue(int m, double value, bool resetAlways);

  // Whether controller k (0..119) is learned for anything.
  bool IsMapped(int controller) const;
};

}  // namespace tarn
