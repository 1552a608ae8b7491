#pragma once
// The rules every factory preset is held to, and the comparison of the
// voices with each other.

#include <vector>

#include "tools/factory/measure/PresetResult.h"

namespace tarn::factory {

// The C-E-G chord at velocity 100 (a Performance's also in every part's
// key range, and its two-hand phrases at velocity 100 at every strike)
// through the default output stage and master volume: its true peak
// (TruePeak.h) at most this.
inline constexpr double kMaxChordPeakDbfs = -1.0;
// A two-hand phrase at full velocity: its peak below this at every strike.
inline constexpr double kMaxFullVelocityPeakDbfs = 0.0;
// A phrase's slot ends quieter than this: what still rings of it when the
// next phrase is struck moves that one's peak by 0.03 dB at most.
inline constexpr double kPhraseRingDbfs = -50.0;
// A Performance with the pan effect moves the held chord's left/right
// balance by at least this.
inline constexpr double kMinPanSwingDb = 10.0;
// A preset's chord loudness (a Performance's too) within this of the
// voices' median. A Performance is held to it both as its chord is struck or
// held (the voices' reading) and over its loudest 400 ms: its chord effect
// strums, its echoes come after the strike.
inline constexpr double kLoudnessWindowDb = 3.0;
// A pitched voice at A4, unless a carrier is detuned on purpose.
inline constexpr double kTuningCents = 3.0;
// A deliberately detuned voice still stays this close.
inline constexpr double kDetunedLimitCents = 25.0;
// Two voices closer than this (VoiceDistance) sound nearly alike. For scale,
// measured on the factory's own recipes: a tine piano whose bell modulator
// is 9 dB louder lies 2.4 from the original, one whose body modulator is
// 6 dB softer 2.1, a piano whose hammer is 3 dB brighter 3.2; the bell 4.5
// dB louder alone lies 1.2 away, a change a player hardly hears.
inline constexpr double kDistinctDistance = 2.0;
// As part 1 of a Performance (no Patch Volume, no effects) a voice's chord
// must not clip.
inline constexpr double kMaxPartPeak = 1.0;
// A held chord whose mean is more than this share of its RMS (plus a floor)
// carries DC.
inline constexpr double kDcShare = 0.05;
inline constexpr double kDcFloor = 5e-5;
// A chord or a probe note quieter than this (RMS) is silent; a pitched
// probe must also raise the power at its key's frequency this many times
// over what rang before it.
inline constexpr double kSilentRms = 1e-3;
inline constexpr double kProbeRise = 4.0;

struct NeighbourPair {
  int a = 0;
  int b = 0;
  double distance = 0.0;
};

// Fills every voice's nearest neighbour; returns the closest pairs, closest
// first (at most `count`).
std::vector<NeighbourPair> FindNeighbours(std::vector<PresetResult>& results, int count);

// Whether a phrase's peak (linear) lies over its limit: at velocity 100
// at most kMaxChordPeakDbfs, at full velocity below
// kMaxFullVelocityPeakDbfs.
bool PhraseClips(double peak, int velocity);
double PhraseLimitDbfs(int velocity);

// The voices' median chord loudness.
double MedianLoudness(const std::vector<PresetResult>& results);

// Fills every result's failures.
void ApplyChecks(std::vector<PresetResult>& results, double medianLoudness);

}  // namespace tarn::factory
