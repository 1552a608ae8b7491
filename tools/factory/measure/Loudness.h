#pragma once
// Loudness as the broadcast loudness meters measure it: each channel through
// the K-weighting filter (a high shelf for the head, a high-pass for the
// low end), the channels' squares summed, and a mean square given in LUFS
// (-0.691 + 10 log10). Only the 48 kHz coefficients are kept: the
// measurement renders at 48 kHz.

#include <cstddef>
#include <vector>

#include "core/plugin/WavFile.h"

namespace tarn::factory {

inline constexpr double kMeasureRate = 48000.0;

// Per frame: the K-weighted left sample squared plus the right one squared.
std::vector<double> KWeightedPower(const StereoBuffer& audio);

// The mean of power[from, to) (clamped to the signal); 0 for an empty range.
double MeanPower(const std::vector<double>& power, std::size_t from, std::size_t to);

// A sample's magnitude in dB against full scale; -120 for silence.
double Dbfs(double peak);

// A mean square in LUFS; -120 for silence.
double Lufs(double meanSquare);

// The loudest 400 ms window (50 ms steps) inside [from, to), in LUFS; a
// range shorter than the window is measured whole.
double MaxMomentaryLufs(const std::vector<double>& power, std::size_t from, std::size_t to);

}  // namespace tarn::factory
