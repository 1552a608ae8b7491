#pragma once
// The host's sample rate as every rate-dependent part takes it: a rate that
// is not a finite number above zero counts as 48 kHz, so no coefficient, line
// length or ratio is ever computed from zero, a negative rate, NaN or infinity.

#include <cmath>

namespace tarn {

inline constexpr double kDefaultSampleRate = 48000.0;

inline double SanitizeSampleRate(double sampleRate) {
  return std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : kDefaultSampleRate;
}

}  // namespace tarn
