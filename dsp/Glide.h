#pragma once

#include <limits>

namespace tarn::dsp {

// Settings that glide: while a filter rings, a new value is reached in
// steps no larger than a set one instead of in one jump. A recursive filter
// whose coefficients jump while it holds signal can come out of the jump
// with more energy than it went in with; jumps repeated faster than it
// rings down add up without bound, slow enough steps do not.

// The value of a setting before its first one: the next value is taken as
// it is.
inline constexpr double kNothingYet = std::numeric_limits<double>::quiet_NaN();

// One step of a positive setting from `now` toward `target`, by a factor of
// at most `ratio` (above 1); the target itself once within that factor, and
// at once while `now` is kNothingYet.
inline double GlideByRatio(double now, double target, double ratio) {
  if (target > now * ratio) return now * ratio;
  if (target * ratio < now) return now / ratio;
  return target;
}

// The same by a difference of at most `step` (above 0).
inline double GlideByStep(double now, double target, double step) {
  if (target > now + step) return now + step;
  if (target < now - step) return now - step;
  return target;
}

}  // namespace tarn::dsp
