#pragma once

// Measurements on rendered test signals: spectra, decay rates, onsets.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tarn::dsp::probe {

// Discrete-time Fourier transform of a finite signal at one frequency.
inline std::complex<double> Dtft(const std::vector<double>& x, double hz, double sampleRate) {
  std::complex<double> sum = 0.0;
  const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate);
  std::complex<double> rotor = 1.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    sum += x[n] * rotor;
    rotor *= step;
    if ((n & 1023) == 1023) rotor /= std::abs(rotor);
  }
  return sum;
}

inline double Db(double amplitude) { return 20.0 * std::log10(amplitude); }

// Index of the first sample whose magnitude is above `floor`, or -1.
inline long FirstAbove(const std::vector<double>& x, double floor) {
  for (std::size_t n = 0; n < x.size(); ++n) {
    if (std::fabs(x[n]) > floor) return static_cast<long>(n);
  }
  return -1;
}

// Least-squares slope of y over t.
inline double Slope(const std::vector<double>& t, const std::vector<double>& y) {
  double st = 0, sy = 0, stt = 0, sty = 0;
  const double n = static_cast<double>(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sy += y[i];
    stt += t[i] * t[i];
    sty += t[i] * y[i];
  }
  return (n * sty - st * sy) / (n * stt - st * st);
}

// Reverberation time from an energy sequence (Schroeder backward
// integration), fitted between `upperDb` and `lowerDb` below the total and
// extrapolated to 60 dB.
inline double ReverberationTime(const std::vector<double>& energy, double sampleRate, double upperDb,
                                double lowerDb) {
  std::vector<double> remaining(energy.size());
  double sum = 0.0;
  for (std::size_t i = energy.size(); i-- > 0;) {
    sum += energy[i];
    remaining[i] = sum;
  }
  std::vector<double> t;
  std::vector<double> db;
  for (std::size_t i = 0; i < energy.size(); ++i) {
    const double level = 10.0 * std::log10(remaining[i] / sum);
    if (level <= upperDb && level >= lowerDb) {
      t.push_back(static_cast<double>(i) / sampleRate);
      db.push_back(level);
    }
  }
  return -60.0 / Slope(t, db);
}

// Decay rate (dB per second) of a signal's content at one frequency,
// from Hann-windowed short-time transforms between t0 and t1 seconds.
inline double DecayRateAt(const std::vector<double>& x, double hz, double sampleRate, double t0, double t1) {
  constexpr std::size_t kWindow = 4096;
  std::vector<double> t;
  std::vector<double> db;
  for (auto start = static_cast<std::size_t>(t0 * sampleRate);
       start + kWindow <= x.size() && static_cast<double>(start) < t1 * sampleRate; start += kWindow / 4) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kWindow);
      sum += w * x[start + i] *
             std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(start + i) / sampleRate);
    }
    t.push_back((static_cast<double>(start) + kWindow / 2.0) / sampleRate);
    db.push_back(Db(std::abs(sum)));
  }
  return -Slope(t, db);
}

}  // namespace tarn::dsp::probe
