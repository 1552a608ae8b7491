/*
 * Turns a stereo render into per-frame K-weighted power, then into LUFS: KWeightedPower filters
 * each channel and sums the squares, MeanPower averages a span of that power, and MaxMomentaryLufs
 * slides a window over it. Dbfs and Lufs floor silence at -120.
 */
#include "tools/factory/measure/Loudness.h"

#include <algorithm>
#include <cmath>

namespace tarn::factory {

namespace {

struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Fresh filters per call, so each channel starts from silent state.
std::vector<double> KWeighted(const std::vector<double>& channel) {
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  std::vector<double> out(channel.size());
  for (std::size_t i = 0; i < channel.size(); ++i) out[i] = highPass.Run(shelf.Run(channel[i]));
  return out;
}

}  // namespace

std::vector<double> KWeightedPower(const StereoBuffer& audio) {
  const std::vector<double> left = KWeighted(audio.left);
  const std::vector<double> right = KWeighted(audio.right);
  std::vector<double> power(left.size());
  for (std::size_t i = 0; i < power.size(); ++i) power[i] = left[i] * left[i] + right[i] * right[i];
  return power;
}

double MeanPower(const std::vector<double>& power, std::size_t from, std::size_t to) {
  to = std::min(to, power.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += power[i];
  return sum / static_cast<double>(to - from);
}

double Dbfs(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -120.0; }

double Lufs(double meanSquare) { return meanSquare > 1e-12 ? -0.691 + 10.0 * std::log10(meanSquare) : -120.0; }

double MaxMomentaryLufs(const std::vector<double>& power, std::size_t from, std::size_t to) {
  // At 48 kHz: a 19200-frame window stepped by 2400 frames.
  const auto window = static_cast<std::size_t>(0.4 * kMeasureRate);
  const auto hop = static_cast<std::size_t>(0.05 * kMeasureRate);
  to = std::min(to, power.size());
  if (from + window >= to) return Lufs(MeanPower(power, from, to));
  // Starting at zero, an all-silent range yields -120 through Lufs.
  double best = 0.0;
  for (std::size_t start = from; start + window <= to; start += hop) {
    best = std::max(best, MeanPower(power, start, start + window));
  }
  return Lufs(best);
}

}  // namespace tarn::factory
