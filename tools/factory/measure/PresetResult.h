#pragma once
// Everything measured of one factory preset, and what it failed.

#include <algorithm>
#include <string>
#include <vector>

#include "tools/factory/measure/BankExport.h"
#include "tools/factory/measure/EchoesHeard.h"
#include "tools/factory/measure/NotesHeard.h"
#include "tools/factory/measure/RenderAnalysis.h"

namespace tarn::factory {

// A two-hand phrase struck at several moments: each strike's peak over
// the phrase's slot and the peak of the slot's end, what still rang when
// the next phrase was struck; and of the first strike, the root mean square
// while held and how long after its release it fell quiet.
struct PhraseFigures {
  std::vector<double> peaks;
  std::vector<double> tails;
  double heldRms = 0.0;
  double quietAfter = 0.0;
  double Highest() const { return peaks.empty() ? 0.0 : *std::max_element(peaks.begin(), peaks.end()); }
  double Lowest() const { return peaks.empty() ? 0.0 : *std::min_element(peaks.begin(), peaks.end()); }
  double LoudestTail() const { return tails.empty() ? 0.0 : *std::max_element(tails.begin(), tails.end()); }
};

struct PresetResult {
  std::string path;              // relative to the factory folder: "Voices/Bass/Round Sub Bass.twv"
  std::string category;          // its folder
  std::string name;              // its file name without the extension
  bool voice = true;             // else a Performance
  bool pitched = true;           // held to its key (not percussion or sound effects)
  bool carriersDetuned = false;  // a carrier detuned on purpose
  bool glides = false;           // portamento: its pitch arrives late
  bool pans = false;             // Performances: the pan effect is on
  bool delays = false;           // Performances: the delay effect is on
  double patchVolumeDb = 0.0;
  std::string renderError;  // a render that failed

  // The C-E-G chord with its effects (a Performance's on channel 1, or on
  // every part's channel when it is multi-timbral). One that still swelled when let go (swells) is
  // measured over the chord held to kSwellOff: its loudness is that one's,
  // its peak the higher of the two.
  ChordFigures chord;
  bool swells = false;
  DryFigures dry;             // voices: the notes alone
  ChordFigures part;          // voices: the chord as part 1 of a Performance
  ChordFigures fullest;       // Performances: C-E-G in every part's key range, on its channel
  // Performances: each of kHandsPhrases struck at as many of strikeDelays
  // (seconds after the usual onset, over strikeSpan) as it asks: all
  // phrases in one render at each of the first kStrikeTimes, the rest
  // together in one more (LaterMoments); each phrase given
  // kFirstPhraseRing to ring at the first strike and laterRing at the
  // others. Its peaks and tails are in the order of the delays.
  std::vector<PhraseFigures> phrases;
  double strikeSpan = 0.0;
  std::vector<double> strikeDelays;
  double laterRing = 0.0;
  // Performances: the voices each sounding part holds, how many of the
  // eight it gives to none, and the notes its voices play in each of
  // kCountedHands.
  std::vector<int> partVoices;
  int voicesLeftOver = 0;
  std::vector<HandNotes> hands;
  // Performances with the delay effect: when each echo its settings give a
  // note at velocity 100 comes, and how many of them are heard.
  std::vector<double> echoOnsets;
  EchoFigures echoes;
  ExportFindings exported;

  std::string sameAs;  // Performances: an earlier one whose parts, voices and settings are the same
  int nearest = -1;    // the closest other voice, by feature distance
  double nearestDistance = 0.0;
  std::vector<std::string> failures;
};

}  // namespace tarn::factory
