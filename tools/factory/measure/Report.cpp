/*
 * Builds the measurement's Markdown report and its JSON figures from every preset's results.
 * MarkdownReport writes, in this order: counts and timings; the rules the checks apply, with their
 * limits filled in from the named constants; the failing presets; counts per category; the closest
 * voice pairs; the voices detuned on purpose; what the unit cannot keep; and tables for voices,
 * Performances, notes heard and two-hand phrases. Phrase columns follow kHandsPhrases, so each
 * preset's phrases are read by index in that order. FiguresJson holds much the same figures, keyed
 * by each preset's short name and split into voices and Performances.
 */
#include "tools/factory/measure/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/factory/measure/Checks.h"
#include "tools/factory/measure/Loudness.h"
#include "tools/factory/measure/Scripts.h"
#include "tools/factory/measure/StrikeTimes.h"
#include "tools/factory/measure/TruePeak.h"

namespace tarn::factory {

namespace {

// Formats to a given number of decimals, with an explicit sign when asked: Fixed(-2.04) gives
// "-2.0", and Fixed(3, 1, true) gives "+3.0".
std::string Fixed(double value, int decimals = 1, bool sign = false) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
  return text;
}

// The separator is left out while the text so far is empty: {"a", "b"} with ", " gives "a, b", and
// no parts give "".
std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// A preset's path inside its kind's folder: "Bass/Round Sub Bass".
std::string Short(const PresetResult& r) { return r.category + "/" + r.name; }

// A two-hand phrase's peaks over its strikes: "-4.1 to -2.0".
std::string PeakRange(const PhraseFigures& phrase) {
  // The lowest peak, then the highest, each in dBFS to one decimal.
  return Fixed(Dbfs(phrase.Lowest())) + " to " + Fixed(Dbfs(phrase.Highest()));
}

// A phrase's column heading and JSON name: its label, then its velocity.
std::string PhraseColumn(const HandsPhrase& phrase) {
  return std::string(phrase.label) + " " + std::to_string(phrase.velocity);
}

// The phrase that peaks highest at the velocity: its peaks and its name.
std::string LoudestPhrase(const PresetResult& r, int velocity) {
  // Only phrases at the given velocity are compared. Ties keep the earlier phrase, and no match
  // gives an empty cell. The index is also held under kHandsPhraseCount, because kHandsPhrases is
  // read with it.
  int loudest = -1;
  for (int i = 0; i < static_cast<int>(r.phrases.size()) && i < kHandsPhraseCount; ++i) {
    if (kHandsPhrases[i].velocity != velocity) continue;
    if (loudest < 0 || r.phrases[static_cast<std::size_t>(i)].Highest() >
                           r.phrases[static_cast<std::size_t>(loudest)].Highest()) {
      loudest = i;
    }
  }
  if (loudest < 0) return "";
  return PeakRange(r.phrases[static_cast<std::size_t>(loudest)]) + " (" + kHandsPhrases[loudest].label + ")";
}

// The two-hand phrases in words: "a bass note and a chord (36, 60, 64, 67),
// ...", each once: those played at velocity 100 (and at full velocity), or
// those played at full velocity alone.
std::string PhraseShapes(bool fullVelocityAlone) {
  // With false, every phrase at kChordVelocity is listed. With true, a phrase is listed only when
  // no phrase at kChordVelocity shares its note array and strum, which leaves the shapes played at
  // full velocity alone; a phrase at kChordVelocity matches itself and is skipped. Notes are
  // compared by the address of their array, so two phrases count as one shape only when they use
  // the same array.
  std::vector<std::string> shapes;
  for (const HandsPhrase& phrase : kHandsPhrases) {
    const bool atChordVelocity =
        std::any_of(std::begin(kHandsPhrases), std::end(kHandsPhrases), [&](const HandsPhrase& other) {
          return other.velocity == kChordVelocity && other.notes.data() == phrase.notes.data() &&
                 other.strum == phrase.strum;
        });
    if (fullVelocityAlone ? atChordVelocity : phrase.velocity != kChordVelocity) continue;
    std::vector<std::string> keys;
    for (int key : phrase.notes) keys.push_back(std::to_string(key));
    shapes.push_back(std::string(phrase.name) + " (keys " + Join(keys, ", ") + ")");
  }
  return Join(shapes, "; ");
}

// The phrases struck at more moments than kStrikeTimes, and at how many.
std::string MostStruck() {
  std::vector<std::string> names;
  // `strikes` starts at kStrikeTimes, so the count printed is the largest strike count among the
  // listed phrases, or kStrikeTimes when none is listed.
  int strikes = kStrikeTimes;
  for (const HandsPhrase& phrase : kHandsPhrases) {
    if (phrase.strikes <= kStrikeTimes) continue;
    names.push_back(PhraseColumn(phrase));
    strikes = std::max(strikes, phrase.strikes);
  }
  return Join(names, ", ") + " at " + std::to_string(strikes);
}

// Joins keys as numbers: {36, 60} with " + " gives "36 + 60".
std::string Keys(const std::vector<int>& keys, const char* separator = " ") {
  std::vector<std::string> words;
  for (int key : keys) words.push_back(std::to_string(key));
  return Join(words, separator);
}

// What the voices of each Performance play in full hands.
std::string NotesHeardSection(const Measurement& m) {
  // The header has a column for the parts' voices, one per counted hand, and a final Lost column;
  // the rule line gets its extra cell for Lost below.
  std::string out =
      "\n## Notes heard\n\nEach hand struck at once, upwards, at velocity " + std::to_string(kChordVelocity) +
      " (on every part's channel when the Performance is multi-timbral), on the Performance engine; the notes its "
      "voices play just after the strike, echoes left out. A part whose own voices are all busy drops the earliest "
      "notes by design (the parts of a layer share the eight voices); a note that a voice given to no part would "
      "play is lost.\n\n| Performance | Voices by part |";
  std::string rule = "|---|---|";
  for (const CountedHand& hand : kCountedHands) {
    out += std::string(" ") + hand.label + " (" + Keys({hand.notes.begin(), hand.notes.end()}) + ") |";
    rule += "---|";
  }
  out += " Lost |\n" + rule + "---|\n";
  for (const PresetResult& r : m.presets) {
    if (r.voice) continue;
    // The lost notes of all hands are gathered into the row's last cell, which reads "none" when
    // there are none.
    std::vector<int> lost;
    out += "| " + Short(r) + " | " + Keys(r.partVoices, " + ") + " |";
    for (const HandNotes& hand : r.hands) {
      out += ' ' + Keys(hand.heard) + " |";
      lost.insert(lost.end(), hand.lost.begin(), hand.lost.end());
    }
    out += ' ' + (lost.empty() ? std::string("none") : Keys(lost)) + " |\n";
  }
  return out;
}

}  // namespace

// Counts the presets with at least one failure, not the failures themselves.
int FailureCount(const Measurement& measurement) {
  int failing = 0;
  for (const PresetResult& r : measurement.presets) failing += r.failures.empty() ? 0 : 1;
  return failing;
}

// `parallel` is quoted only in the opening line; every other figure comes from m.
std::string MarkdownReport(const Measurement& m, int parallel) {
  int voices = 0;
  // For each category, `first` counts voices and `second` Performances; std::map keeps the
  // categories in name order for the table.
  std::map<std::string, std::pair<int, int>> categories;
  for (const PresetResult& r : m.presets) {
    voices += r.voice ? 1 : 0;
    (r.voice ? categories[r.category].first : categories[r.category].second)++;
  }
  // Every preset that is not a voice counts as a Performance.
  const int performances = static_cast<int>(m.presets.size()) - voices;
  std::string out = "# Factory presets: measurement\n\n";
  out += std::to_string(m.presets.size()) + " presets (" + std::to_string(voices) + " voices, " +
         std::to_string(performances) + " Performances), " + std::to_string(m.renders) +
         " renders by the render tool, " + Fixed(m.seconds) + " s with " + std::to_string(parallel) +
         " renders at a time (processor time: " + Fixed(m.renderCpuSeconds) + " s rendering, " +
         Fixed(m.ownCpuSeconds) + " s analysing).\n\n";

  // Limits come from the named constants, but the other figures in this prose (1.7 s, 400 ms, 50
  // ms steps and the like) are literal text, not read from the code that sets them.
  out += "## Rules\n\n";
  out +=
      "- Every voice plays C-E-G (keys 60, 64, 67) at velocity 100 for 1.7 s with its effects, through the default "
      "output stage and master volume, and so does every Performance (on every part's channel when it is "
      "multi-timbral). A Performance also plays its "
      "fullest chord (C-E-G in every part's key range, on its channel) and is played with two hands (on every "
      "part's channel when it is multi-timbral), at velocity 100 and at " +
      std::to_string(kFullVelocity) + ", each held 1.7 s: " + PhraseShapes(false) + "; at " +
      std::to_string(kFullVelocity) + " also " + PhraseShapes(true) + ". The two-hand phrases are struck at " +
      std::to_string(kStrikeTimes) + " moments (" + MostStruck() +
      "), evenly over the period of the Performance's slowest modulation (an LFO of a part that reaches "
      "its pitch or level or moves the pan effect, the LFO of a chorus, phaser, flanger or reverb in its chain; at "
      "least " +
      Fixed(kMinStrikeSpan) + " s, at most " + Fixed(kMaxStrikeSpan) +
      " s), as its LFOs and effects run from the moment it is loaded. One render a moment plays every phrase in "
      "turn, and one more plays the phrases struck at more moments at the rest of theirs (each where the "
      "modulation stands as it would in a render of every phrase at that moment, whole periods later), each held "
      "1.7 s and then left to ring: at the first moment " +
      Fixed(kFirstPhraseRing) + " s, at the others as long as its phrases took then to fall to " +
      Fixed(kQuietDbfs, 0) + " dBFS for good and " + Fixed(kRingMargin, 2) + " s more (at least " +
      Fixed(kMinPhraseRing, 2) + " s, in steps of " + Fixed(kRingStep, 2) + " s); each phrase's slot ends (its last " +
      Fixed(kPhraseRingWindow * 1000, 0) + " ms) at or under " + Fixed(kPhraseRingDbfs, 0) +
      " dBFS. Each peak, over the phrase's whole slot, the release and what rings after it included, is at most " +
      Fixed(kMaxChordPeakDbfs) + " dBFS; at velocity " + std::to_string(kFullVelocity) + ", below " +
      Fixed(kMaxFullVelocityPeakDbfs) + " dBFS.\n";
  // kOversampling - 1 is the number of points read between each two samples.
  out += "- Every peak is read " + std::to_string(kOversampling) +
         " times oversampled: the largest of the samples and of the " + std::to_string(kOversampling - 1) +
         " points between each two of them, so that a crest lying between two samples, which clips once the sound is "
         "played, counts.\n";
  out +=
      "- Loudness (K-weighted, LUFS) of a held chord is its loudest 400 ms; of a struck one (10 dB down 1.2 s "
      "after the onset) its first 300 ms. A held chord still swelling when let go (its last 400 ms within 0.5 dB of "
      "its loudest and 1 dB over the 400 ms half a second before) is held again to 6 s and measured there. Every "
      "voice and every Performance lies within " +
      Fixed(kLoudnessWindowDb) + " dB of the voices' median, " + Fixed(m.medianLoudness) +
      " LUFS; a Performance also over its loudest 400 ms, struck or held (its chord effect strums, its echoes come "
      "after the strike).\n";
  // The A4 tolerance comes from kTuningCents, while the C2 and C6 tolerances are written here as
  // literal text.
  out += "- Pitched voices (all but Percussion and Sound Effects) sound A4 within " + Fixed(kTuningCents) +
         " cents with the effects bypassed (read from 30 to 530 ms after the onset; a voice that glides, in the "
         "last 500 ms of the 1.65 s note; a voice whose carrier is detuned on purpose: within " +
         Fixed(kDetunedLimitCents, 0) +
         "), C2 (held 0.8 s) within 10 and C6 within 5 (from 100 ms after their onsets to 20 ms before their "
         "ends; not for a voice that glides).\n";
  out +=
      "- C6 and C2 at velocity 127 and F#4 at velocity 40, each after the release of the note before, sound (above "
      "-60 dBFS; a pitched voice also raises the power at its key's frequency or an octave off 4 times over what "
      "rang before) and stay below 0 dBFS; the held chord carries no DC.\n";
  out += "- As part 1 of Init SINGLE the voice's chord sounds and stays below 0 dBFS.\n";
  out += "- No two Performances hold the same parts, voices, settings and effects under other names.\n";
  out +=
      "- A Performance gives the TX81Z's eight voices to its parts: struck as full hands (four notes in each hand, "
      "seven notes in the right hand), no note goes unheard that a voice it gives to no part would play (see Notes "
      "heard).\n";
  // The hold time is printed in milliseconds from kEchoNoteOff - kEchoNoteOn, and the echo window
  // from kEchoWindow.
  out += "- A Performance with the delay effect plays key " + std::to_string(kEchoKey) + " at velocity " +
         std::to_string(kEchoVelocity) + ", let go after " + Fixed((kEchoNoteOff - kEchoNoteOn) * 1000, 0) +
         " ms: each echo its delay settings give the note is heard (its first " + Fixed(kEchoWindow * 1000, 0) +
         " ms, or half the time to the next echo, peak " + Fixed(kEchoRiseDb, 0) +
         " dB or more over as long before it and at most " + Fixed(kEchoRangeDb, 0) +
         " dB under the note), and at least " + std::to_string(kMinEchoesHeard) + " of them are.\n";
  out += "- A Performance with the pan effect moves the left/right balance of its fullest chord (power of the "
         "left side against the right, in 50 ms steps from 100 ms after the onset) by at least " +
         Fixed(kMinPanSwingDb) + " dB.\n";
  out +=
      "- Packed into a TX81Z bank (32 voices, as the bank export packs them) and read back, every value the unit "
      "holds comes back unchanged.\n";
  out +=
      "- Distinct: each voice (effects bypassed) plays C2, A4 and C6 at velocity 100, each held 1.65 s; each note "
      "is described by its third-octave spectrum at the onset, at 300 ms and at 1.5 s (26 bands from 50 Hz to 16 "
      "kHz, each relative to the loudest of the three frames, floored at -60 dB), its attack and decay times, the "
      "movement of its level and of its pitch, its inharmonicity and its octave. The distance of two notes is the "
      "root mean square of their band differences in dB, with 4 dB for each doubling of the attack or decay time, 2 "
      "dB for each dB by which the held level moves (tremolo), 0.5 dB for each cent by which its pitch moves "
      "(vibrato), 20 dB for the whole range of inharmonicity and 12 dB an octave added as further terms; the "
      "distance of two voices is the root mean square of their three notes' distances. No two voices are closer "
      "than " +
      Fixed(kDistinctDistance) +
      ". For scale: a tine piano whose bell modulator is 9 dB louder lies 2.4 from the original, one whose body "
      "modulator is 6 dB softer 2.1, a piano whose hammer is 3 dB brighter 3.2; the bell 4.5 dB louder alone lies "
      "1.2 away, a change a player hardly hears. The effects are left out: a voice that differs from another only "
      "by its effects is a copy.\n\n";

  // Each failing preset is listed once, with all its failures joined by "; ".
  const int failing = FailureCount(m);
  out += "## Result\n\n";
  if (failing == 0) {
    out += "Every preset passes.\n\n";
  } else {
    out += std::to_string(failing) + " presets fail:\n\n";
    for (const PresetResult& r : m.presets) {
      if (!r.failures.empty()) out += "- " + r.path + ": " + Join(r.failures, "; ") + "\n";
    }
    out += "\n";
  }

  // The All row totals the same counts as the rows above.
  out += "## Categories\n\n| Category | Voices | Performances |\n|---|---:|---:|\n";
  for (const auto& [name, counts] : categories) {
    out += "| " + name + " | " + std::to_string(counts.first) + " | " + std::to_string(counts.second) + " |\n";
  }
  out += "| **All** | " + std::to_string(voices) + " | " + std::to_string(performances) + " |\n\n";

  out += "## The closest pairs\n\n| Distance | Voice | Voice |\n|---:|---|---|\n";
  // pair.a and pair.b are indices into m.presets.
  for (const NeighbourPair& pair : m.closestPairs) {
    out += "| " + Fixed(pair.distance, 2) + " | " + Short(m.presets[static_cast<std::size_t>(pair.a)]) + " | " +
           Short(m.presets[static_cast<std::size_t>(pair.b)]) + " |\n";
  }

  out += "\n## Detuned on purpose\n\n";
  std::string detuned;
  for (const PresetResult& r : m.presets) {
    // Only voices marked as detuned on purpose are listed, each with its A4 offset signed to one
    // decimal.
    if (r.voice && r.carriersDetuned) {
      detuned += "- " + Short(r) + ": A4 at " + Fixed(r.dry.pitch.cents, 1, true) + " cents\n";
    }
  }
  out += detuned.empty() ? "None: every carrier is at its key.\n" : detuned;

  out += "\n## What a TX81Z will not reproduce\n\n";
  // Each entry is counted by its leading words: anything that starts with neither "effects" nor
  // "Patch Volume" is counted as a switched-off operator.
  std::map<std::string, int> kinds;
  for (const PresetResult& r : m.presets) {
    for (const std::string& lost : r.exported.notReproduced) {
      kinds[lost.starts_with("effects")        ? "effects"
            : lost.starts_with("Patch Volume") ? "Patch Volume"
                                               : "an operator switched off"]++;
    }
  }
  // With no entries the map stays empty, and this line is all the section holds besides the
  // closing note.
  if (kinds.empty()) out += "Nothing: every voice is the unit's own.\n";
  for (const auto& [kind, count] : kinds) {
    out += "- " + kind + ": " + std::to_string(count) + " voices\n";
  }
  out +=
      "\nThe unit has no effect chain and no Patch Volume; a voice's effects and its Patch Volume stay behind. The "
      "voice table below names them voice by voice.\n";

  out +=
      "\n## Voices\n\n| Voice | Peak dBFS | LUFS | From median | Struck | Swells | A4 cents | Part peak dBFS | Patch "
      "Volume dB | Nearest | Distance | Unit name | Not on the unit |\n"
      "|---|---:|---:|---:|:-:|:-:|---:|---:|---:|---|---:|---|---|\n";
  // Performances are skipped. A voice with no nearest neighbour (index -1) gets an empty cell, and
  // A4 cents are shown only for pitched voices.
  for (const PresetResult& r : m.presets) {
    if (!r.voice) continue;
    const std::string nearest = r.nearest >= 0 ? Short(m.presets[static_cast<std::size_t>(r.nearest)]) : "";
    out += "| " + Short(r) + " | " + Fixed(Dbfs(r.chord.peak)) + " | " + Fixed(r.chord.loudnessLufs) + " | " +
           Fixed(r.chord.loudnessLufs - m.medianLoudness, 1, true) + " | " + (r.chord.percussive ? "x" : "") + " | " +
           (r.swells ? "x" : "") + " | " +
           (r.pitched ? Fixed(r.dry.pitch.cents, 1, true) : "") + " | " + Fixed(Dbfs(r.part.peak)) + " | " +
           Fixed(r.patchVolumeDb, 1, true) + " | " + nearest + " | " + Fixed(r.nearestDistance, 2) + " | " +
           r.exported.unitName + " | " + Join(r.exported.notReproduced, ", ") + " |\n";
  }
  out +=
      "\n## Performances\n\n| Performance | Chord dBFS | Fullest chord dBFS | Two hands at 100 dBFS | Two hands at " +
      std::to_string(kFullVelocity) +
      " dBFS | Struck over s | Rings s | LUFS | From median | Loudest 400 ms from median | Echoes heard | Balance dB "
      "| Patch Volume dB |\n"
      "|---|---:|---:|---|---|---:|---:|---:|---:|---:|---:|---|---:|\n";
  for (const PresetResult& r : m.presets) {
    if (r.voice) continue;
    // Echo counts are shown only when the delay effect is on. Balance is the fullest chord's
    // lowest to highest, and the loudest 400 ms is given to two decimals, unlike the LUFS column.
    out += "| " + Short(r) + (r.pans ? " (pans)" : "") + " | " + Fixed(Dbfs(r.chord.peak)) + " | " +
           Fixed(Dbfs(r.fullest.peak)) + " | " + LoudestPhrase(r, kChordVelocity) + " | " +
           LoudestPhrase(r, kFullVelocity) + " | " + Fixed(r.strikeSpan, 2) + " | " + Fixed(r.laterRing, 2) + " | " +
           Fixed(r.chord.loudnessLufs) +
           " | " + Fixed(r.chord.loudnessLufs - m.medianLoudness, 1, true) + " | " +
           Fixed(r.chord.loudestLufs - m.medianLoudness, 2, true) + " | " +
           (r.delays ? std::to_string(r.echoes.heard) + " of " + std::to_string(r.echoes.given) : "") + " | " +
           Fixed(r.fullest.balanceLowDb, 1, true) + " to " + Fixed(r.fullest.balanceHighDb, 1, true) + " | " +
           Fixed(r.patchVolumeDb, 1, true) + " |\n";
  }
  // Explains the two "Two hands" columns that LoudestPhrase fills.
  out += "\nTwo hands: the lowest to the highest peak over the start times of the phrase that peaks highest.\n";
  out += NotesHeardSection(m);

  // One column for each entry of kHandsPhrases; each row prints the preset's phrases in their
  // stored order, so the cells line up only when `phrases` follows that order.
  out += "\n## Two-hand phrases\n\nThe highest peak over the start times, dBFS.\n\n| Performance |";
  std::string rule = "|---|";
  for (const HandsPhrase& phrase : kHandsPhrases) {
    out += ' ' + PhraseColumn(phrase) + " |";
    rule += "---:|";
  }
  out += '\n' + rule + '\n';
  for (const PresetResult& r : m.presets) {
    if (r.voice) continue;
    out += "| " + Short(r) + " |";
    // A row has as many cells as the preset has phrases, each holding that phrase's highest peak
    // in dBFS.
    for (const PhraseFigures& phrase : r.phrases) out += ' ' + Fixed(Dbfs(phrase.Highest())) + " |";
    out += "\n";
  }
  return out;
}

nlohmann::json FiguresJson(const Measurement& m) {
  // Entries are keyed by each preset's category/name, under "voices" or "performances".
  nlohmann::json figures = {{"medianLufs", m.medianLoudness},
                            {"voices", nlohmann::json::object()},
                            {"performances", nlohmann::json::object()}};
  for (const PresetResult& r : m.presets) {
    // Fields common to every preset: chord peak and loudness, the percussive flag, Patch Volume
    // and failures.
    nlohmann::json entry = {{"peakDbfs", Dbfs(r.chord.peak)},
                            {"lufs", r.chord.loudnessLufs},
                            {"percussive", r.chord.percussive},
                            {"patchVolumeDb", r.patchVolumeDb},
                            {"failures", r.failures}};
    // Voices add their part peak, A4 pitch and A4 features; Performances add their fullest chord,
    // phrases, notes heard, timing and balance.
    if (r.voice) {
      entry["partPeakDbfs"] = Dbfs(r.part.peak);
      entry["a4Cents"] = r.dry.pitch.cents;
      // An empty string when no nearest voice was set.
      entry["nearest"] = r.nearest >= 0 ? Short(m.presets[static_cast<std::size_t>(r.nearest)]) : "";
      entry["nearestDistance"] = r.nearestDistance;
      entry["swells"] = r.swells;
      const ToneFeatures& a4 = r.dry.AtA4();
      entry["attackSeconds"] = a4.attackSeconds;
      entry["decaySeconds"] = a4.decaySeconds;
      entry["inharmonicity"] = a4.inharmonicity;
      entry["movementDb"] = a4.movementDb;
      entry["vibratoCents"] = a4.vibratoCents;
      // A4's spectral envelope at the onset and at 300 ms, for the designer's eye.
      const auto& envelope = a4.envelopeDb;
      // envelopeDb holds the frames one after another, kBandCount values each: the first slice is
      // the onset, the second 300 ms.
      entry["bandsOnsetDb"] = std::vector<double>(envelope.begin(), envelope.begin() + kBandCount);
      entry["bands300msDb"] = std::vector<double>(envelope.begin() + kBandCount, envelope.begin() + 2 * kBandCount);
    } else {
      entry["fullestPeakDbfs"] = Dbfs(r.fullest.peak);
      entry["fullestLufs"] = r.fullest.loudnessLufs;
      entry["loudestLufs"] = r.chord.loudestLufs;
      if (r.delays) {
        // Echo figures are added only when the delay effect is on.
        entry["echoes"] = {{"given", r.echoes.given}, {"heard", r.echoes.heard}, {"risesDb", r.echoes.rises}};
      }
      nlohmann::json phrases = nlohmann::json::array();
      // Bounded by both sizes, because kHandsPhrases supplies each phrase's name, velocity and
      // limit.
      for (std::size_t i = 0; i < r.phrases.size() && i < std::size(kHandsPhrases); ++i) {
        const PhraseFigures& phrase = r.phrases[i];
        phrases.push_back({{"phrase", PhraseColumn(kHandsPhrases[i])},
                           {"velocity", kHandsPhrases[i].velocity},
                           {"peakDbfs", Dbfs(phrase.Highest())},
                           {"lowestPeakDbfs", Dbfs(phrase.Lowest())},
                           {"limitDbfs", PhraseLimitDbfs(kHandsPhrases[i].velocity)},
                           {"tailDbfs", Dbfs(phrase.LoudestTail())}});
      }
      entry["phrases"] = std::move(phrases);
      nlohmann::json hands = nlohmann::json::object();
      // Hands are keyed by the counted hand's label, bounded by both sizes.
      for (std::size_t i = 0; i < r.hands.size() && i < std::size(kCountedHands); ++i) {
        hands[kCountedHands[i].label] = {{"heard", r.hands[i].heard}, {"lost", r.hands[i].lost}};
      }
      entry["notesHeard"] = std::move(hands);
      entry["partVoices"] = r.partVoices;
      entry["strikeSpanSeconds"] = r.strikeSpan;
      entry["laterRingSeconds"] = r.laterRing;
      entry["balanceLowDb"] = r.fullest.balanceLowDb;
      entry["balanceHighDb"] = r.fullest.balanceHighDb;
    }
    // The entry goes under "voices" or "performances" according to the preset's kind.
    figures[r.voice ? "voices" : "performances"][Short(r)] = std::move(entry);
  }
  return figures;
}

}  // namespace tarn::factory
