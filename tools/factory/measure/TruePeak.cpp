#include "tools/factory/measure/TruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarn::factory {

namespace {

// Taps on each side of the point read. A Kaiser window of this beta keeps
// the reading within a few hundredths of a decibel up to 18 kHz at 48 kHz.
constexpr int kHalfTaps = 12;
constexpr int kTaps = 2 * kHalfTaps;
constexpr double kKaiserBeta = 8.0;
constexpr std::size_t kBlock = 256;

using Phase = std::array<double, kTaps>;

// The zeroth-order modified Bessel function, by its series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// Phase p (1..3) reads the point p / 4 of the way from sample n to n + 1
// from the samples n - kHalfTaps + 1 .. n + kHalfTaps.
std::array<Phase, kOversampling - 1> MakePhases() {
  std::array<Phase, kOversampling - 1> phases{};
  for (int p = 1; p < kOversampling; ++p) {
    const double fraction = static_cast<double>(p) / kOversampling;
    for (int t = 0; t < kTaps; ++t) {
      const double distance = static_cast<double>(t - kHalfTaps + 1) - fraction;
      const double sinc =
          distance == 0.0 ? 1.0 : std::sin(std::numbers::pi * distance) / (std::numbers::pi * distance);
      const double ratio = distance / kHalfTaps;
      const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) /
                            BesselI0(kKaiserBeta);
      phases[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(t)] = sinc * window;
    }
  }
  return phases;
}

struct Interpolator {
  std::array<Phase, kOversampling - 1> phases;
  double gain = 0.0;  // the most any phase can make of samples at most 1 in magnitude
};

Interpolator MakeInterpolator() {
  Interpolator interpolator{MakePhases()};
  for (const Phase& phase : interpolator.phases) {
    double sum = 0.0;
    for (double h : phase) sum += std::fabs(h);
    interpolator.gain = std::max(interpolator.gain, sum);
  }
  return interpolator;
}

double ChannelPeak(const std::vector<double>& x, std::size_t from, std::size_t to) {
  static const Interpolator interpolator = MakeInterpolator();
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  // The samples around the range, silence beyond the signal's ends.
  std::vector<double> padded(to - from + kTaps, 0.0);
  for (std::size_t i = 0; i < padded.size(); ++i) {
    const std::ptrdiff_t source = static_cast<std::ptrdiff_t>(from + i) - (kHalfTaps - 1);
    if (source >= 0 && static_cast<std::size_t>(source) < x.size()) padded[i] = x[static_cast<std::size_t>(source)];
  }
  double peak = 0.0;
  for (std::size_t n = 0; n < to - from; ++n) peak = std::max(peak, std::fabs(padded[n + kHalfTaps - 1]));
  // Only where the samples around could make more than the peak found so
  // far is it worth reading between them: a ringing tail or a pause costs
  // a glance.
  for (std::size_t start = 0; start < to - from; start += kBlock) {
    const std::size_t end = std::min(start + kBlock, to - from);
    const double loudest = *std::max_element(padded.begin() + static_cast<std::ptrdiff_t>(start),
                                             padded.begin() + static_cast<std::ptrdiff_t>(end + kTaps));
    if (loudest * interpolator.gain <= peak) continue;
    for (std::size_t n = start; n < end; ++n) {
      const double* taps = padded.data() + n;
      for (const Phase& phase : interpolator.phases) {
        double y = 0.0;
        for (int t = 0; t < kTaps; ++t) y += phase[static_cast<std::size_t>(t)] * taps[t];
        peak = std::max(peak, std::fabs(y));
      }
    }
  }
  return peak;
}

}  // namespace

double TruePeak(const StereoBuffer& audio, std::size_t from, std::size_t to) {
  return std::max(ChannelPeak(audio.left, from, to), ChannelPeak(audio.right, from, to));
}

}  // namespace tarn::factory
