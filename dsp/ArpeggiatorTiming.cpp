#include "dsp/ArpeggiatorTiming.h"

#include <cmath>

namespace tarn::dsp {

double ArpFreeStepSamples(double beats, double bpm, double swing, bool secondOfPair, double sampleRate) {
  const double share = secondOfPair ? 1.0 - swing : swing;
  return 2.0 * share * (60.0 / ArpEffectiveTempo(bpm)) * beats * sampleRate;
}

double ArpSyncedStepSamples(double beats, double bpm, double swing, double ppq, double sampleRate) {
  const double pair = 2.0 * beats;
  const double samplesPerBeat = sampleRate * 60.0 / ArpEffectiveTempo(bpm);
  // The host position of a step on the grid often comes out a rounding error
  // short of it (3.9999999999999996 for 4): count such a position as on the
  // grid, or the step would be struck twice, a sample apart.
  constexpr double kGridTolerance = 1e-6;
  const double pairStart = std::floor((ppq + kGridTolerance) / pair) * pair;
  double next = pairStart + pair * swing;
  // Already at (or a hair past) the swung step: the next one opens the
  // following pair.
  if (next <= ppq + kGridTolerance) next = pairStart + pair;
  const double length = (next - ppq) * samplesPerBeat;
  return length > 0.0 ? length : beats * samplesPerBeat;
}

}  // namespace tarn::dsp
