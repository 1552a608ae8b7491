#pragma once
// What a note sounds like, as numbers to compare voices by: the spectral
// envelope (third-octave bands) at the onset, at 300 ms and at 1.5 s, each
// relative to the note's loudest of the three; the attack and decay times;
// how much the level and the pitch move while held (tremolo, vibrato); how
// much of the sound lies off the harmonic series; and the pitch's octave. Two voices are told apart by a distance in
// decibels: the root mean square of the band differences, with the times, the inharmonicity and the octave weighed in
// as decibels too (below).

#include <array>
#include <cstddef>
#include <vector>

#include "tools/factory/measure/Spectrum.h"

namespace tarn::factory {

inline constexpr int kEnvelopeFrames = 3;
inline constexpr double kEnvelopeFloorDb = -60.0;

struct ToneFeatures {
  std::array<double, kEnvelopeFrames * kBandCount> envelopeDb{};
  double attackSeconds = 0.0;  // from the onset to 3 dB below the loudest moment
  double decaySeconds = 0.0;   // from the loudest moment to 20 dB below it, at most the note's length
  double movementDb = 0.0;     // the level's deviation from its 200 ms average, 300 ms to 1.6 s (RMS, dB)
  double vibratoCents = 0.0;   // the pitch's deviation from its 200 ms average, 300 ms to 1.6 s (RMS, cents)
  double inharmonicity = 0.0;  // share of the power away from the harmonics, 0..1
  double octave = 0.0;         // the pitch's octave against the key (log2 of the multiple)
};

// The note starts at onset and is held for holdFrames (at least 1.55 s);
// octave is where its pitch was found, and tonal whether one was (only a
// tonal note has a vibrato to measure).
ToneFeatures DescribeNote(const std::vector<double>& mono, std::size_t onset, std::size_t holdFrames, double keyHz,
                          double octave, bool tonal, double sampleRate);

// The distance in dB-like units: 0 for the same sound.
double FeatureDistance(const ToneFeatures& a, const ToneFeatures& b);

}  // namespace tarn::factory
