/*
 * Works out how many echoes a delay Performance's settings give one note and when each begins, and
 * reads a render of that note for which of them are heard. EchoesGiven counts the echoes from the
 * engine's echo tables, EchoOnsets times them from the delay time and the tick DelayTickSamples
 * takes from a configured engine, EchoScript writes the note to render, and CountEchoesHeard
 * compares the audio just before and after each onset.
 */
#include "tools/factory/measure/EchoesHeard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/engine/ChipArray.h"
#include "core/engine/ChipRateResampler.h"
#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceTables.h"
#include "tools/factory/measure/Loudness.h"

namespace tarn::factory {

namespace {

// A feedback of 7 ends the echoes after nine at the most.
constexpr int kMostEchoes = 9;
// The onset is read from this little after the echo is due (the resampler's
// delay and a block's step), and what rang before it up to this little
// before.
constexpr double kOnsetGuard = 0.005;

std::size_t Frame(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kMeasureRate)); }

double Peak(const StereoBuffer& audio, double from, double to) {
  double peak = 0.0;
  // The range is clipped to the buffer; one that is empty or lies past the end gives a peak of 0.
  for (std::size_t i = Frame(std::max(from, 0.0)); i < std::min(Frame(to), audio.Frames()); ++i) {
    peak = std::max({peak, std::fabs(audio.left[i]), std::fabs(audio.right[i])});
  }
  return peak;
}

}  // namespace

int EchoesGiven(const EffectData& effect, int velocity) {
  // Out-of-range settings are clamped to the tables' last row rather than read past them.
  const int level = EchoLevelTable[std::min<std::size_t>(effect.delayLevel, 99)];
  const int step = EchoFeedbackTable[std::min<std::size_t>(effect.delayFeedback, 7)];
  const int first = (level + EchoVelocityTable[static_cast<std::size_t>(std::clamp(velocity, 1, 127) - 1)]) >> 7;
  int echoes = 0;
  while (echoes < kMostEchoes && first + step * echoes <= kSilentEchoAttenuation) ++echoes;
  return echoes;
}

std::vector<double> EchoOnsets(const EffectData& effect, double tickSamples, int count) {
  std::vector<double> onsets;
  const int d = effect.delayTime;
  for (int k = 1; k <= count; ++k) {
    // Echo k begins (d+1)(k-1)+d ticks after the note, rounded to a whole chip sample. At delay
    // time 3 that is 3, 7 and 11 ticks: the echoes lie d+1 ticks apart.
    const double samples = std::floor(static_cast<double>((d + 1) * (k - 1) + d) * tickSamples + 0.5);
    onsets.push_back(samples / ChipRateResampler::kChipRate);
  }
  return onsets;
}

double DelayTickSamples(const Performance& performance) {
  const auto engine = std::make_unique<PerformanceEngine>();
  engine->SetChipCount(ChipArray::kMaxChips);
  engine->Reset();
  // A Performance the engine does not configure gives 0, which puts every onset at 0.
  return engine->Configure(performance) ? engine->TickPeriod() : 0.0;
}

std::string EchoScript(int channel, double end) {
  char text[160];
  std::snprintf(text, sizeof text, "%.3f on %d %d %d\n%.3f off %d %d\n%.3f end\n", kEchoNoteOn, kEchoKey,
                kEchoVelocity, channel, kEchoNoteOff, kEchoKey, channel, end);
  return text;
}

EchoFigures CountEchoesHeard(const StereoBuffer& audio, std::span<const double> onsets) {
  EchoFigures figures;
  figures.given = static_cast<int>(onsets.size());
  // The note's own peak is read over no more than half the time to the first echo, so that echo
  // does not raise it.
  const double firstWindow = onsets.empty() ? kEchoWindow : std::min(kEchoWindow, 0.5 * onsets[0]);
  const double note = Peak(audio, kEchoNoteOn, kEchoNoteOn + firstWindow);
  for (std::size_t k = 0; k < onsets.size(); ++k) {
    const double gap = k == 0 ? onsets[0] : onsets[k] - onsets[k - 1];
    const double window = std::min(kEchoWindow, 0.5 * gap);
    const double at = kEchoNoteOn + onsets[k];
    // The span before an onset stops a guard short of it. With echoes 0.2 s apart the window is
    // 0.1 s, and the span runs from 0.1 s to 0.005 s before the onset.
    const double before = Peak(audio, at - window, at - std::min(kOnsetGuard, 0.5 * window));
    const double after = Peak(audio, at, at + window);
    const double rise = Dbfs(after) - Dbfs(before);
    figures.rises.push_back(rise);
    // An echo must both stand out from what rang before it and be no more than kEchoRangeDb below
    // the note; one that only stands out over silence is not counted.
    if (rise >= kEchoRiseDb && Dbfs(after) >= Dbfs(note) - kEchoRangeDb) ++figures.heard;
  }
  return figures;
}

}  // namespace tarn::factory
