#include "tools/factory/measure/Scripts.h"

#include <cstdio>

namespace tarn::factory {

namespace {

std::string Line(const char* format, double time, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, time, a, b);
  return text;
}

std::string Chord(double on, double off, double end) {
  std::string script;
  for (int note : kChordNotes) script += Line("%.3f on %d %d\n", on, note, kChordVelocity);
  for (int note : kChordNotes) script += Line("%.3f off %d\n", off, note);
  return script + Line("%.3f end\n", end, 0);
}

}  // namespace

std::string ChordScript() { return Chord(kChordOn, kChordOff, kChordEnd); }

std::string SwellScript() { return Chord(kChordOn, kSwellOff, kSwellEnd); }

std::string PhraseScript(std::span<const int> notes, std::span<const int> channels, double delay) {
  std::string script;
  char text[64];
  for (int channel : channels) {
    for (int note : notes) {
      std::snprintf(text, sizeof text, "%.3f on %d %d %d\n", kChordOn + delay, note, kChordVelocity, channel);
      script += text;
    }
  }
  for (int channel : channels) {
    for (int note : notes) script += Line("%.3f off %d %d\n", kChordOff + delay, note, channel);
  }
  return script + Line("%.3f end\n", kChordEnd + delay, 0);
}

std::string PartScript() { return Chord(kChordOn, kPartOff, kPartEnd); }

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
