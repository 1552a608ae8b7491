#pragma once
// The figures read from the render tool's output: the chord's level,
// headroom and stereo balance, the held note's pitch, the features of notes
// across the range, and whether the keyboard's ends and a soft note sound.

#include <array>
#include <vector>

#include "core/plugin/WavFile.h"
#include "tools/factory/measure/Features.h"
#include "tools/factory/measure/Pitch.h"
#include "tools/factory/measure/Scripts.h"

namespace tarn::factory {

struct ChordFigures {
  double peak = 0.0;           // the true peak (TruePeak.h) of either channel, the release included
  double loudnessLufs = -120;  // a held chord's loudest 400 ms, or a struck one's first 300 ms
  double loudestLufs = -120;   // its loudest 400 ms, held or struck
  bool percussive = false;     // 1.2 s in, 10 dB or more below its loudest
  bool swelling = false;       // a held chord still growing when let go (its last 400 ms the loudest)
  double dc = 0.0;             // the mean while held
  double rms = 0.0;            // the root mean square while held
  // The left channel's power against the right one's, in dB, in 50 ms
  // steps from 100 ms after the onset to the release: its lowest and
  // highest (0 and 0 for silence).
  double balanceLowDb = 0.0;
  double balanceHighDb = 0.0;
  double BalanceSwingDb() const { return balanceHighDb - balanceLowDb; }
};

struct KeyFigures {
  int key = 0;
  int velocity = 0;
  double rms = 0.0;   // its first 350 ms
  double rise = 0.0;  // power at its key's frequency (or an octave off) against the 350 ms before
  double peak = 0.0;  // the true peak until 100 ms after its release
  double toleranceCents = 0.0;  // the tuning held there (0: none)
  PitchEstimate pitch;          // where a tuning is held
};

struct DryFigures {
  PitchEstimate pitch;  // at A4
  std::array<ToneFeatures, kDescribedNoteCount> notes;  // as kDescribedNotes
  std::vector<KeyFigures> keys;
  const ToneFeatures& AtA4() const { return notes[kA4Note]; }
};

// The distance of two voices (Features.h) over the described notes: the
// root mean square of each note's distance.
double VoiceDistance(const DryFigures& a, const DryFigures& b);

// One of several phrases in a render: struck at `on`, let go at `off`, its
// slot ending at `end` (seconds).
struct PhraseTake {
  double peak = 0.0;        // the true peak of either channel in the slot
  double tail = 0.0;        // the same over the slot's last kPhraseRingWindow
  double rms = 0.0;         // the root mean square while held
  double quietAfter = 0.0;  // seconds after `off` from which the slot stays at or under `quiet` (linear)
};

PhraseTake AnalysePhrase(const StereoBuffer& audio, double on, double off, double end, double quiet);

// The chord held from `on` to `off` (seconds).
ChordFigures AnalyseChord(const StereoBuffer& audio, double on, double off);
// A voice that glides (portamento) reaches its pitch late: its A4 is read
// at the end of the held note, and the probes, each gliding from the note
// before, are not held to their keys.
DryFigures AnalyseDry(const StereoBuffer& audio, bool glides);

}  // namespace tarn::factory
