#pragma once
// The pitch of a held note, read from the spectrum: a component lying
// within 50 cents of a multiple of the key's frequency (a quarter, a half,
// 1 to 6 times: voices transposed by octaves, and those whose fundamental
// is weak, count alike), the lowest of them, by a fixed preference, that
// holds a quarter of the strongest one's power; placed between the FFT's bins
// by fitting a parabola to the log power, and given as its offset in cents
// from that multiple.

#include <cstddef>
#include <vector>

namespace tarn::factory {

struct PitchEstimate {
  bool found = false;     // a component near a multiple holds at least 0.5 % of the power
  double cents = 0.0;     // its offset from the multiple
  double multiple = 1.0;  // which multiple of the key's frequency it is
};

// From samples[from, from + length) (at most kPitchFftSize of them).
inline constexpr std::size_t kPitchFftSize = 32768;
PitchEstimate EstimatePitch(const std::vector<double>& samples, std::size_t from, std::size_t length, double keyHz,
                            double sampleRate);
// The same from a power spectrum of fftSize points.
PitchEstimate PitchFromSpectrum(const std::vector<double>& power, std::size_t fftSize, double keyHz, double sampleRate);

// The largest power within `cents` of hz.
double PowerNear(const std::vector<double>& power, std::size_t fftSize, double hz, double cents, double sampleRate);

}  // namespace tarn::factory
