#include "midi/ControllerMapTakeover.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// Two normalised values closer than this are the same value.
constexpr double kSameValue = 1e-9;

TakeoverResult Jump(TakeoverState& state, int value) {
  state.anchor = value / 127.0;
  state.lastControllerValue = value;
  return {true, value / 127.0};
}

TakeoverResult PickUp(TakeoverState& state, int value, double current) {
  const int last = state.lastControllerValue;
  const double target = 127.0 * current;
  // Nobody else has changed the target since this mapping set it, or the
  // knob stands on the target's value, or it has just crossed it.
  const bool untouched = state.lastSetValue >= 0.0 && std::fabs(current - state.lastSetValue) <= kSameValue;
  const bool onIt = std::fabs(value - target) <= 0.5;
  const bool crossed = last >= 0 && target >= std::min(last, value) && target <= std::max(last, value);
  state.lastControllerValue = value;
  if (untouched || onIt || crossed) return {true, value / 127.0};
  state.lastSetValue = -1.0;
  return {};
}

TakeoverResult Scale(TakeoverState& state, int value, double current) {
  // The target moved on its own: scaling restarts from where it is now.
  if (state.anchor < 0.0 || state.lastSetValue < 0.0 || std::fabs(current - state.lastSetValue) > kSameValue) {
    state.anchor = current;
  }
  const int last = state.lastControllerValue;
  state.lastControllerValue = value;
  // The first value after a reset only records where the knob stands.
  if (last < 0 || value == last) return {};
  const int travel = value - last;
  double x = state.anchor;
  if (travel > 0) {
    x += static_cast<double>(travel) / (127 - last) * (1.0 - state.anchor);
  } else {
    x += static_cast<double>(travel) / last * state.anchor;
  }
  x = std::clamp(x, 0.0, 1.0);
  state.anchor = x;
  return {true, x};
}

}  // namespace

TakeoverResult ApplyTakeover(TakeoverState& state, int mode, int value, double current) {
  switch (mode) {
    case static_cast<int>(TakeoverMode::kJump):
      return Jump(state, value);
    case static_cast<int>(TakeoverMode::kPickup):
      return PickUp(state, value, current);
    case static_cast<int>(TakeoverMode::kScaling):
      return Scale(state, value, current);
    default:
      return {};
  }
}

}  // namespace tarn
