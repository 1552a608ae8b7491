#pragma once

#include <cstdint>

namespace tarn::fm {

// Base phase increment over one octave: 12 key steps of 64 fractions.
inline constexpr uint32_t kPhaseTableLength = 768;
extern const uint32_t PHASE_TABLE[kPhaseTableLength];

// Detune 1 by key code (row) and magnitude (column), in phase-step units.
extern const uint8_t DT1_TABLE[32 * 4];

// Detune 2 offsets in 1/64 semitone: 0, 600, 781 and 950 cents.
inline constexpr int32_t DT2_TABLE[4] = {0, 384, 500, 608};

// Envelope increments for each rate 0..63 at the eight sub-steps of its cycle.
extern const uint8_t EG_TABLE[64][8];

// Routing of each algorithm, one word each (see FmEngine's channel output).
extern const uint16_t ALG_TABLE[8];

} // namespace tarn::fm
