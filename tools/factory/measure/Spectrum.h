#pragma once
// Power spectra of short stretches of a rendered note: a radix-2 FFT of a
// Hann-windowed frame, optionally padded with zeros for a finer grid, and
// the frame's power summed into third-octave bands.

#include <cstddef>
#include <vector>

namespace tarn::factory {

// |X[k]|^2 for k = 0..fftSize/2 of samples[start, start + length) under a
// Hann window, padded with zeros to fftSize (a power of two, at least
// length). Samples outside the signal count as 0.
std::vector<double> PowerSpectrum(const std::vector<double>& samples, std::ptrdiff_t start, std::size_t length,
                                  std::size_t fftSize);

// Where the peak at bin k (0 < k < last) lies between the bins, from a
// parabola through the log power of k and its neighbours: at most half a bin
// either way.
double ParabolicOffset(const std::vector<double>& power, std::size_t k);

// Third-octave bands from 50 Hz to 16 kHz (26 bands, centres 1000 x
// 2^(k/3), k = -13..12).
inline constexpr int kBandCount = 26;
// The spectrum's power summed band by band.
std::vector<double> BandPowers(const std::vector<double>& power, std::size_t fftSize, double sampleRate);

}  // namespace tarn::factory
