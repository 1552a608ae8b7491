#pragma once
// What every preset is made to play: the MIDI scripts given to the render
// tool, and the moments in them that the analysis reads.

#include <iterator>
#include <span>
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

// The notes a voice is told from the others by, across its range: A4 (the
// held note above), then C2 and C6 at velocity 100, each held as long as
// A4 after the release of the note before.
struct DescribedNote {
  int key;
  double on;
  double off;
};
inline constexpr DescribedNote kDescribedNotes[] = {{36, 5.0, 6.65}, {kPitchKey, kPitchOn, kPitchOff}, {84, 7.2, 8.85}};
inline constexpr int kDescribedNoteCount = static_cast<int>(std::size(kDescribedNotes));
inline constexpr int kA4Note = 1;
inline constexpr double kDryEnd = 9.4;

// A chord that still swells when it is let go is held again this long, so
// that its loudness is that of the swell's top.
inline constexpr double kSwellOff = 6.05;
inline constexpr double kSwellEnd = 6.6;

// A Performance played with two hands at velocity 100, held and let go as
// the chord: a bass note under a chord, and a chord in each hand. A
// multi-timbral Performance hears them on the channel of every part.
inline constexpr int kBassAndChordNotes[] = {36, 60, 64, 67};
inline constexpr int kTwoChordsNotes[] = {48, 52, 55, 60, 64, 67};

// The voice as part 1 of a Performance: the same chord, held 0.6 s.
inline constexpr double kPartOff = 0.65;
inline constexpr double kPartEnd = 0.9;

std::string ChordScript();
std::string DryScript();
std::string PartScript();
std::string SwellScript();
// The notes at velocity 100 from kChordOn to kChordOff on each of the
// channels (1..16), all of it `delay` seconds later.
std::string PhraseScript(std::span<const int> notes, std::span<const int> channels, double delay = 0.0);

}  // namespace tarn::factory
