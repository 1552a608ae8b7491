#pragma once
// What every preset is made to play: the MIDI scripts given to the render
// tool, and the moments in them that the analysis reads.

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tools/factory/measure/StrikeTimes.h"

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

// A Performance played with two hands, as a player plays it with full
// hands: a bass note under a chord, struck at once and strummed a few tens
// of milliseconds apart (the notes' onsets against each other move where
// their peaks meet), a chord in each hand, four notes in each hand, struck
// at once and strummed, and both hands voiced open over four octaves; at
// velocity 100 and at full velocity. A multi-timbral Performance hears them
// on the channel of every part.
inline constexpr int kBassAndChordNotes[] = {36, 60, 64, 67};
inline constexpr int kTwoChordsNotes[] = {48, 52, 55, 60, 64, 67};
inline constexpr int kWideChordsNotes[] = {48, 52, 55, 72, 76, 79};
inline constexpr int kFourNoteHandsNotes[] = {41, 48, 53, 57, 65, 69, 72, 76};
inline constexpr int kWideVoicingNotes[] = {36, 43, 52, 59, 67, 74, 79, 88};
inline constexpr int kFullVelocity = 127;
struct HandsPhrase {
  const char* name;            // as a failure names it
  const char* label;           // as the report's columns and the figures name it
  std::span<const int> notes;  // lowest first
  int velocity;
  double strum;  // seconds from one note's onset to the next one's, upwards (0: all at once)
  // The moments it is struck at (StrikeTimes.h). Full hands strummed at
  // full velocity peak highest, and where their eight onsets fall against
  // the modulation decides by how much: they are struck at more of them.
  int strikes = kStrikeTimes;
};
inline constexpr HandsPhrase kHandsPhrases[] = {
    {"a bass note and a chord", "bass+chord", kBassAndChordNotes, kChordVelocity, 0.0},
    {"a bass note and a chord strummed 20 ms apart", "strum 20", kBassAndChordNotes, kChordVelocity, 0.02},
    {"a bass note and a chord strummed 35 ms apart", "strum 35", kBassAndChordNotes, kChordVelocity, 0.035},
    {"a bass note and a chord strummed 50 ms apart", "strum 50", kBassAndChordNotes, kChordVelocity, 0.05},
    {"two chords", "two chords", kTwoChordsNotes, kChordVelocity, 0.0},
    {"two chords two octaves apart", "wide chords", kWideChordsNotes, kChordVelocity, 0.0},
    {"four notes in each hand", "four+four", kFourNoteHandsNotes, kChordVelocity, 0.0},
    {"four notes in each hand strummed 20 ms apart", "four+four strum 20", kFourNoteHandsNotes, kChordVelocity, 0.02},
    {"a bass note and a chord", "bass+chord", kBassAndChordNotes, kFullVelocity, 0.0},
    {"a bass note and a chord strummed 20 ms apart", "strum 20", kBassAndChordNotes, kFullVelocity, 0.02},
    {"a bass note and a chord strummed 35 ms apart", "strum 35", kBassAndChordNotes, kFullVelocity, 0.035},
    {"a bass note and a chord strummed 50 ms apart", "strum 50", kBassAndChordNotes, kFullVelocity, 0.05},
    {"two chords", "two chords", kTwoChordsNotes, kFullVelocity, 0.0},
    {"two chords two octaves apart", "wide chords", kWideChordsNotes, kFullVelocity, 0.0},
    {"four notes in each hand", "four+four", kFourNoteHandsNotes, kFullVelocity, 0.0},
    {"four notes in each hand strummed 20 ms apart", "four+four strum 20", kFourNoteHandsNotes, kFullVelocity, 0.02,
     kStrumStrikeTimes},
    // Played after the phrases above, so that those keep the moments they
    // were always struck at.
    {"both hands spread wide", "wide voicing", kWideVoicingNotes, kChordVelocity, 0.0},
    {"both hands spread wide", "wide voicing", kWideVoicingNotes, kFullVelocity, 0.0},
    {"four notes in each hand strummed 30 ms apart", "four+four strum 30", kFourNoteHandsNotes, kFullVelocity, 0.03,
     kStrumStrikeTimes},
    {"both hands spread wide strummed 20 ms apart", "wide voicing strum 20", kWideVoicingNotes, kFullVelocity, 0.02,
     kStrumStrikeTimes},
    {"both hands spread wide strummed 30 ms apart", "wide voicing strum 30", kWideVoicingNotes, kFullVelocity, 0.03,
     kStrumStrikeTimes},
};
inline constexpr int kHandsPhraseCount = static_cast<int>(std::size(kHandsPhrases));
// One render plays every phrase in turn (a render's start costs far more
// than its seconds): each is held as the chord, then left to ring before
// the next is struck. Its slot runs from its onset to the next one's.
inline constexpr double kPhraseHold = kChordOff - kChordOn;
// The first strike gives each phrase this long to ring; the later ones
// give a Performance as long as its phrases took at the first strike to
// fall to kQuietDbfs for good, and kRingMargin more, in steps of kRingStep
// (a reverb's tail rings longer than its dry chord's release).
inline constexpr double kFirstPhraseRing = 6.0;
inline constexpr double kMinPhraseRing = kChordEnd - kChordOff;
inline constexpr double kQuietDbfs = -56.0;
inline constexpr double kRingMargin = 0.25;
inline constexpr double kRingStep = 0.25;
// What still rings of a phrase is read over its slot's last this long.
inline constexpr double kPhraseRingWindow = 0.1;
// Phrase i's onset when the first is struck `delay` after the usual onset
// and each is given `ring` seconds after its release.
constexpr double PhraseOnset(int i, double delay, double ring) {
  return kChordOn + delay + i * (kPhraseHold + ring);
}
// The ring of the later strikes, from the longest that a phrase took after
// its release to fall quiet at the first strike.
double LaterPhraseRing(double quietAfter);

// A render of phrases struck in turn, each held kPhraseHold, its slot
// running to the next one's onset (the last one's to the render's end).
struct PhraseStrike {
  int phrase;    // its index in kHandsPhrases
  int strike;    // which of its moments (StrikeDelays)
  double onset;  // seconds into the render
};
struct PhraseRender {
  std::vector<PhraseStrike> strikes;  // in the order struck
  double end = 0.0;
};
// Every phrase at its onset (PhraseOnset) as strike `strike`, struck
// `delay` late and given `ring` seconds after each release.
PhraseRender EveryPhrase(int strike, double delay, double ring);
// The moments beyond the first kStrikeTimes of the phrases struck at more
// (HandsPhrase::strikes), all in one render: each struck where a render
// of every phrase would strike it at that moment, give or take whole spans
// of the slowest modulation (the modulation then stands where it stood
// there), and each given at least `ring` seconds after its release.
// They are struck in the order that waits least between them.
PhraseRender LaterMoments(const std::vector<double>& delays, double span, double ring);

// The voice as part 1 of a Performance: the same chord, held 0.6 s.
inline constexpr double kPartOff = 0.65;
inline constexpr double kPartEnd = 0.9;

// C-E-G on each of the channels (1..16): a voice's and a Performance's
// chord on channel 1, a multi-timbral Performance's on every part's.
inline constexpr int kFirstChannel[] = {1};
std::string ChordScript(std::span<const int> channels = kFirstChannel);
std::string SwellScript(std::span<const int> channels = kFirstChannel);
std::string DryScript();
std::string PartScript();
// The render's phrases at their onsets on each of the channels (1..16);
// the script ends at the render's end.
std::string HandsScript(std::span<const int> channels, const PhraseRender& render);

}  // namespace tarn::factory
