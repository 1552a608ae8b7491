#pragma once

#include <array>
#include <cstdint>

namespace tarn::dsp {

// What an effect slot holds. Stored as a byte in the slot; as a host
// parameter it is an enumeration of 16 values (normalised = type / 15), the
// last three reserved and acting as Off.
enum class EffectType : std::uint8_t {
  kOff = 0,
  kSynthChorus = 1,
  kStudioChorus = 2,
  kDigitalChorus = 3,
  kDelay = 4,
  kPhaser = 5,
  kFlanger = 6,
  kEq = 7,
  kCompressor = 8,
  kDistortion = 9,
  kReverb = 10,
  kPitchChorus = 11,
  kArpeggiator = 12,
};

// Types 1..12 have an effect instance; 0 and 13..15 have none.
inline constexpr int kFirstEffectType = 1;
inline constexpr int kLastEffectType = 12;
// Rows of the knob layout: Off and the twelve types.
inline constexpr int kEffectTypeRowCount = 13;
// Values of the type parameter, reserved ones included.
inline constexpr int kEffectTypeValueCount = 16;

// Texts of the type parameter, indexed by type.
inline constexpr std::array<const char*, kEffectTypeValueCount> kEffectTypeNames = {
    "Off",    "Synth Chorus", "Studio Chorus", "Digital Chorus", "Delay",      "Phaser",
    "Flanger", "EQ",          "Compressor",    "Distortion",     "Reverb",     "Pitch Chorus",
    "Arpeggiator", "(reserved)", "(reserved)", "(reserved)"};

constexpr bool HasEffectInstance(int type) {
  return type >= kFirstEffectType && type <= kLastEffectType;
}

}  // namespace tarn::dsp
