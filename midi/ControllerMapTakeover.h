#pragma once
// How a physical knob whose position differs from its target's value takes
// the target over, following the user's knob mode.

namespace tarn {

// One per mapped target; -1 everywhere means nothing seen yet (a reset).
struct TakeoverState {
  int lastControllerValue = -1;  // the last controller value seen
  double lastSetValue = -1.0;    // the normalised value this mapping last gave the target
  double anchor = -1.0;          // the normalised value scaling proceeds from
};

// 0 jump, 1 pick-up, 2 scaling.
enum class TakeoverMode : int { kJump = 0, kPickup = 1, kScaling = 2 };

struct TakeoverResult {
  bool apply = false;
  double x = 0.0;  // the target's new normalised value when apply
};

// value: the controller value 0..127; current: the target's normalised value.
// Updates state in place; never allocates.
TakeoverResult ApplyTakeover(TakeoverState& state, int mode, int value, double current);

}  // namespace tarn
