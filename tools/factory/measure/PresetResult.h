#pragma once
// Everything measured of one factory preset, and what it failed.

#include <string>
#include <vector>

#include "tools/factory/measure/BankExport.h"
#include "tools/factory/measure/RenderAnalysis.h"

namespace tarn::factory {

struct PresetResult {
  std::string path;              // relative to the factory folder: "Voices/Bass/Round Sub Bass.twv"
  std::string category;          // its folder
  std::string name;              // its file name without the extension
  bool voice = true;             // else a Performance
  bool pitched = true;           // held to its key (not percussion or sound effects)
  bool carriersDetuned = false;  // a carrier detuned on purpose
  bool glides = false;           // portamento: its pitch arrives late
  bool pans = false;             // Performances: the pan effect is on
  double patchVolumeDb = 0.0;
  std::string renderError;  // a render that failed

  // The C-E-G chord with its effects (a Performance: its fullest chord). A
  // voice whose chord still swelled when let go (swells) is measured over
  // the chord held to kSwellOff: its loudness is that one's, its peak the
  // higher of the two.
  ChordFigures chord;
  bool swells = false;
  DryFigures dry;             // voices: the notes alone
  ChordFigures part;          // voices: the chord as part 1 of a Performance
  // Performances: played with two hands, struck at each of strikeDelays
  // (seconds after the usual onset, over strikeSpan): the first strike's
  // figures, with the highest peak of all the strikes, and each strike's
  // peak.
  ChordFigures bassAndChord;
  ChordFigures twoChords;
  double strikeSpan = 0.0;
  std::vector<double> strikeDelays;
  std::vector<double> bassAndChordPeaks;
  std::vector<double> twoChordsPeaks;
  ExportFindings exported;

  std::string sameAs;  // Performances: an earlier one whose parts, voices and settings are the same
  int nearest = -1;    // the closest other voice, by feature distance
  double nearestDistance = 0.0;
  std::vector<std::string> failures;
};

}  // namespace tarn::factory
