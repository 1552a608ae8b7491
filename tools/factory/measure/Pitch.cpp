#include "tools/factory/measure/Pitch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tools/factory/measure/Spectrum.h"

namespace tarn::factory {

namespace {

constexpr double kSearchCents = 50.0;
constexpr double kMultiples[] = {0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
constexpr double kPreference[] = {1.0, 2.0, 0.5, 3.0, 4.0, 0.25, 5.0, 6.0};
// A preferred multiple is taken when its peak has this share of the
// strongest multiple's power.
constexpr double kEnoughOfStrongest = 0.25;

}  // namespace

PitchEstimate EstimatePitch(const std::vector<double>& samples, std::size_t from, std::size_t length, double keyHz,
                            double sampleRate) {
  const std::vector<double> power =
      PowerSpectrum(samples, static_cast<std::ptrdiff_t>(from), std::min(length, kPitchFftSize), kPitchFftSize);
  return PitchFromSpectrum(power, kPitchFftSize, keyHz, sampleRate);
}

double PowerNear(const std::vector<double>& power, std::size_t fftSize, double hz, double cents, double sampleRate) {
  const double binHz = sampleRate / static_cast<double>(fftSize);
  const auto low = static_cast<std::size_t>(std::ceil(hz * std::exp2(-cents / 1200.0) / binHz));
  const auto high = static_cast<std::size_t>(std::floor(hz * std::exp2(cents / 1200.0) / binHz));
  double most = 0.0;
  for (std::size_t k = low; k <= high && k < power.size(); ++k) most = std::max(most, power[k]);
  return most;
}

PitchEstimate PitchFromSpectrum(const std::vector<double>& power, std::size_t fftSize, double keyHz,
                                double sampleRate) {
  const double total = std::accumulate(power.begin(), power.end(), 0.0);
  const double binHz = sampleRate / static_cast<double>(fftSize);
  // Each multiple's strongest local peak.
  struct Candidate {
    double multiple = 0.0;
    double power = 0.0;
    std::size_t bin = 0;
  };
  std::vector<Candidate> candidates;
  double strongest = 0.0;
  for (const double multiple : kMultiples) {
    const double target = multiple * keyHz;
    const auto low = static_cast<std::size_t>(std::ceil(target * std::exp2(-kSearchCents / 1200.0) / binHz));
    const auto high = static_cast<std::size_t>(std::floor(target * std::exp2(kSearchCents / 1200.0) / binHz));
    Candidate c{multiple, 0.0, 0};
    for (std::size_t k = std::max<std::size_t>(low, 1); k <= high && k + 1 < power.size(); ++k) {
      if (power[k] > c.power && power[k] >= power[k - 1] && power[k] >= power[k + 1]) c = {multiple, power[k], k};
    }
    candidates.push_back(c);
    strongest = std::max(strongest, c.power);
  }
  // The fundamental's region is preferred to a loud partial higher up (a
  // bell's sideband can sit near a multiple); a quarter or a half is taken
  // for a voice sounding octaves down only when the key's own frequency is
  // weak.
  PitchEstimate best;
  if (strongest < 0.005 * total) return best;
  for (const double preferred : kPreference) {
    const auto c =
        std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& x) { return x.multiple == preferred; });
    if (c == candidates.end() || c->power < kEnoughOfStrongest * strongest || c->bin == 0) continue;
    const std::size_t k = c->bin;
    const double offset = ParabolicOffset(power, k);
    const double hz = (static_cast<double>(k) + offset) * binHz;
    best = {true, 1200.0 * std::log2(hz / (c->multiple * keyHz)), c->multiple};
    break;
  }
  return best;
}

}  // namespace tarn::factory
