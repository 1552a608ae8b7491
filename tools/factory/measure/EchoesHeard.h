#pragma once
// How often a Performance with the delay effect is heard to echo a note.
// Its delay settings give a note at a velocity a number of echoes (the
// engine's echo tables: each echo is attenuated more than the one before,
// by the feedback, until it would be too quiet to play) at times set by
// the delay time; a short note is rendered and each of those echoes counts
// as heard when its onset rises over what rang just before it and it is
// not far under the note itself. An echo that sounds at the note's full
// level ends only where the settings end it, so a delay level lowered to
// make a Performance softer shows as echoes missing.

#include <span>
#include <string>
#include <vector>

#include "core/plugin/WavFile.h"
#include "patch/Performance.h"
#include "tools/factory/measure/Scripts.h"

namespace tarn::factory {

// The note echoed: middle C at velocity 100, let go soon, so that each echo
// (held as long as the note) is heard apart from the next.
inline constexpr int kEchoKey = 60;
inline constexpr int kEchoVelocity = kChordVelocity;
inline constexpr double kEchoNoteOn = 0.05;
inline constexpr double kEchoNoteOff = 0.25;
// An echo the engine attenuates more than this is not played.
inline constexpr int kSilentEchoAttenuation = 119;
// An echo is heard when its first moments peak this much over the moments
// before it, and no more than kEchoRangeDb under the note's own peak.
inline constexpr double kEchoRiseDb = 6.0;
inline constexpr double kEchoRangeDb = 40.0;
// What is read after an onset and before it: this long, or half the time
// from one echo to the next when that is shorter.
inline constexpr double kEchoWindow = 0.1;
// A factory Performance with the delay effect is heard to echo a note at
// velocity 100 at least this often.
inline constexpr int kMinEchoesHeard = 3;

// The echoes the delay settings give a note at the velocity (1..127).
int EchoesGiven(const EffectData& effect, int velocity);

// When echo 1..count begins, in seconds after its note, with the engine's
// delay tick of tickSamples chip samples.
std::vector<double> EchoOnsets(const EffectData& effect, double tickSamples, int count);

// The engine's delay tick for the Performance, in chip samples; 0 when the
// engine does not take it.
double DelayTickSamples(const Performance& performance);

// The echoed note on the channel (1..16), the render ending at `end`.
std::string EchoScript(int channel, double end);

struct EchoFigures {
  int given = 0;              // by the settings, at kEchoVelocity
  int heard = 0;              // of those, heard in the render
  std::vector<double> rises;  // each given echo's rise over what rang before it, in dB
};

// Reads the render of EchoScript for the echoes beginning at `onsets`
// (seconds after the note).
EchoFigures CountEchoesHeard(const StereoBuffer& audio, std::span<const double> onsets);

}  // namespace tarn::factory
