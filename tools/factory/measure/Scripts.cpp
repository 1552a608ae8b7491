/*
 * Builds the text MIDI scripts the render tool plays, one event per line: a time in seconds to the
 * millisecond, then "on", "off", "param" or a closing "end". The chord scripts share one helper
 * that writes every note-on before any note-off. The two-hand scripts follow a PhraseRender:
 * EveryPhrase lays phrases out in fixed slots, and LaterMoments packs the extra strikes greedily
 * so that each meets the modulation where a full render would have struck it. DryScript plays its
 * notes with no channel field, after setting all five effect slots to bypass.
 */
#include "tools/factory/measure/Scripts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarn::factory {

namespace {

// snprintf ignores arguments beyond the format's conversions, so "end" lines pass a dummy 0. A
// note-on with a channel needs four numbers, so Chord and HandsScript format those lines
// themselves.
std::string Line(const char* format, double time, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, time, a, b);
  return text;
}

// Every channel's notes start at `on` and stop together at `off`. ChordScript's defaults give on
// at 0.050, off at 1.750 and end at 2.300.
std::string Chord(double on, double off, double end, std::span<const int> channels) {
  std::string script;
  char text[64];
  for (int channel : channels) {
    for (int note : kChordNotes) {
      std::snprintf(text, sizeof text, "%.3f on %d %d %d\n", on, note, kChordVelocity, channel);
      script += text;
    }
  }
  for (int channel : channels) {
    for (int note : kChordNotes) script += Line("%.3f off %d %d\n", off, note, channel);
  }
  return script + Line("%.3f end\n", end, 0);
}

}  // namespace

std::string ChordScript(std::span<const int> channels) { return Chord(kChordOn, kChordOff, kChordEnd, channels); }

std::string SwellScript(std::span<const int> channels) { return Chord(kChordOn, kSwellOff, kSwellEnd, channels); }

std::string HandsScript(std::span<const int> channels, const PhraseRender& render) {
  std::string script;
  char text[64];
  // Strummed notes rise by `strum` from the onset: with 0.02 and four notes they start at +0,
  // +0.02, +0.04 and +0.06. All of them stop at onset + kPhraseHold, so later notes are held
  // slightly less.
  for (const PhraseStrike& strike : render.strikes) {
    const HandsPhrase& phrase = kHandsPhrases[strike.phrase];
    for (int channel : channels) {
      for (std::size_t n = 0; n < phrase.notes.size(); ++n) {
        std::snprintf(text, sizeof text, "%.3f on %d %d %d\n", strike.onset + static_cast<double>(n) * phrase.strum,
                      phrase.notes[n], phrase.velocity, channel);
        script += text;
      }
    }
    for (int channel : channels) {
      for (int note : phrase.notes) script += Line("%.3f off %d %d\n", strike.onset + kPhraseHold, note, channel);
    }
  }
  return script + Line("%.3f end\n", render.end, 0);
}

PhraseRender EveryPhrase(int strike, double delay, double ring) {
  PhraseRender render;
  // Every phrase is struck at the same moment index `strike`. The end falls where one more phrase
  // would start, so the last slot also gets its full hold and ring.
  for (int i = 0; i < kHandsPhraseCount; ++i) render.strikes.push_back({i, strike, PhraseOnset(i, delay, ring)});
  render.end = PhraseOnset(kHandsPhraseCount, delay, ring);
  return render;
}

PhraseRender LaterMoments(const std::vector<double>& delays, double span, double ring) {
  struct Wanted {
    int phrase;
    int strike;
    double onset;  // in a render of every phrase
  };
  std::vector<Wanted> wanted;
  for (int i = 0; i < kHandsPhraseCount; ++i) {
    // Only phrases that ask for more than kStrikeTimes strikes add entries here, and never more
    // than `delays` provides.
    const int strikes = std::min(kHandsPhrases[i].strikes, static_cast<int>(delays.size()));
    for (int k = kStrikeTimes; k < strikes; ++k) {
      wanted.push_back({i, k, PhraseOnset(i, delays[static_cast<std::size_t>(k)], ring)});
    }
  }
  // How long from `from` until the modulation stands where it stood at `onset`.
  const auto wait = [span](double from, double onset) {
    // fmod keeps the sign of onset - from, so a negative remainder is moved up by one span. With
    // span 4, from 10 and onset 3, fmod gives -3, the wait becomes 1, and the strike lands at 11,
    // which is 3 + 2 × 4.
    const double w = std::fmod(onset - from, span);
    return w < 0.0 ? w + span : w;
  };
  PhraseRender render;
  double free = kChordOn;
  // Greedy ordering: the pending strike that can start soonest goes next, and each placed strike
  // pushes `free` forward.
  while (!wanted.empty()) {
    const auto next = std::min_element(wanted.begin(), wanted.end(), [&](const Wanted& a, const Wanted& b) {
      return wait(free, a.onset) < wait(free, b.onset);
    });
    // On the millisecond, as the script writes it.
    const double onset = std::round((free + wait(free, next->onset)) * 1000.0) / 1000.0;
    render.strikes.push_back({next->phrase, next->strike, onset});
    // The next strike may not start before this one's hold and ring are over.
    free = onset + kPhraseHold + ring;
    wanted.erase(next);
  }
  render.end = free;
  return render;
}

double LaterPhraseRing(double quietAfter) {
  // Worked example: quietAfter 1.1 gives 1.35 / 0.25 = 5.4, which rounds up to 6 steps, so 1.5 s.
  // The -1e-9 keeps an exact multiple such as 0.75 (giving 4.0) from rounding up to the next step
  // through float error. The result is then clamped between the chord's own release gap and the
  // first strike's ring.
  const double ring = std::ceil((quietAfter + kRingMargin) / kRingStep - 1e-9) * kRingStep;
  return std::clamp(ring, kMinPhraseRing, kFirstPhraseRing);
}

std::string PartScript() { return Chord(kChordOn, kPartOff, kPartEnd, kFirstChannel); }

std::string DryScript() {
  std::string script = "# every effect slot bypassed\n";
  // At time 0, before any note, parameters 153 through 157 are each set to 1, one per slot.
  for (int slot = 0; slot < 5; ++slot) script += Line("%.3f param %d %d\n", 0.0, 153 + slot, 1);
  script += Line("%.3f on %d %d\n", kPitchOn, kPitchKey, kChordVelocity);
  script += Line("%.3f off %d\n", kPitchOff, kPitchKey);
  for (const KeyProbe& probe : kKeyProbes) {
    script += Line("%.3f on %d %d\n", probe.on, probe.key, probe.velocity);
    script += Line("%.3f off %d\n", probe.off, probe.key);
  }
  for (const DescribedNote& note : kDescribedNotes) {
    // A4 appears in kDescribedNotes with its own timing, but it was already written as the pitch
    // note, so it is skipped here to avoid playing it twice.
    if (note.key == kPitchKey) continue;  // played first
    script += Line("%.3f on %d %d\n", note.on, note.key, kChordVelocity);
    script += Line("%.3f off %d\n", note.off, note.key);
  }
  return script + Line("%.3f end\n", kDryEnd, 0);
}

}  // namespace tarn::factory
