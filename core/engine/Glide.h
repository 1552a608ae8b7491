#pragma once
// Portamento: a glide moves a note's pitch toward its target in steps, once
// per 584-sample tick. Wide intervals move faster: the step grows by one unit
// for every four whole semitones still to go.

namespace tarn {

inline constexpr int kGlideTickSamples = 584;

// The pitch (semitones) after one tick of a glide from current to target with
// a portamento time 0..99 (0: straight to the target).
double GlideStep(double current, double target, int portamentoTime);

}  // namespace tarn
