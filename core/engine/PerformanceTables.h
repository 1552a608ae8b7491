#pragma once
// Constant tables of the Performance engine: the vibrato speeds and the
// delay effect's echo levels.

#include <array>
#include <cstdint>

namespace tarn {

// Phase step of a part's vibrato LFO per 584-sample tick, by "lfo_speed" 0..99.
extern const std::array<uint16_t, 100> VibratoStepTable;

// Delay effect: attenuation base by delay level 0..99 (levels 0..6 silence
// every echo).
extern const std::array<int32_t, 100> EchoLevelTable;
// Attenuation of a played velocity, velocity 1 first (index velocity - 1).
extern const std::array<uint16_t, 127> EchoVelocityTable;
// Attenuation added per echo already played, by delay feedback 0..7.
extern const std::array<int32_t, 8> EchoFeedbackTable;

}  // namespace tarn
