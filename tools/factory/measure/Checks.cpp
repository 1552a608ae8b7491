/*
 * Holds each measured preset to the factory's limits and turns every breach into a readable
 * failure line, also pairing the voices by how alike they sound. FindNeighbours fills each voice's
 * nearest neighbour, MedianLoudness gives the level every preset is measured against, and
 * ApplyChecks then writes each result's failures. ApplyChecks reads the nearest index
 * FindNeighbours leaves, so it has to run after it on the same vector. A preset whose render
 * failed gets only that one failure.
 */
#include "tools/factory/measure/Checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/factory/measure/Loudness.h"
#include "tools/factory/measure/Scripts.h"

namespace tarn::factory {

namespace {

// Both numbers are always passed; a format that uses one ignores the second. Text past 127
// characters is cut off.
std::string Format(const char* format, double a, double b = 0.0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Peaks are told to a hundredth of a decibel: one a little over the aim
// would read as the aim itself to a tenth.
void CheckChord(const ChordFigures& chord, const std::string& what, std::vector<std::string>& failures) {
  if (chord.rms < kSilentRms) failures.push_back("silent: " + what);
  if (Dbfs(chord.peak) > kMaxChordPeakDbfs) {
    failures.push_back("clips: " + what + Format(" peaks at %+.2f dBFS", Dbfs(chord.peak)));
  }
}

// A two-hand phrase struck at several moments: the highest peak, at how
// many of them it lies over the limit, and whether its slot rang out.
void CheckPhrase(const HandsPhrase& phrase, const PhraseFigures& figures, std::vector<std::string>& failures) {
  const std::string what = std::string(phrase.name) + " at velocity " + std::to_string(phrase.velocity);
  if (figures.heldRms < kSilentRms) failures.push_back("silent: " + what);
  // The highest strike decides whether the phrase fails at all; the count below only says how
  // widespread it is.
  if (PhraseClips(figures.Highest(), phrase.velocity)) {
    std::string failure = "clips: " + what + Format(" peaks at %+.2f dBFS", Dbfs(figures.Highest()));
    // With no strikes recorded the count is left out rather than printed as 0 of 0.
    if (!figures.peaks.empty()) {
      const auto over = std::count_if(figures.peaks.begin(), figures.peaks.end(),
                                      [&](double p) { return PhraseClips(p, phrase.velocity); });
      failure += Format(" (at %.0f of %.0f start times)", static_cast<double>(over),
                        static_cast<double>(figures.peaks.size()));
    }
    failures.push_back(failure);
  }
  if (Dbfs(figures.LoudestTail()) > kPhraseRingDbfs) {
    failures.push_back("rings on: " + what +
                       Format(" is still at %+.1f dBFS when the next phrase is struck", Dbfs(figures.LoudestTail())));
  }
}

// A full hand whose notes a voice left to no part would play, unheard.
void CheckHand(const CountedHand& hand, const HandNotes& notes, int voicesLeftOver,
               std::vector<std::string>& failures) {
  // A hand that lost no notes adds nothing.
  if (notes.lost.empty()) return;
  std::string keys;
  for (int key : notes.lost) keys += (keys.empty() ? "" : ", ") + std::to_string(key);
  failures.push_back("loses notes: " + std::string(hand.name) + ": " + keys + " unheard, though " +
                     std::to_string(voicesLeftOver) + " of its eight voices " +
                     (voicesLeftOver == 1 ? "is" : "are") + " given to no part");
}

// Echoes a delay Performance's settings give but nobody hears, or too few
// of them: a delay level lowered until they stop.
void CheckEchoes(const EchoFigures& echoes, std::vector<std::string>& failures) {
  const std::string given = " (its delay settings give " + std::to_string(echoes.given) + ")";
  const std::string heard = "a note at velocity " + std::to_string(kEchoVelocity) + " is heard echoed " +
                            std::to_string(echoes.heard) + (echoes.heard == 1 ? " time" : " times");
  // Too few echoes heard outweighs echoes merely missing. With 5 given, 2 heard reads "echoes
  // cut", 4 heard "echoes lost", and 5 heard adds nothing.
  if (echoes.heard < kMinEchoesHeard) {
    failures.push_back("echoes cut: " + heard + ", at least " + std::to_string(kMinEchoesHeard) + given);
  } else if (echoes.heard < echoes.given) {
    failures.push_back("echoes lost: " + heard + given);
  }
}

}  // namespace

bool PhraseClips(double peak, int velocity) {
  // The two limits differ in kind: at full velocity a peak of exactly 0 dBFS already clips, while
  // at lower velocity exactly -1 dBFS still passes.
  return velocity >= kFullVelocity ? Dbfs(peak) >= kMaxFullVelocityPeakDbfs : Dbfs(peak) > kMaxChordPeakDbfs;
}

// The same limit PhraseClips applies, for reports.
double PhraseLimitDbfs(int velocity) {
  return velocity >= kFullVelocity ? kMaxFullVelocityPeakDbfs : kMaxChordPeakDbfs;
}

// Only voices that rendered are paired; Performances and failed renders never get a neighbour.
// Each of the n(n-1)/2 pairs updates both members' nearest. A strict comparison keeps the first
// pair found when distances tie, and a negative nearest means none has been found yet.
std::vector<NeighbourPair> FindNeighbours(std::vector<PresetResult>& results, int count) {
  std::vector<NeighbourPair> pairs;
  for (std::size_t a = 0; a < results.size(); ++a) {
    if (!results[a].voice || !results[a].renderError.empty()) continue;
    for (std::size_t b = a + 1; b < results.size(); ++b) {
      if (!results[b].voice || !results[b].renderError.empty()) continue;
      const double d = VoiceDistance(results[a].dry, results[b].dry);
      pairs.push_back({static_cast<int>(a), static_cast<int>(b), d});
      for (const auto& [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        if (results[self].nearest < 0 || d < results[self].nearestDistance) {
          results[self].nearest = static_cast<int>(other);
          results[self].nearestDistance = d;
        }
      }
    }
  }
  // A count larger than the number of pairs keeps them all.
  const auto closest = pairs.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(pairs.size()));
  std::partial_sort(pairs.begin(), closest, pairs.end(),
                    [](const NeighbourPair& x, const NeighbourPair& y) { return x.distance < y.distance; });
  // Pairs past the closest `count` are dropped, leaving them sorted closest first.
  pairs.erase(closest, pairs.end());
  return pairs;
}

double MedianLoudness(const std::vector<PresetResult>& results) {
  std::vector<double> levels;
  for (const PresetResult& r : results) {
    // Performances and failed renders do not move the median.
    if (r.voice && r.renderError.empty()) levels.push_back(r.chord.loudnessLufs);
  }
  // With no voice measured the median is 0.
  if (levels.empty()) return 0.0;
  std::sort(levels.begin(), levels.end());
  const std::size_t middle = levels.size() / 2;
  // An even count averages the two middle levels: -20, -18, -16, -14 gives (-18 + -16) / 2 = -17.
  return levels.size() % 2 ? levels[middle] : 0.5 * (levels[middle - 1] + levels[middle]);
}

void ApplyChecks(std::vector<PresetResult>& results, double medianLoudness) {
  for (PresetResult& r : results) {
    std::vector<std::string>& failures = r.failures;
    // A failed render has no figures, so no other check is run on it.
    if (!r.renderError.empty()) {
      failures.push_back("render failed: " + r.renderError);
      continue;
    }
    CheckChord(r.chord, "the chord", failures);
    if (!r.sameAs.empty()) failures.push_back("the same Performance as " + r.sameAs);
    const double offset = r.chord.loudnessLufs - medianLoudness;
    if (std::fabs(offset) > kLoudnessWindowDb) {
      failures.push_back(Format("out of level: %+.1f dB from the median", offset));
    }
    // A Performance takes the checks below and skips the voice checks that follow.
    if (!r.voice) {
      const double loudest = r.chord.loudestLufs - medianLoudness;
      // The loudest 400 ms is reported only when the held reading passed, so one preset never gets
      // two out-of-level failures.
      if (std::fabs(offset) <= kLoudnessWindowDb && std::fabs(loudest) > kLoudnessWindowDb) {
        failures.push_back(Format("out of level: %+.2f dB from the median over its loudest 400 ms", loudest));
      }
      if (r.delays) CheckEchoes(r.echoes, failures);
      CheckChord(r.fullest, "the fullest chord", failures);
      // Only as many phrases and hands as both the result and the table hold are checked.
      for (std::size_t i = 0; i < std::min(r.phrases.size(), std::size(kHandsPhrases)); ++i) {
        CheckPhrase(kHandsPhrases[i], r.phrases[i], failures);
      }
      for (std::size_t i = 0; i < std::min(r.hands.size(), std::size(kCountedHands)); ++i) {
        CheckHand(kCountedHands[i], r.hands[i], r.voicesLeftOver, failures);
      }
      if (r.pans && r.fullest.BalanceSwingDb() < kMinPanSwingDb) {
        failures.push_back(
            Format("does not pan: the fullest chord's balance moves %.1f dB", r.fullest.BalanceSwingDb()));
      }
      continue;
    }

    // DC counts only beyond a share of the chord's own RMS plus a floor: at RMS 0.1 the mean must
    // exceed 0.00505.
    if (std::fabs(r.chord.dc) > kDcShare * r.chord.rms + kDcFloor) failures.push_back("DC in the held chord");
    if (r.pitched) {
      // A voice whose carrier is detuned on purpose is allowed the wider detuned limit instead of
      // the tuning limit.
      const double limit = r.carriersDetuned ? kDetunedLimitCents : kTuningCents;
      if (!r.dry.pitch.found) {
        failures.push_back("no pitch found at A4");
      } else if (std::fabs(r.dry.pitch.cents) > limit) {
        failures.push_back(Format("out of tune: %+.1f cents at A4", r.dry.pitch.cents));
      }
    }
    for (const KeyFigures& key : r.dry.keys) {
      const std::string at = " at key " + std::to_string(key.key) + " velocity " + std::to_string(key.velocity);
      // A pitched probe that rises too little over what rang before it counts as silent even when
      // its RMS is loud enough.
      if (key.rms < kSilentRms || (r.pitched && key.rise < kProbeRise)) failures.push_back("silent" + at);
      if (key.peak >= kMaxPartPeak) failures.push_back("clips" + at);
      // A key is checked for tuning only when it has a tolerance of its own; a detuned voice gets
      // the detuned allowance on top.
      const double limit = key.toleranceCents + (r.carriersDetuned ? kDetunedLimitCents : 0.0);
      if (r.pitched && key.toleranceCents > 0.0 && key.pitch.found && std::fabs(key.pitch.cents) > limit) {
        failures.push_back(Format("out of tune: %+.1f cents", key.pitch.cents) + at);
      }
    }
    if (r.part.rms < kSilentRms) failures.push_back("silent as a part voice");
    if (r.part.peak >= kMaxPartPeak)
      failures.push_back(Format("clips as a part voice (%+.2f dBFS)", Dbfs(r.part.peak)));
    if (!r.exported.sameVoice) failures.push_back("TX81Z bank: " + r.exported.difference);
    // The index was set by FindNeighbours within this same vector.
    if (r.nearest >= 0 && r.nearestDistance < kDistinctDistance) {
      failures.push_back("nearly the same as " + results[static_cast<std::size_t>(r.nearest)].path +
                         Format(" (distance %.2f)", r.nearestDistance));
    }
  }
}

}  // namespace tarn::factory
