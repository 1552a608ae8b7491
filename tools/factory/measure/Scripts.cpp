#include "tools/factory/measure/Scripts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarn::factory {

namespace {

std::string Line(const char* format, double time, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, time, a, b);
  return text;
}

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

std::string HandsScript(std::span<const int> channels, double delay, double ring) {
  std::string script;
  char text[64];
  for (int i = 0; i < kHandsPhraseCount; ++i) {
    const HandsPhrase& phrase = kHandsPhrases[i];
    const double onset = PhraseOnset(i, delay, ring);
    for (int channel : channels) {
      for (std::size_t n = 0; n < phrase.notes.size(); ++n) {
        std::snprintf(text, sizeof text, "%.3f on %d %d %d\n", onset + static_cast<double>(n) * phrase.strum,
                      phrase.notes[n], phrase.velocity, channel);
        script += text;
      }
    }
    for (int channel : channels) {
      for (int note : phrase.notes) script += Line("%.3f off %d %d\n", onset + kPhraseHold, note, channel);
    }
  }
  return script + Line("%.3f end\n", PhraseOnset(kHandsPhraseCount, delay, ring), 0);
}

double LaterPhraseRing(double quietAfter) {
  const double ring = std::ceil((quietAfter + kRingMargin) / kRingStep - 1e-9) * kRingStep;
  return std::clamp(ring, kMinPhraseRing, kFirstPhraseRing);
}

std::string PartScript() { return Chord(kChordOn, kPartOff, kPartEnd, kFirstChannel); }

std::string DryScript() {
  std::string script = "# every effect slot bypassed\n";
  for (int slot = 0; slot < 5; ++slot) script += Line("%.3f param %d %d\n", 0.0, 153 + slot, 1);
  script += Line("%.3f on %d %d\n", kPitchOn, kPitchKey, kChordVelocity);
  script += Line("%.3f off %d\n", kPitchOff, kPitchKey);
  for (const KeyProbe& probe : kKeyProbes) {
    script += Line("%.3f on %d %d\n", probe.on, probe.key, probe.velocity);
    script += Line("%.3f off %d\n", probe.off, probe.key);
  }
  for (const DescribedNote& note : kDescribedNotes) {
    if (note.key == kPitchKey) continue;  // played first
    script += Line("%.3f on %d %d\n", note.on, note.key, kChordVelocity);
    script += Line("%.3f off %d\n", note.off, note.key);
  }
  return script + Line("%.3f end\n", kDryEnd, 0);
}

}  // namespace tarn::factory
