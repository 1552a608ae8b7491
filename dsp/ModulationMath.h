#pragma once

#include <cmath>
#include <numbers>

namespace tarn::dsp {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Knob values that pick a mode or a count round half away from zero, so 0.5
// of a two-way switch already selects the second position.
inline int RoundHalfAway(double value) { return static_cast<int>(std::round(value)); }

// Coefficient c of the one-pole low-pass y += (x - y) * c for a cutoff in
// hertz at the given sample rate.
inline double OnePoleLowpassCoefficient(double hz, double sampleRate) {
  return 1.0 - std::exp(-kTwoPi * hz / sampleRate);
}

// One step of that low-pass. Written as a blend rather than as
// state += (input - state) * c: under flush-to-zero, (0 - state) * c
// flushes to zero once state nears the smallest normal number, and the
// state would then stick there for ever instead of decaying to silence.
inline double OnePoleLowpassStep(double state, double input, double coefficient) {
  return state * (1.0 - coefficient) + input * coefficient;
}

// Pole of the one-pole high-pass y = a * (y + x - previous x) (and of the
// leaky differentiator used in feedback paths) for a cutoff in hertz.
inline double OnePoleHighpassPole(double hz, double sampleRate) { return std::exp(-kTwoPi * hz / sampleRate); }

// Advances an LFO phase in radians and keeps it inside 0..2pi.
inline double AdvancePhase(double phase, double increment) {
  phase += increment;
  if (phase >= kTwoPi) phase -= kTwoPi;
  return phase;
}

// Triangle of a phase in radians 0..2pi: +1 at 0, -1 at pi, +1 again at 2pi.
inline double TriangleOfPhase(double phase) {
  const double cycles = phase / kTwoPi;
  return std::abs(cycles - std::floor(cycles) - 0.5) * 4.0 - 1.0;
}

}  // namespace tarn::dsp

namespace tarn::dsp {

// Equal-power crossfade gains for a mix of 0..1 (dry = cos, wet = sin of
// mix * pi/2), exactly 1 and 0 at the end points so that a fully dry or
// fully wet setting carries nothing of the other signal.
struct EqualPowerGains {
  double dry;
  double wet;
};

inline EqualPowerGains EqualPowerMix(double mix) {
  if (mix <= 0.0) return {1.0, 0.0};
  if (mix >= 1.0) return {0.0, 1.0};
  return {std::cos(mix * kPi * 0.5), std::sin(mix * kPi * 0.5)};
}

}  // namespace tarn::dsp
