#pragma once
// The figures read from the render tool's output: the chord's level and
// headroom, the held note's pitch and features, and whether the keyboard's
// ends and a soft note sound.

#include <vector>

#include "core/plugin/WavFile.h"
#include "tools/factory/measure/Features.h"
#include "tools/factory/measure/Pitch.h"

namespace tarn::factory {

struct ChordFigures {
  double peak = 0.0;           // the largest sample of either channel, the release included
  double loudnessLufs = -120;  // a held chord's loudest 400 ms, or a struck one's first 300 ms
  bool percussive = false;     // 1.2 s in, 10 dB or more below its loudest
  double dc = 0.0;             // the mean while held
  double rms = 0.0;            // the root mean square while held
};

struct KeyFigures {
  int key = 0;
  int velocity = 0;
  double rms = 0.0;   // its first 350 ms
  double rise = 0.0;  // power at its key's frequency (or an octave off) against the 350 ms before
  double peak = 0.0;
  double toleranceCents = 0.0;  // the tuning held there (0: none)
  PitchEstimate pitch;          // where a tuning is held
};

struct DryFigures {
  PitchEstimate pitch;  // at A4
  ToneFeatures features;
  std::vector<KeyFigures> keys;
};

// The chord held from `on` to `off` (seconds).
ChordFigures AnalyseChord(const StereoBuffer& audio, double on, double off);
// A voice that glides (portamento) reaches its pitch late: its A4 is read
// at the end of the held note, and the probes, each gliding from the note
// before, are not held to their keys.
DryFigures AnalyseDry(const StereoBuffer& audio, bool glides);

}  // namespace tarn::factory
