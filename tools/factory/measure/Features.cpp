#include "tools/factory/measure/Features.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarn::factory {

namespace {

constexpr std::size_t kFrameSize = 4096;
constexpr std::size_t kHarmonicFrame = 16384;
// How much a doubling of a time, the whole range of inharmonicity, an
// octave, a decibel of level movement and a cent of vibrato weigh, in dB of
// band difference.
constexpr double kDbPerTimeDoubling = 4.0;
constexpr double kDbPerInharmonicity = 20.0;
constexpr double kDbPerOctave = 12.0;
constexpr double kDbPerMovementDb = 2.0;
constexpr double kDbPerVibratoCent = 0.5;
constexpr std::size_t kTrackFrame = 4096;

double Log2Time(double seconds) { return std::log2(std::clamp(seconds, 0.005, 2.0)); }

}  // namespace

ToneFeatures DescribeNote(const std::vector<double>& mono, std::size_t onset, std::size_t holdFrames, double keyHz,
                          double octave, bool tonal, double sampleRate) {
  ToneFeatures f;
  f.octave = octave;

  // Spectral envelope: three frames, relative to the loudest.
  const auto at = [&](double seconds) {
    return static_cast<std::ptrdiff_t>(onset) + std::llround(seconds * sampleRate);
  };
  const std::ptrdiff_t starts[kEnvelopeFrames] = {at(0.0), at(0.3) - static_cast<std::ptrdiff_t>(kFrameSize / 2),
                                                  at(1.5) - static_cast<std::ptrdiff_t>(kFrameSize / 2)};
  std::array<std::vector<double>, kEnvelopeFrames> bands;
  double loudest = 1e-30;
  for (int i = 0; i < kEnvelopeFrames; ++i) {
    bands[i] = BandPowers(PowerSpectrum(mono, starts[i], kFrameSize, kFrameSize), kFrameSize, sampleRate);
    loudest = std::max(loudest, std::accumulate(bands[i].begin(), bands[i].end(), 0.0));
  }
  for (int i = 0; i < kEnvelopeFrames; ++i) {
    for (int b = 0; b < kBandCount; ++b) {
      const double db = 10.0 * std::log10(bands[i][static_cast<std::size_t>(b)] / loudest + 1e-30);
      f.envelopeDb[static_cast<std::size_t>(i * kBandCount + b)] = std::max(db, kEnvelopeFloorDb);
    }
  }

  // Attack and decay from a 5 ms RMS envelope over the held note.
  const auto hop = static_cast<std::size_t>(0.005 * sampleRate);
  std::vector<double> level;
  for (std::size_t start = onset; start + hop <= onset + holdFrames && start + hop <= mono.size(); start += hop) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + hop; ++i) sum += mono[i] * mono[i];
    level.push_back(10.0 * std::log10(sum / static_cast<double>(hop) + 1e-20));
  }
  if (!level.empty()) {
    // The loudest moment: where the level first comes within 1 dB of its
    // maximum (a held level wavers by fractions of a decibel).
    const double loudestLevel = *std::max_element(level.begin(), level.end());
    const auto reach = [&](double below) {
      return static_cast<std::size_t>(
          std::find_if(level.begin(), level.end(), [&](double v) { return v >= loudestLevel - below; }) -
          level.begin());
    };
    const std::size_t peak = reach(1.0);
    const std::size_t attack = reach(3.0);
    std::size_t decay = level.size();
    for (std::size_t i = peak; i < level.size(); ++i) {
      if (level[i] <= loudestLevel - 20.0) {
        decay = i;
        break;
      }
    }
    const double hopSeconds = static_cast<double>(hop) / sampleRate;
    f.attackSeconds = static_cast<double>(attack + 1) * hopSeconds;
    f.decaySeconds = static_cast<double>(decay - peak) * hopSeconds;

    // Movement: a 5 ms level against its 200 ms average, while the note is
    // held past its attack and still well above the floor.
    const std::size_t first = static_cast<std::size_t>(0.3 / hopSeconds);
    const std::size_t last = std::min(level.size(), static_cast<std::size_t>(1.6 / hopSeconds));
    const std::size_t half = static_cast<std::size_t>(0.1 / hopSeconds);
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = first; i + half < last && i >= half; ++i) {
      if (level[i] < loudestLevel - 40.0) continue;
      double average = 0.0;
      for (std::size_t j = i - half; j <= i + half; ++j) average += level[j];
      average /= static_cast<double>(2 * half + 1);
      sum += (level[i] - average) * (level[i] - average);
      ++count;
    }
    f.movementDb = count > 0 ? std::sqrt(sum / count) : 0.0;
  }

  // Vibrato: the frequency of the strongest partial near the pitch, frame by
  // frame, against its 200 ms average (a slow glide is no vibrato). Only a
  // partial that stands well out of its neighbourhood is followed: noise
  // has no pitch to move.
  if (tonal) {
    const double binHz = sampleRate / static_cast<double>(kTrackFrame);
    const double target = keyHz * std::exp2(octave);
    std::vector<double> track;
    std::vector<double> strength;
    for (double t = 0.3; t + static_cast<double>(kTrackFrame) / sampleRate <= 1.6; t += 0.04) {
      const std::vector<double> power = PowerSpectrum(mono, at(t), kTrackFrame, kTrackFrame);
      const auto low = static_cast<std::size_t>(target * 0.94 / binHz);
      const auto high = static_cast<std::size_t>(target * 1.06 / binHz) + 1;
      std::size_t k = low;
      for (std::size_t i = low; i <= high && i + 1 < power.size(); ++i) k = power[i] > power[k] ? i : k;
      // The neighbourhood: within a fifth either way, the peak's own lobe left out.
      double neighbourhood = 0.0;
      int bins = 0;
      for (auto i = static_cast<std::size_t>(target * 0.8 / binHz); i <= target * 1.25 / binHz && i < power.size();
           ++i) {
        if (i + 3 >= k && i <= k + 3) continue;
        neighbourhood += power[i];
        ++bins;
      }
      neighbourhood /= std::max(bins, 1);
      if (k == 0 || k + 1 >= power.size() || power[k] < 10.0 * neighbourhood) {
        track.push_back(std::nan(""));
        strength.push_back(0.0);
        continue;
      }
      strength.push_back(power[k]);
      track.push_back(1200.0 * std::log2((static_cast<double>(k) + ParabolicOffset(power, k)) * binHz / target));
    }
    const double strongest = strength.empty() ? 0.0 : *std::max_element(strength.begin(), strength.end());
    const std::size_t half = 2;
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = half; i + half < track.size(); ++i) {
      // Frames of a fading tail, and frames without a clear partial, are left out.
      bool usable = true;
      double average = 0.0;
      for (std::size_t j = i - half; j <= i + half; ++j) {
        usable = usable && std::isfinite(track[j]) && strength[j] >= 1e-3 * strongest;
        average += track[j];
      }
      if (!usable) continue;
      average /= static_cast<double>(2 * half + 1);
      sum += (track[i] - average) * (track[i] - average);
      ++count;
    }
    f.vibratoCents = count >= 3 ? std::sqrt(sum / count) : 0.0;
  }

  // Inharmonicity: the power off the series of half the key's frequency
  // (or lower, for a voice sounding octaves down).
  const std::vector<double> power = PowerSpectrum(mono, at(0.05), kHarmonicFrame, kHarmonicFrame);
  const double binHz = sampleRate / static_cast<double>(kHarmonicFrame);
  const double grid = keyHz * std::min(0.5, std::exp2(octave));
  double total = 0.0;
  double harmonic = 0.0;
  for (std::size_t k = static_cast<std::size_t>(40.0 / binHz); k < power.size(); ++k) {
    const double hz = static_cast<double>(k) * binHz;
    const double nearest = std::max(1.0, std::round(hz / grid)) * grid;
    total += power[k];
    if (std::fabs(hz - nearest) <= std::max(2.0 * binHz, 0.01 * nearest)) harmonic += power[k];
  }
  f.inharmonicity = total > 0.0 ? 1.0 - harmonic / total : 0.0;
  return f;
}

double FeatureDistance(const ToneFeatures& a, const ToneFeatures& b) {
  double bands = 0.0;
  for (std::size_t i = 0; i < a.envelopeDb.size(); ++i) {
    const double d = a.envelopeDb[i] - b.envelopeDb[i];
    bands += d * d;
  }
  bands /= static_cast<double>(a.envelopeDb.size());
  const double attack = kDbPerTimeDoubling * (Log2Time(a.attackSeconds) - Log2Time(b.attackSeconds));
  const double decay = kDbPerTimeDoubling * (Log2Time(a.decaySeconds) - Log2Time(b.decaySeconds));
  const double inharmonic = kDbPerInharmonicity * (a.inharmonicity - b.inharmonicity);
  const double octave = kDbPerOctave * (a.octave - b.octave);
  const double movement = kDbPerMovementDb * (a.movementDb - b.movementDb);
  const double vibrato = kDbPerVibratoCent * (a.vibratoCents - b.vibratoCents);
  return std::sqrt(bands + attack * attack + decay * decay + inharmonic * inharmonic + octave * octave +
                   movement * movement + vibrato * vibrato);
}

}  // namespace tarn::factory
