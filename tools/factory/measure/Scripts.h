#pragma once
// What every preset is made to play: the MIDI scripts given to the render
// tool, and the moments in them that the analysis reads.

#include <string>

namespace tarn::factory {

// The voice as a player first hears it: C-E-G at velocity 100 with its
// effects, held 1.7 s, then its release.
inline constexpr double kChordOn = 0.05;
inline constexpr double kChordOff = 1.75;
inline constexpr double kChordEnd = 2.3;
inline constexpr int kChordVelocity = 100;
inline constexpr int kChordNotes[] = {60, 64, 67};

// The voice alone, effects bypassed: A4 held 1.7 s (pitch and features),
// then the keyboard's ends at full velocity and F#4 played softly. Each
// probe follows the release of the note before; their fundamentals and
// second harmonics lie on none of the earlier notes' first harmonics, so
// that a probe is heard apart from what still rings.
inline constexpr int kPitchKey = 69;
inline constexpr double kPitchKeyHz = 440.0;
inline constexpr double kPitchOn = 0.05;
inline constexpr double kPitchOff = 1.7;
struct KeyProbe {
  int key;
  int velocity;
  double on;
  double off;
  double toleranceCents;  // the tuning allowed there (0: not checked)
};
// A low note's pitch needs a longer look: C2 is held 0.8 s.
inline constexpr KeyProbe kKeyProbes[] = {
    {84, 127, 2.2, 2.55, 5.0}, {36, 127, 2.9, 3.7, 10.0}, {66, 40, 4.2, 4.55, 0.0}};
inline constexpr double kDryEnd = 4.6;

// The voice as part 1 of a Performance: the same chord, held 0.6 s.
inline constexpr double kPartOff = 0.65;
inline constexpr double kPartEnd = 0.9;

std::string ChordScript();
std::string DryScript();
std::string PartScript();

}  // namespace tarn::factory
