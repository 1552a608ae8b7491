#pragma once

#include <cmath>

namespace tarn::dsp {

// Feedback structures (reverb lines, allpasses, one-pole and envelope
// states) decay geometrically once the input stops and would end in
// subnormal numbers, which are slow on most CPUs and never audible. States
// whose magnitude falls below about -400 dB are set to exactly zero so a
// tail ends in true silence.
inline constexpr double kNegligibleLevel = 1e-20;

inline double FlushNegligible(double x) {
  return std::fabs(x) < kNegligibleLevel ? 0.0 : x;
}

}  // namespace tarn::dsp
