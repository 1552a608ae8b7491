#pragma once
// The peak between the samples as well as at them: the signal read four
// times as often, as a converter's reconstruction filter draws it. Two
// samples a little under full scale can hold a crest between them that
// clips once it is played.

#include <cstddef>

#include "core/plugin/WavFile.h"

namespace tarn::factory {

inline constexpr int kOversampling = 4;

// The largest magnitude of either channel over frames [from, to), at the
// samples and at the three points between each two of them (a windowed
// sinc interpolation; frames outside the audio count as silence).
double TruePeak(const StereoBuffer& audio, std::size_t from, std::size_t to);

}  // namespace tarn::factory
