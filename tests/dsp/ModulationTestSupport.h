#pragma once

// Small tools for the effect tests: make test signals, render them through
// an effect, read the amplitude of a sine out of a stretch of the result,
// and run with the flush-to-zero mode the render loop sets. (Spectra and
// decay rates: SignalProbe.h.)

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/EffectBase.h"

namespace tarn::dsp::testing {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kTestRates[] = {44100.0, 48000.0, 96000.0};

struct Stereo {
  std::vector<double> left;
  std::vector<double> right;
};

// Feeds left/right (same length) through the effect sample by sample.
inline Stereo Render(EffectBase& effect, const std::vector<double>& left, const std::vector<double>& right) {
  Stereo out{left, right};
  for (size_t i = 0; i < left.size(); ++i) effect.Process(&out.left[i], &out.right[i]);
  return out;
}

inline Stereo RenderMono(EffectBase& effect, const std::vector<double>& input) { return Render(effect, input, input); }

inline std::vector<double> Silence(size_t count) { return std::vector<double>(count, 0.0); }

inline std::vector<double> Impulse(size_t count, size_t at = 0, double height = 1.0) {
  std::vector<double> signal(count, 0.0);
  signal[at] = height;
  return signal;
}

// x[n] = n: a linear-interpolated (or cubic) read of a ramp returns exactly
// n - delay, so the instantaneous delay of a plain tap is n - output.
inline std::vector<double> Ramp(size_t count) {
  std::vector<double> signal(count);
  for (size_t i = 0; i < count; ++i) signal[i] = static_cast<double>(i);
  return signal;
}

inline std::vector<double> Sine(size_t count, double hz, double sampleRate, double amplitude = 1.0) {
  std::vector<double> signal(count);
  for (size_t i = 0; i < count; ++i) signal[i] = amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / sampleRate);
  return signal;
}

// Deterministic white noise in -amplitude..amplitude.
inline std::vector<double> Noise(size_t count, double amplitude = 1.0, std::uint32_t seed = 12345) {
  std::vector<double> signal(count);
  std::uint32_t state = seed;
  for (double& s : signal) {
    state = state * 1664525u + 1013904223u;
    s = amplitude * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
  }
  return signal;
}

inline size_t Samples(double seconds, double sampleRate) { return static_cast<size_t>(std::lround(seconds * sampleRate)); }

// Amplitude of the component at hz in signal[begin, end): least-squares fit
// of a sine and a cosine, exact for a steady sine whatever the stretch.
inline double SineAmplitude(const std::vector<double>& signal, size_t begin, size_t end, double hz, double sampleRate) {
  double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double phase = kTwoPi * hz * static_cast<double>(i) / sampleRate;
    const double s = std::sin(phase);
    const double c = std::cos(phase);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += signal[i] * s;
    yc += signal[i] * c;
  }
  const double determinant = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / determinant;
  const double b = (yc * ss - ys * sc) / determinant;
  return std::hypot(a, b);
}

// Steady gain of the effect's left output at one frequency: a quiet sine
// (so saturators in feedback loops stay linear) rendered for one second,
// its amplitude read over the last 200 ms.
inline double SteadySineGain(EffectBase& effect, double hz, double sampleRate) {
  constexpr double kLevel = 1e-4;
  const auto input = Sine(Samples(1.0, sampleRate), hz, sampleRate, kLevel);
  const auto out = RenderMono(effect, input);
  return SineAmplitude(out.left, Samples(0.8, sampleRate), Samples(1.0, sampleRate), hz, sampleRate) / kLevel;
}

inline double PeakAbs(const std::vector<double>& signal, size_t begin, size_t end) {
  double peak = 0.0;
  for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(signal[i]));
  return peak;
}

inline double Sum(const std::vector<double>& signal, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += signal[i];
  return sum;
}

// The render loop sets flush-to-zero and denormals-are-zero for every
// block; tests of decaying tails run the same way.
class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  unsigned int mSaved;
};

}  // namespace tarn::dsp::testing
