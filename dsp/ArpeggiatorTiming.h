#pragma once

#include <array>

namespace tarn::dsp {

// Step lengths of the rate knob (p2) in beats (quarter notes).
inline constexpr std::array<double, 12> kArpRateBeats = {0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375,
                                                         0.5,    2.0 / 3.0, 0.75,  1.0,  1.5,       2.0};
inline constexpr std::array<const char*, 12> kArpRateNames = {"1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16.",
                                                              "1/8",  "1/4T", "1/8.",  "1/4",  "1/4.", "1/2"};

// A stored tempo that is not above 0 counts as 120 BPM.
inline double ArpEffectiveTempo(double bpm) { return bpm > 0.0 ? bpm : 120.0; }

// Samples of one free-running step. Swing lengthens the first step of each
// pair and shortens the second by the same amount, so a pair always lasts
// two plain steps.
double ArpFreeStepSamples(double beats, double bpm, double swing, bool secondOfPair, double sampleRate);

// Samples from host position ppq (quarter notes) to the next step of the
// swung grid that follows the host's bar: pairs of two steps start on
// multiples of 2 x beats, the second step of a pair sits at swing x pair.
double ArpSyncedStepSamples(double beats, double bpm, double swing, double ppq, double sampleRate);

}  // namespace tarn::dsp
