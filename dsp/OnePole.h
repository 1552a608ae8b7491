#pragma once

#include <cmath>
#include <numbers>

namespace tarn::dsp {

// Coefficient c of the one-pole low-pass s += (x - s) * c with its -3 dB
// point near cutoffHz: c = 1 - exp(-2 pi fc / fs).
inline double OnePoleCoefficient(double cutoffHz, double sampleRate) {
  return 1.0 - std::exp(-2.0 * std::numbers::pi * cutoffHz / sampleRate);
}

}  // namespace tarn::dsp
