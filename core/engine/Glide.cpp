#include "core/engine/Glide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engine/VoiceTables.h"

namespace tarn {

double GlideStep(double current, double target, int portamentoTime) {
  // Glides run in 1/256 semitone.
  const long from = std::lround(current * 256.0);
  const long to = std::lround(target * 256.0);
  if (portamentoTime <= 0 || from == to) return static_cast<double>(to) / 256.0;
  const long distance = std::labs(to - from);
  // Whole semitones to go: the fraction is dropped when rising and counts as
  // a whole semitone when falling.
  const long semitones = to > from ? distance / 256 : (distance + 255) / 256;
  const long step = (semitones / 4 + 1) * GlideTable[static_cast<std::size_t>(std::min(portamentoTime, 99))];
  const long moved = std::min(step, distance);
  return static_cast<double>(to > from ? from + moved : from - moved) / 256.0;
}

}  // namespace tarn
