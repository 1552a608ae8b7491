#pragma once
// Constant tables that translate a TX81Z voice into OPZ register values and
// levels. Shared by both tone generators; built at compile time.

#include <array>
#include <cstdint>

namespace tarn {

// Coarse frequency 0..63 -> the chip's multiple (0..15, 0 = one half) and
// detune 2 (0..3): together the TX81Z's 64 frequency ratios.
struct CoarseFrequency {
  uint8_t multiple;
  uint8_t detune2;
};
extern const std::array<CoarseFrequency, 64> CoarseFrequencyTable;

// LFO speed 0..99 -> the chip LFO rate byte (high nibble exponent, low nibble
// mantissa).
extern const std::array<uint8_t, 100> LfoSpeedTable;

// Attenuation curve for volume, foot volume, breath EG bias and the pan effect.
extern const std::array<uint8_t, 256> LevelCurve;

// Summed AM depth 0..255 -> chip AM depth 0..127.
extern const std::array<uint8_t, 256> AmDepthCurve;

// MIDI velocity 0..127 -> velocity value (larger is quieter).
extern const std::array<uint8_t, 128> VelocityCurve;

// Key level scaling by (pitch - 24) / 3.
extern const std::array<uint8_t, 29> KeyLevelCurve;

// Total-level offset per algorithm and operator (OP1..OP4): parallel carriers
// are attenuated so that a chord of carriers is not louder than one.
extern const std::array<std::array<uint8_t, 4>, 8> CarrierOffsetTable;

// Pitch-bend offset in 1/64 semitone by bend range 0..12 and position 0..127
// (64 = centre).
extern const std::array<std::array<int16_t, 128>, 13> BendTable;

// Breath pitch bias by |bias - 50| (0..49).
extern const std::array<int32_t, 50> BreathBiasTable;

// Detune in 1/64 semitone by pitch row (pitch - 13) / 4 and detune 0..14
// (7 = none); the spread narrows as the pitch rises.
extern const std::array<std::array<int8_t, 15>, 24> PartDetuneTable;

// Portamento step unit in 1/256 semitone per 584-sample tick, by portamento
// time 0..99.
extern const std::array<int32_t, 100> GlideTable;

}  // namespace tarn
