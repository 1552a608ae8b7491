// The factory measurement's own instruments, on signals whose answers are
// known: the spectrum against a plain DFT, the pitch of tones with and
// without their fundamental, the peak between samples, the loudness of a
// sine as the loudness meters read it, struck, held and swelling chords, the
// stereo balance, the feature distance over notes across the range, the
// scripts, the notes a Performance's voices play in full hands, the echoes
// a delay gives and those heard, the rules, and the TX81Z bank round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/engine/VoiceFields.h"
#include "core/plugin/MidiScript.h"
#include "patch/Performance.h"
#include "patch/VoiceParams.h"
#include "tests/base/TempDir.h"
#include "tools/factory/measure/AudioFile.h"
#include "tools/factory/measure/BankExport.h"
#include "tools/factory/measure/Checks.h"
#include "tools/factory/measure/EchoesHeard.h"
#include "tools/factory/measure/Features.h"
#include "tools/factory/measure/Loudness.h"
#include "tools/factory/measure/NotesHeard.h"
#include "tools/factory/measure/Pitch.h"
#include "tools/factory/measure/RenderAnalysis.h"
#include "tools/factory/measure/Scripts.h"
#include "tools/factory/measure/Spectrum.h"
#include "tools/factory/measure/StrikeTimes.h"
#include "tools/factory/measure/TruePeak.h"

namespace tarn::factory {
namespace {

constexpr double kRate = 48000.0;

// Sum of sines {frequency, amplitude} for seconds, each amplitude scaled by
// envelope(t).
template <class Envelope>
std::vector<double> Tone(const std::vector<std::pair<double, double>>& partials, double seconds, Envelope envelope) {
  std::vector<double> x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    for (const auto& [hz, amplitude] : partials)
      x[i] += amplitude * envelope(t) * std::sin(2 * std::numbers::pi * hz * t);
  }
  return x;
}
std::vector<double> Tone(const std::vector<std::pair<double, double>>& partials, double seconds) {
  return Tone(partials, seconds, [](double) { return 1.0; });
}

StereoBuffer Stereo(const std::vector<double>& left, const std::vector<double>& right) { return {left, right}; }

// A script's note events: frame, status kind (9 on, 8 off), channel 1..16,
// key, velocity (0 for an off).
std::vector<std::tuple<int64_t, int, int, int, int>> NoteEvents(const std::string& text) {
  MidiScript script;
  std::string error;
  EXPECT_TRUE(ParseMidiScript(text, 48000.0, script, error)) << error;
  std::vector<std::tuple<int64_t, int, int, int, int>> events;
  for (const HostEvent& e : script.events) {
    if (e.kind != HostEvent::Kind::kMidi || (e.midi.Kind() != 9 && e.midi.Kind() != 8)) continue;
    events.emplace_back(e.frame, e.midi.Kind(), e.midi.Channel() + 1, e.midi.data1,
                        e.midi.Kind() == 9 ? e.midi.data2 : 0);
  }
  return events;
}

TEST(FactoryMeasure, PowerSpectrumIsTheHannWindowedDft) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(300);
  for (double& v : x) v = uniform(random);
  // 200 samples from the 50th, padded to 256.
  const std::vector<double> power = PowerSpectrum(x, 50, 200, 256);
  ASSERT_EQ(power.size(), 129u);
  for (std::size_t k = 0; k < power.size(); ++k) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < 200; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / 200.0);
      const double angle = 2 * std::numbers::pi * static_cast<double>(k * i) / 256.0;
      re += x[50 + i] * hann * std::cos(angle);
      im -= x[50 + i] * hann * std::sin(angle);
    }
    EXPECT_NEAR(power[k], re * re + im * im, 1e-9 * (1.0 + re * re + im * im)) << "bin " << k;
  }
}

TEST(FactoryMeasure, PitchIsReadAgainstTheKeyOrAnOctaveOfIt) {
  const double a4 = 440.0;
  const auto cents = [](double c) { return std::exp2(c / 1200.0); };
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> partials;
    bool found;
    double expectCents;
    double multiple;
  };
  const Case cases[] = {
      {"a sine 3 cents sharp", {{a4 * cents(3.0), 0.5}}, true, 3.0, 1.0},
      {"a sine 2.5 cents flat", {{a4 * cents(-2.5), 0.5}}, true, -2.5, 1.0},
      {"no fundamental: the second and third harmonics",
       {{2 * a4 * cents(-2.0), 0.5}, {3 * a4 * cents(-2.0), 0.3}},
       true,
       -2.0,
       2.0},
      {"an octave down", {{a4 / 2, 0.5}, {a4, 0.1}}, true, 0.0, 0.5},
      {"a loud sideband near the sixth harmonic does not pull the pitch",
       {{a4, 0.6}, {a4 * 5.92, 1.0}},
       true,
       0.0,
       1.0},
      {"far from every multiple", {{a4 * 1.41, 0.5}}, false, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> x = Tone(c.partials, 0.6);
    const PitchEstimate pitch = EstimatePitch(x, 0, x.size(), a4, kRate);
    EXPECT_EQ(pitch.found, c.found);
    if (!c.found) continue;
    EXPECT_NEAR(pitch.cents, c.expectCents, 0.2);
    EXPECT_EQ(pitch.multiple, c.multiple);
  }
}

// A crest between two samples is read where it lies: a sine whose crests
// and troughs all fall half-way between samples shows cos(pi f / rate) of
// its peak at the samples (12 kHz: 3.01 dB less, 8 kHz: 1.25 dB less).
TEST(FactoryMeasure, TruePeakReadsTheCrestBetweenSamples) {
  struct Case {
    double hz;       // an even number of samples a cycle
    double crestAt;  // where the crests lie, in samples
    double sampleDb;
    double tolerance;
  };
  const Case cases[] = {{12000.0, 0.5, -3.01, 0.01}, {8000.0, 0.5, -1.25, 0.01}, {6000.0, 0.5, -0.69, 0.01},
                        {1000.0, 0.5, -0.02, 0.01},  {1000.0, 0.0, 0.0, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, crest at sample " << c.crestAt);
    std::vector<double> x(4800);
    double samplePeak = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = 0.5 * std::cos(2 * std::numbers::pi * c.hz * (static_cast<double>(i) - c.crestAt) / kRate);
      if (i >= 1000 && i < 3800) samplePeak = std::max(samplePeak, std::fabs(x[i]));
    }
    EXPECT_NEAR(Dbfs(samplePeak) - Dbfs(0.5), c.sampleDb, 0.01);
    EXPECT_NEAR(Dbfs(TruePeak(Stereo(x, std::vector<double>(x.size())), 1000, 3800)), Dbfs(0.5), c.tolerance);
    // Either channel.
    EXPECT_NEAR(Dbfs(TruePeak(Stereo(std::vector<double>(x.size()), x), 1000, 3800)), Dbfs(0.5), c.tolerance);
  }
  // Only the frames asked for: a burst well outside them is not read.
  std::vector<double> burst(4800);
  for (std::size_t i = 4000; i < 4100; ++i) burst[i] = 0.9;
  burst[2000] = 0.25;
  EXPECT_DOUBLE_EQ(TruePeak(Stereo(burst, burst), 1000, 3800), 0.25);
  EXPECT_EQ(TruePeak(Stereo(std::vector<double>(100), std::vector<double>(100)), 0, 100), 0.0);
}

// The loudness meters' own reference: a 997 Hz sine at full scale in one
// channel reads -3.01 LUFS.
TEST(FactoryMeasure, LoudnessOfASineIsTheMetersReading) {
  const std::vector<double> sine = Tone({{997.0, 1.0}}, 2.0);
  const std::vector<double> silence(sine.size(), 0.0);
  const std::vector<double> power = KWeightedPower(Stereo(sine, silence));
  EXPECT_NEAR(Lufs(MeanPower(power, 4800, power.size())), -3.01, 0.05);
  EXPECT_NEAR(MaxMomentaryLufs(power, 4800, power.size()), -3.01, 0.05);
  const std::vector<double> both = KWeightedPower(Stereo(sine, sine));
  EXPECT_NEAR(Lufs(MeanPower(both, 4800, both.size())), 0.0, 0.05);
  EXPECT_EQ(Lufs(0.0), -120.0);
}

// A held chord is judged by its loudest 400 ms, a struck one, fading 10 dB
// or more by 1.2 s, by its first 300 ms.
TEST(FactoryMeasure, ChordIsHeldOrStruck) {
  const auto held = [](double t) { return t < 0.05 ? 0.0 : 1.0; };
  const auto struck = [](double t) { return t < 0.05 ? 0.0 : std::exp(-(t - 0.05) * 3.0); };
  const std::vector<std::pair<double, double>> chord = {{261.6, 0.2}, {329.6, 0.2}, {392.0, 0.2}};
  const std::vector<double> a = Tone(chord, 2.3, held);
  const std::vector<double> b = Tone(chord, 2.3, struck);
  const ChordFigures h = AnalyseChord(Stereo(a, a), 0.05, 1.75);
  const ChordFigures s = AnalyseChord(Stereo(b, b), 0.05, 1.75);
  EXPECT_FALSE(h.percussive);
  EXPECT_TRUE(s.percussive);
  EXPECT_NEAR(h.peak, 0.6, 0.01);
  EXPECT_LT(std::fabs(h.dc), 1e-3);
  // The struck chord's first 300 ms average 1.3 dB under its start; the
  // held one is the same chord throughout.
  EXPECT_NEAR(h.loudnessLufs - s.loudnessLufs, 10 * std::log10(1.0 / ((1 - std::exp(-1.8)) / 1.8)), 0.2);
}

// A held chord still growing when it is let go is a swell, to be measured
// over a longer hold; one that has reached its top, or is struck, is not.
TEST(FactoryMeasure, ChordSwellsWhileStillGrowingAtTheRelease) {
  const std::vector<std::pair<double, double>> chord = {{261.6, 0.2}, {329.6, 0.2}, {392.0, 0.2}};
  struct Case {
    const char* what;
    double (*envelope)(double);
    bool swelling;
  };
  const Case cases[] = {
      {"held", [](double t) { return t < 0.05 ? 0.0 : 1.0; }, false},
      {"struck", [](double t) { return t < 0.05 ? 0.0 : std::exp(-(t - 0.05) * 3.0); }, false},
      {"rising over 3 s", [](double t) { return std::clamp((t - 0.05) / 3.0, 0.0, 1.0); }, true},
      {"at its top after 1 s", [](double t) { return std::clamp((t - 0.05) / 1.0, 0.0, 1.0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> x = Tone(chord, 2.3, c.envelope);
    EXPECT_EQ(AnalyseChord(Stereo(x, x), 0.05, 1.75).swelling, c.swelling);
  }
}

// The balance is the left side's power against the right one's: a chord
// swept 12 dB to either side reads -12 and +12 (less the smoothing of 50 ms
// steps), a centred one 0; silent steps count for nothing.
TEST(FactoryMeasure, BalanceFollowsThePowerOfTheSides) {
  const auto swept = [](double t, double sign) {
    const double db = t < 0.05 ? 0.0 : 12.0 * std::sin(2 * std::numbers::pi * 1.25 * (t - 0.05));
    return t < 0.05 ? 0.0 : std::pow(10.0, sign * db / 40.0);
  };
  const std::vector<std::pair<double, double>> chord = {{261.6, 0.2}, {392.0, 0.2}};
  const std::vector<double> left = Tone(chord, 2.3, [&](double t) { return swept(t, 1.0); });
  const std::vector<double> right = Tone(chord, 2.3, [&](double t) { return swept(t, -1.0); });
  const ChordFigures panned = AnalyseChord(Stereo(left, right), 0.05, 1.75);
  EXPECT_NEAR(panned.balanceLowDb, -12.0, 0.5);
  EXPECT_NEAR(panned.balanceHighDb, 12.0, 0.5);
  EXPECT_NEAR(panned.BalanceSwingDb(), 24.0, 1.0);

  // Centred, and silent from 1 s on: still 0 either way.
  const std::vector<double> centred = Tone(chord, 2.3, [](double t) { return t > 0.05 && t < 1.0 ? 1.0 : 0.0; });
  const ChordFigures still = AnalyseChord(Stereo(centred, centred), 0.05, 1.75);
  EXPECT_NEAR(still.balanceLowDb, 0.0, 1e-6);
  EXPECT_NEAR(still.balanceHighDb, 0.0, 1e-6);
}

TEST(FactoryMeasure, FeatureDistanceSeesBrightnessDecayAndTremolo) {
  const auto onset = static_cast<std::size_t>(0.05 * kRate);
  const auto hold = static_cast<std::size_t>(1.65 * kRate);
  const auto describe = [&](const std::vector<std::pair<double, double>>& partials, auto envelope) {
    const std::vector<double> x = Tone(partials, 1.8, [&](double t) { return t < 0.05 ? 0.0 : envelope(t - 0.05); });
    return DescribeNote(x, onset, hold, 440.0, 0.0, true, kRate);
  };
  const auto steady = [](double) { return 1.0; };
  const std::vector<std::pair<double, double>> dark = {{440, 0.5}, {880, 0.1}};
  const std::vector<std::pair<double, double>> bright = {{440, 0.5}, {880, 0.3}, {1320, 0.25}, {1760, 0.2}};
  const ToneFeatures base = describe(dark, steady);
  EXPECT_EQ(FeatureDistance(base, describe(dark, steady)), 0.0);
  EXPECT_GT(FeatureDistance(base, describe(bright, steady)), kDistinctDistance);
  const ToneFeatures fading = describe(dark, [](double t) { return std::exp(-t * 6.0); });
  EXPECT_LT(fading.decaySeconds, 0.5);
  EXPECT_GT(FeatureDistance(base, fading), kDistinctDistance);
  const ToneFeatures trembling =
      describe(dark, [](double t) { return 1.0 + 0.3 * std::sin(2 * std::numbers::pi * 5 * t); });
  EXPECT_GT(trembling.movementDb, 1.5);
  EXPECT_GT(FeatureDistance(base, trembling), kDistinctDistance);
}

// Two voices alike at A4 are told apart by their other notes: one whose C2
// is bright with harmonics lies far from one whose C2 is a plain tone.
TEST(FactoryMeasure, VoiceDistanceHearsTheNotesAcrossTheRange) {
  const auto describe = [](double keyHz, const std::vector<double>& harmonics) {
    std::vector<std::pair<double, double>> partials;
    for (std::size_t h = 0; h < harmonics.size(); ++h) partials.push_back({keyHz * (h + 1), harmonics[h]});
    const std::vector<double> x = Tone(partials, 1.8, [](double t) { return t < 0.05 ? 0.0 : std::exp(-t); });
    return DescribeNote(x, static_cast<std::size_t>(0.05 * kRate), static_cast<std::size_t>(1.65 * kRate), keyHz,
                        0.0, true, kRate);
  };
  DryFigures plain;
  for (int n = 0; n < kDescribedNoteCount; ++n) {
    const double keyHz = 440.0 * std::exp2((kDescribedNotes[n].key - 69) / 12.0);
    plain.notes[static_cast<std::size_t>(n)] = describe(keyHz, {0.5, 0.1});
  }
  DryFigures brightBass = plain;
  brightBass.notes[0] = describe(440.0 * std::exp2((kDescribedNotes[0].key - 69) / 12.0), {0.5, 0.4, 0.3, 0.3, 0.2});
  EXPECT_EQ(kDescribedNotes[0].key, 36);
  EXPECT_EQ(kDescribedNotes[kA4Note].key, 69);
  EXPECT_EQ(kDescribedNotes[2].key, 84);
  EXPECT_EQ(FeatureDistance(plain.AtA4(), brightBass.AtA4()), 0.0);
  EXPECT_EQ(VoiceDistance(plain, plain), 0.0);
  EXPECT_GT(VoiceDistance(plain, brightBass), kDistinctDistance);
  // The root mean square of the three notes' distances.
  EXPECT_NEAR(VoiceDistance(plain, brightBass), FeatureDistance(plain.notes[0], brightBass.notes[0]) / std::sqrt(3.0),
              1e-12);
}

// The scripts parse, and the dry one plays C2 and C6 at velocity 100 for as
// long as A4.
TEST(FactoryMeasure, ScriptsPlayTheNotesAcrossTheRange) {
  const auto dry = NoteEvents(DryScript());
  for (const DescribedNote& note : kDescribedNotes) {
    EXPECT_NEAR(note.off - note.on, kPitchOff - kPitchOn, 1e-9);
    EXPECT_NE(std::find(dry.begin(), dry.end(), std::make_tuple(std::llround(note.on * 48000.0), 9, 1, note.key, 100)),
              dry.end())
        << note.key;
  }
  EXPECT_EQ(NoteEvents(SwellScript()).size(), 2 * std::size(kChordNotes));
}

// One render plays every two-hand phrase in turn on every channel given,
// at velocity 100 and then at 127, both hands spread open after them, and
// then at 127 four notes in each hand strummed 30 ms apart and both hands
// spread open strummed 20 and 30 ms apart: its notes at once or strummed
// upwards, let go 1.7 s after its onset, the next one struck once the ring
// is over; the render ends with the last phrase's slot.
TEST(FactoryMeasure, HandsScriptPlaysEveryPhraseInItsSlot) {
  struct Shape {
    std::vector<int> notes;
    double strum;
  };
  const std::vector<int> fourAndFour = {41, 48, 53, 57, 65, 69, 72, 76};
  const std::vector<int> wide = {36, 43, 52, 59, 67, 74, 79, 88};
  const Shape shapes[] = {{{36, 60, 64, 67}, 0.0},
                          {{36, 60, 64, 67}, 0.02},
                          {{36, 60, 64, 67}, 0.035},
                          {{36, 60, 64, 67}, 0.05},
                          {{48, 52, 55, 60, 64, 67}, 0.0},
                          {{48, 52, 55, 72, 76, 79}, 0.0},
                          {fourAndFour, 0.0},
                          {fourAndFour, 0.02}};
  // Every shape at velocity 100, then at 127; then both hands spread open,
  // at 100 and at 127, after them; then the strums at 127 alone.
  std::vector<std::pair<Shape, int>> phrases;
  for (const int velocity : {100, 127}) {
    for (const Shape& shape : shapes) phrases.emplace_back(shape, velocity);
  }
  phrases.push_back({{wide, 0.0}, 100});
  phrases.push_back({{wide, 0.0}, 127});
  phrases.push_back({{fourAndFour, 0.03}, 127});
  phrases.push_back({{wide, 0.02}, 127});
  phrases.push_back({{wide, 0.03}, 127});
  ASSERT_EQ(static_cast<std::size_t>(kHandsPhraseCount), phrases.size());
  const int channels[] = {1, 10};
  const auto frame = [](double seconds) { return std::llround(seconds * 48000.0); };
  for (const double delay : {0.0, 1.25}) {
    for (const double ring : {kFirstPhraseRing, 0.75}) {
      SCOPED_TRACE(testing::Message() << "delay " << delay << ", ring " << ring);
      std::vector<std::tuple<int64_t, int, int, int, int>> expected;
      int i = 0;
      for (const auto& [shape, velocity] : phrases) {
        const double onset = 0.05 + delay + i++ * (1.7 + ring);
        for (const int channel : channels) {
          for (std::size_t n = 0; n < shape.notes.size(); ++n) {
            expected.emplace_back(frame(onset + static_cast<double>(n) * shape.strum), 9, channel, shape.notes[n],
                                  velocity);
            expected.emplace_back(frame(onset + 1.7), 8, channel, shape.notes[n], 0);
          }
        }
      }
      const PhraseRender render = EveryPhrase(3, delay, ring);
      ASSERT_EQ(render.strikes.size(), phrases.size());
      for (std::size_t n = 0; n < render.strikes.size(); ++n) {
        EXPECT_EQ(render.strikes[n].phrase, static_cast<int>(n));
        EXPECT_EQ(render.strikes[n].strike, 3);
      }
      const std::string text = HandsScript(channels, render);
      auto events = NoteEvents(text);
      std::sort(events.begin(), events.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(events, expected);
      MidiScript script;
      std::string error;
      ASSERT_TRUE(ParseMidiScript(text, 48000.0, script, error)) << error;
      EXPECT_EQ(script.endFrame, frame(0.05 + delay + i * (1.7 + ring)));
    }
  }
}

// Full hands strummed 20 and 30 ms apart at velocity 127 are struck at 24
// moments, every other phrase at 10. The moments beyond the tenth are
// played in one render, each phrase struck where the modulation stands as
// it would at that moment in a render of every phrase (whole spans later),
// in the order that waits least, each slot at least its ring long.
TEST(FactoryMeasure, StrumsAtFullVelocityAreStruckAtMoreMoments) {
  std::vector<std::string> many;
  for (const HandsPhrase& phrase : kHandsPhrases) {
    EXPECT_EQ(phrase.strikes, phrase.velocity == 127 && phrase.strum > 0.0 && phrase.notes.size() == 8 ? 24 : 10)
        << phrase.name << " at " << phrase.velocity;
    if (phrase.strikes > 10) many.push_back(std::string(phrase.label));
  }
  EXPECT_EQ(many, (std::vector<std::string>{"four+four strum 20", "four+four strum 30", "wide voicing strum 20",
                                            "wide voicing strum 30"}));
  for (const double span : {0.5, 1.43, 2.44, 8.0}) {
    for (const double ring : {0.55, 2.5}) {
      SCOPED_TRACE(testing::Message() << "span " << span << ", ring " << ring);
      const std::vector<double> delays = StrikeDelays(span);
      ASSERT_EQ(delays.size(), 24u);
      const PhraseRender render = LaterMoments(delays, span, ring);
      std::set<std::pair<int, int>> struck;
      double free = 0.05;
      for (const PhraseStrike& s : render.strikes) {
        EXPECT_TRUE(struck.insert({s.phrase, s.strike}).second) << s.phrase << " " << s.strike;
        EXPECT_GE(s.onset, free - 1e-9);
        const double apart = std::fmod(s.onset - PhraseOnset(s.phrase, delays[static_cast<std::size_t>(s.strike)], ring),
                                       span);
        EXPECT_LT(std::min(std::fabs(apart), span - std::fabs(apart)), 0.0006) << s.phrase << " " << s.strike;
        EXPECT_NEAR(s.onset * 1000.0, std::round(s.onset * 1000.0), 1e-6);
        free = s.onset + 1.7 + ring;
      }
      std::set<std::pair<int, int>> expected;
      for (int i = 0; i < kHandsPhraseCount; ++i) {
        for (int k = 10; k < kHandsPhrases[i].strikes; ++k) expected.insert({i, k});
      }
      EXPECT_EQ(struck, expected);
      EXPECT_NEAR(render.end, free, 1e-9);
      // Waiting least, the 56 strikes wait a few spans in all (2 to 3.2 of
      // these), not some half a span each.
      const double waited = render.end - 0.05 - static_cast<double>(render.strikes.size()) * (1.7 + ring);
      EXPECT_LT(waited, 4.0 * span);
    }
  }
}

// The later strikes give each phrase as long to ring as the first strike's
// took to fall quiet and a quarter of a second more, in quarters of a
// second, from the old chord's release window (0.55 s) to the first
// strike's 6 s.
TEST(FactoryMeasure, LaterStrikesRingAsLongAsTheFirstTookToFallQuiet) {
  const std::pair<double, double> cases[] = {{0.0, 0.55}, {0.2, 0.55}, {0.3, 0.75}, {1.0, 1.25},
                                             {1.01, 1.5}, {4.9, 5.25}, {5.8, 6.0},  {9.0, 6.0}};
  for (const auto& [quietAfter, ring] : cases) EXPECT_NEAR(LaterPhraseRing(quietAfter), ring, 1e-9) << quietAfter;
}

// A phrase among several in one render: its peak over its slot, the peak
// of the slot's last 100 ms, its root mean square while held, and when
// after its release it fell quiet for good.
TEST(FactoryMeasure, PhraseIsReadWithinItsSlot) {
  // 0.4 at 440 Hz held from 0.5 to 2.2 s, then falling 40 dB a second; a
  // louder phrase after the slot's end at 4.5 s is not this one's.
  const auto level = [](double t) {
    if (t < 0.5) return 0.0;
    if (t < 2.2) return 0.4;
    if (t < 4.5) return 0.4 * std::pow(10.0, -2.0 * (t - 2.2));
    return 0.9;
  };
  const std::vector<double> x = Tone({{440.0, 1.0}}, 5.0, level);
  const PhraseTake take = AnalysePhrase(Stereo(x, x), 0.5, 2.2, 4.5, std::pow(10.0, -56.0 / 20.0));
  EXPECT_NEAR(take.peak, 0.4, 1e-3);
  EXPECT_NEAR(take.rms, 0.4 / std::sqrt(2.0), 1e-3);
  // 20 log10(0.4) = -7.96 dBFS; -56 dBFS lies 48.04 dB, 1.201 s, further down.
  EXPECT_NEAR(take.quietAfter, 1.201, 0.005);
  EXPECT_NEAR(Dbfs(take.tail), -7.96 - 40.0 * (4.4 - 2.2), 0.1);
}

// The two-hand phrases are struck over the period of the slowest thing that
// moves: a part's LFO that is heard (or sweeps the pan), or the LFO of a
// chorus, phaser, flanger or reverb; within 0.5 to 8 s.
TEST(FactoryMeasure, PhrasesAreStruckOverTheSlowestModulation) {
  using namespace voice_row;
  const auto part = [](Performance& p, int index, int speed, int pitchDepth, int ampDepth) {
    p.common.parts[static_cast<std::size_t>(index)].maxNotes = 4;
    VoiceParams& v = p.partVoices[static_cast<std::size_t>(index)];
    v.values[CommonParamIndex(kLfoSpeed)] = speed;
    v.values[CommonParamIndex(kLfoPitchModDepth)] = pitchDepth;
    v.values[CommonParamIndex(kPitchModSensitivity)] = 3;
    v.values[CommonParamIndex(kLfoAmpModDepth)] = ampDepth;
    v.values[CommonParamIndex(kAmpModSensitivity)] = 2;
    v.values[OperatorParamIndex(1, kOpAmEnable)] = 1;
  };
  struct Case {
    const char* what;
    void (*make)(Performance&, nlohmann::json&);
    double seconds;  // the slowest modulation's period
    double span;     // the strikes' spread
  };
  static auto makePart = part;
  const Case cases[] = {
      {"nothing moves", [](Performance& p, nlohmann::json&) { makePart(p, 0, 16, 0, 0); }, 0.0, 0.5},
      // 65536 / 981 ticks of 584 chip samples.
      {"the pan follows the first part's triangle at speed 16",
       [](Performance& p, nlohmann::json&) {
         makePart(p, 0, 16, 0, 0);
         makePart(p, 1, 35, 0, 0);
         p.common.effectSelect = 2;
       },
       0.69755, 0.69755},
      // 256 positions in steps of 2^8 chip samples, 8 of 16 steps double.
      {"a tremolo at speed 16", [](Performance& p, nlohmann::json&) { makePart(p, 1, 16, 0, 40); }, 0.78116, 0.78116},
      // The triangle at speed 30: 65536 / 3490 ticks, a little slower than the
      // chip LFO's 0.1953 s.
      {"a vibrato at speed 30 beside a part without one",
       [](Performance& p, nlohmann::json&) {
         makePart(p, 0, 2, 0, 0);
         makePart(p, 1, 30, 20, 0);
       },
       0.19607, 0.5},
      {"a synth chorus, model 60, mode I",
       [](Performance& p, nlohmann::json& fx) {
         makePart(p, 0, 30, 20, 0);
         fx["fx2.type"] = 1.0 / 15.0;
       },
       1.0 / 0.51, 1.0 / 0.51},
      {"a studio chorus in its second mode",
       [](Performance& p, nlohmann::json& fx) {
         makePart(p, 0, 30, 0, 0);
         fx["fx1.type"] = 2.0 / 15.0;
         fx["fx1.p0"] = 0.35;
         fx["fx3.type"] = 10.0 / 15.0;  // a hall beside it
       },
       4.0, 4.0},
      {"a hall, whose slowest line moves at 0.41 Hz",
       [](Performance& p, nlohmann::json& fx) {
         makePart(p, 0, 30, 20, 0);
         fx["fx1.type"] = 10.0 / 15.0;
         fx["fx1.p0"] = 0.0;
       },
       1.0 / 0.41, 1.0 / 0.41},
      {"a flanger at its slowest", [](Performance& p, nlohmann::json& fx) {
         makePart(p, 0, 30, 0, 0);
         fx["fx5.type"] = 6.0 / 15.0;
       },
       20.0, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Performance performance;
    for (PerformancePart& p : performance.common.parts) p.maxNotes = 0;
    performance.common.effectSelect = 0;
    nlohmann::json effects = nlohmann::json::object();
    c.make(performance, effects);
    const double seconds = SlowestModulationSeconds(performance, effects);
    EXPECT_NEAR(seconds, c.seconds, 5e-4);
    const std::vector<double> delays = StrikeDelays(StrikeSpan(seconds));
    ASSERT_EQ(delays.size(), static_cast<std::size_t>(kStrumStrikeTimes));
    EXPECT_EQ(kStrikeTimes, 10);
    EXPECT_GE(delays.size(), 24u);
    // In steps of 0.618 of the span, folded into it.
    for (std::size_t k = 0; k < delays.size(); ++k) {
      const double fraction = std::fmod(0.6180339887 * static_cast<double>(k), 1.0);
      EXPECT_NEAR(delays[k], StrikeSpan(seconds) * fraction, 1e-6) << k;
    }
    const double first[] = {0.0, 0.618, 0.236, 0.854, 0.472, 0.090, 0.708, 0.326, 0.944, 0.562};
    for (std::size_t k = 0; k < std::size(first); ++k) EXPECT_NEAR(delays[k], c.span * first[k], 5e-3) << k;
  }
}

// One preset that passes every rule, then each fault alone.
// A Performance of the default voice, its parts {voices, lowest, highest
// key} on channel 1.
Performance PartsOf(std::initializer_list<std::array<int, 3>> parts) {
  Performance performance;
  std::size_t p = 0;
  for (const auto& [voices, low, high] : parts) {
    PerformancePart& part = performance.common.parts[p++];
    part.maxNotes = static_cast<uint8_t>(voices);
    part.lowNote = static_cast<uint8_t>(low);
    part.highNote = static_cast<uint8_t>(high);
  }
  return performance;
}

// Full hands on the Performance engine: a part whose own voices are all
// busy drops its earliest notes (a layer's two parts share the eight), and
// the notes that a voice left to no part would play are lost.
TEST(FactoryMeasure, NotesHeardAreThoseTheEightVoicesGive) {
  // The notes heard and lost in four notes in each hand and in seven notes
  // in the right hand.
  struct Case {
    const char* what;
    Performance performance;
    std::vector<int> fourAndFour;
    std::vector<int> fourAndFourLost;
    std::vector<int> rightHand;
    std::vector<int> rightHandLost;
  };
  const Case cases[] = {
      {"one part of eight voices", PartsOf({{8, 0, 127}}), {41, 48, 53, 57, 65, 69, 72, 76}, {},
       {60, 64, 67, 71, 74, 77, 81}, {}},
      {"one part of six voices", PartsOf({{6, 0, 127}}), {53, 57, 65, 69, 72, 76}, {41, 48},
       {64, 67, 71, 74, 77, 81}, {60}},
      {"a split of two and six voices", PartsOf({{2, 0, 52}, {6, 53, 127}}), {41, 48, 53, 57, 65, 69, 72, 76}, {},
       {64, 67, 71, 74, 77, 81}, {}},
      {"a split of two and five voices", PartsOf({{2, 0, 52}, {5, 53, 127}}), {41, 48, 57, 65, 69, 72, 76}, {53},
       {67, 71, 74, 77, 81}, {64}},
      {"a layer of four and four voices", PartsOf({{4, 0, 127}, {4, 0, 127}}), {65, 69, 72, 76}, {},
       {71, 74, 77, 81}, {}},
  };
  const int channels[] = {1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandNotes fourAndFour;
    HandNotes rightHand;
    std::string error;
    ASSERT_TRUE(CountNotesHeard(c.performance, channels, kFourNoteHandsNotes, fourAndFour, error)) << error;
    ASSERT_TRUE(CountNotesHeard(c.performance, channels, kSevenNoteRightHandNotes, rightHand, error)) << error;
    EXPECT_EQ(fourAndFour.heard, c.fourAndFour);
    EXPECT_EQ(fourAndFour.lost, c.fourAndFourLost);
    EXPECT_EQ(rightHand.heard, c.rightHand);
    EXPECT_EQ(rightHand.lost, c.rightHandLost);
  }
}

// The echoes a note's delay settings give it: each attenuated by the
// feedback's step more than the one before, none past 119 (the engine's
// echo tables). A note at velocity 100 with feedback 4 is echoed three
// times from delay level 80 (attenuations 39, 68, 97) and twice from 51
// (77, 106).
TEST(FactoryMeasure, EchoesGivenFollowTheEchoTables) {
  struct Case {
    int feedback;
    int level;
    int velocity;
    int echoes;
  };
  const Case cases[] = {
      {4, 80, 100, 3}, {4, 51, 100, 2}, {4, 80, 127, 4},  {4, 80, 64, 2}, {4, 63, 100, 3}, {4, 62, 100, 2},
      {4, 99, 127, 5}, {0, 99, 127, 1}, {7, 99, 127, 9}, {7, 6, 127, 0}, {4, 0, 127, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "feedback " << c.feedback << ", level " << c.level << ", velocity "
                                    << c.velocity);
    EffectData effect;
    effect.delayFeedback = static_cast<uint8_t>(c.feedback);
    effect.delayLevel = static_cast<uint8_t>(c.level);
    EXPECT_EQ(EchoesGiven(effect, c.velocity), c.echoes);
  }
}

// Echo k comes ((time + 1) (k - 1) + time) ticks after its note: with
// delay time 3 and the 584-sample tick at 1,752, 4,088 and 6,424 chip
// samples; a Performance of fewer than six notes (five on one part) ticks
// five sixths as long.
TEST(FactoryMeasure, EchoesComeAtTheDelayTimesTicks) {
  const double chip = 3579545.0 / 64.0;
  EffectData effect;
  effect.delayTime = 3;
  const std::vector<double> three = EchoOnsets(effect, 584.0, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NEAR(three[0] * chip, 1752.0, 1e-6);
  EXPECT_NEAR(three[1] * chip, 4088.0, 1e-6);
  EXPECT_NEAR(three[2] * chip, 6424.0, 1e-6);
  effect.delayTime = 0;
  EXPECT_EQ(EchoOnsets(effect, 584.0, 2), (std::vector<double>{0.0, 584.0 / chip}));
  EXPECT_TRUE(EchoOnsets(effect, 584.0, 0).empty());

  EXPECT_EQ(DelayTickSamples(PartsOf({{8, 0, 127}})), 584.0);
  EXPECT_EQ(DelayTickSamples(PartsOf({{2, 0, 59}, {3, 60, 127}})), 584.0);
  EXPECT_NEAR(DelayTickSamples(PartsOf({{5, 0, 127}})), 584.0 * 5.0 / 6.0, 1e-9);
  EXPECT_NEAR(DelayTickSamples(PartsOf({{4, 0, 127}})), 584.0 * 5.0 / 6.0, 1e-9);
}

// A note and its echoes, each struck and fading: an echo is heard when it
// rises over what rang before it, within 40 dB of the note.
TEST(FactoryMeasure, EchoesAreHeardWhereTheyRiseOverWhatRang) {
  const std::vector<double> onsets = {0.6, 1.2, 1.8};
  struct Case {
    const char* what;
    std::vector<double> echoDb;  // each echo's level against the note's; -200 for none
    double holdDb;               // a held tone under everything, against the note (-200: none)
    int heard;
  };
  const Case cases[] = {
      {"three echoes as loud as the note", {0.0, 0.0, 0.0}, -200.0, 3},
      {"each 6 dB softer than the one before", {-6.0, -12.0, -18.0}, -200.0, 3},
      {"the second missing", {0.0, -200.0, 0.0}, -200.0, 2},
      {"the third 45 dB under the note", {-6.0, -12.0, -45.0}, -200.0, 2},
      {"echoes 10 dB under a tone held as loud as the note", {-10.0, -10.0, -10.0}, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto strike = [](double t, double at) { return t < at ? 0.0 : std::exp(-(t - at) * 12.0); };
    std::vector<double> x = Tone({{523.25, 0.5}}, 2.4, [&](double t) {
      double level = strike(t, kEchoNoteOn) + std::pow(10.0, c.holdDb / 20.0) * (t >= kEchoNoteOn ? 1.0 : 0.0);
      for (std::size_t k = 0; k < onsets.size(); ++k) {
        level += std::pow(10.0, c.echoDb[k] / 20.0) * strike(t, kEchoNoteOn + onsets[k]);
      }
      return level;
    });
    const EchoFigures figures = CountEchoesHeard(Stereo(x, x), onsets);
    EXPECT_EQ(figures.given, 3);
    EXPECT_EQ(figures.heard, c.heard);
    EXPECT_EQ(figures.rises.size(), 3u);
  }
  // The script: the note on the channel, let go soon, the render ending
  // where asked.
  EXPECT_EQ(NoteEvents(EchoScript(3, 2.5)),
            (std::vector<std::tuple<int64_t, int, int, int, int>>{{2400, 9, 3, kEchoKey, kEchoVelocity},
                                                                  {12000, 8, 3, kEchoKey, 0}}));
}

TEST(FactoryMeasure, ChecksNameEachFault) {
  PresetResult good;
  good.path = "Voices/Test/Good.twv";
  good.chord.peak = 0.5;
  good.chord.rms = 0.1;
  good.chord.loudnessLufs = -14.0;
  good.chord.loudestLufs = -14.0;
  good.dry.pitch = {true, 0.5, 1.0};
  good.dry.keys = {{84, 127, 0.05, 40.0, 0.4, 5.0, {true, 1.0, 1.0}}};
  good.part.peak = 0.6;
  good.part.rms = 0.1;
  good.fullest = good.part;
  // Each two-hand phrase struck at three moments, quiet when the next came.
  PhraseFigures phrase;
  phrase.peaks = {0.6, 0.5, 0.55};
  phrase.tails = {1e-4, 2e-4, 1e-4};
  phrase.heldRms = 0.1;
  good.phrases.assign(static_cast<std::size_t>(kHandsPhraseCount), phrase);
  good.exported.sameVoice = true;
  struct Case {
    const char* what;
    void (*spoil)(PresetResult&);
    const char* failure;  // the start of the one failure expected, or none
  };
  const Case cases[] = {
      {"passes", [](PresetResult&) {}, nullptr},
      {"peaks over -1 dBFS", [](PresetResult& r) { r.chord.peak = 0.95; }, "clips: the chord peaks at -0.45 dBFS"},
      {"3.5 dB loud", [](PresetResult& r) { r.chord.loudnessLufs = -10.5; }, "out of level: +3.5 dB"},
      {"4 cents sharp", [](PresetResult& r) { r.dry.pitch.cents = 4.0; }, "out of tune: +4.0 cents at A4"},
      {"4 cents sharp, detuned on purpose",
       [](PresetResult& r) {
         r.dry.pitch.cents = 4.0;
         r.carriersDetuned = true;
       },
       nullptr},
      {"no pitch", [](PresetResult& r) { r.dry.pitch.found = false; }, "no pitch found at A4"},
      {"unpitched needs none",
       [](PresetResult& r) {
         r.dry.pitch.found = false;
         r.pitched = false;
       },
       nullptr},
      {"silent chord", [](PresetResult& r) { r.chord.rms = 1e-4; }, "silent: the chord"},
      {"a probe adds nothing", [](PresetResult& r) { r.dry.keys[0].rise = 1.5; }, "silent at key 84 velocity 127"},
      {"a probe off its key", [](PresetResult& r) { r.dry.keys[0].pitch.cents = 6.0; },
       "out of tune: +6.0 cents at key 84"},
      {"DC", [](PresetResult& r) { r.chord.dc = 0.02; }, "DC in the held chord"},
      {"clips as a part voice", [](PresetResult& r) { r.part.peak = 1.2; }, "clips as a part voice"},
      {"the bank changes it", [](PresetResult& r) { r.exported.sameVoice = false; }, "TX81Z bank: "},
      {"a Performance copied under another name",
       [](PresetResult& r) {
         r.voice = false;
         r.sameAs = "Performances/Test/First.twp";
       },
       "the same Performance as Performances/Test/First.twp"},
      {"a Performance 3.5 dB louder than the voices' median",
       [](PresetResult& r) {
         r.voice = false;
         r.chord.loudnessLufs = -10.5;
       },
       "out of level: +3.5 dB"},
      {"a Performance 3.2 dB softer than the voices' median",
       [](PresetResult& r) {
         r.voice = false;
         r.chord.loudnessLufs = -17.2;
       },
       "out of level: -3.2 dB"},
      {"a Performance struck at the median whose loudest 400 ms are 3.1 dB under it",
       [](PresetResult& r) {
         r.voice = false;
         r.chord.loudestLufs = -17.1;
       },
       "out of level: -3.10 dB from the median over its loudest 400 ms"},
      {"a voice struck at the median whose loudest 400 ms are 3.1 dB under it",
       [](PresetResult& r) { r.chord.loudestLufs = -17.1; }, nullptr},
      {"a Performance whose delay echoes a note three times, as its settings give",
       [](PresetResult& r) {
         r.voice = false;
         r.delays = true;
         r.echoes = {3, 3, {20.0, 22.0, 30.0}};
       },
       nullptr},
      {"a Performance whose delay level gives two echoes",
       [](PresetResult& r) {
         r.voice = false;
         r.delays = true;
         r.echoes = {2, 2, {20.0, 22.0}};
       },
       "echoes cut: a note at velocity 100 is heard echoed 2 times, at least 3 (its delay settings give 2)"},
      {"a Performance whose settings give three echoes, one of them unheard",
       [](PresetResult& r) {
         r.voice = false;
         r.delays = true;
         r.echoes = {3, 2, {20.0, 2.0, 30.0}};
       },
       "echoes cut: a note at velocity 100 is heard echoed 2 times, at least 3 (its delay settings give 3)"},
      {"a Performance whose settings give four echoes, three heard",
       [](PresetResult& r) {
         r.voice = false;
         r.delays = true;
         r.echoes = {4, 3, {20.0, 22.0, 30.0, 1.0}};
       },
       "echoes lost: a note at velocity 100 is heard echoed 3 times (its delay settings give 4)"},
      {"a Performance without the delay effect echoes nothing",
       [](PresetResult& r) { r.voice = false; }, nullptr},
      {"a Performance's hands spread wide at velocity 100 peak at -0.99 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[16].peaks = {0.8, 0.8925, 0.85};
       },
       "clips: both hands spread wide at velocity 100 peaks at -0.99 dBFS (at 1 of 3 start times)"},
      {"a Performance's fullest chord peaks over -1 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.fullest.peak = 0.95;
       },
       "clips: the fullest chord peaks at -0.45 dBFS"},
      {"a Performance's bass note and chord peak over -1 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[0].peaks = {0.95};
       },
       "clips: a bass note and a chord at velocity 100 peaks at -0.45 dBFS (at 1 of 1 start times)"},
      {"a Performance's two chords peak over -1 dBFS when struck at one of its other moments",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[4].peaks = {0.6, 0.7, 0.95, 0.8};
       },
       "clips: two chords at velocity 100 peaks at -0.45 dBFS (at 1 of 4 start times)"},
      {"a Performance's four notes in each hand at velocity 100 peak over -1 dBFS at two moments",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[6].peaks = {0.91, 0.88, 0.9};
       },
       "clips: four notes in each hand at velocity 100 peaks at -0.82 dBFS (at 2 of 3 start times)"},
      {"a Performance's four notes in each hand at velocity 127 peak at -0.2 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[14].peaks = {0.9, 0.98, 0.95};
       },
       nullptr},
      {"a Performance's four notes in each hand at velocity 127 reach 0 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[14].peaks = {0.9, 1.0, 0.95};
       },
       "clips: four notes in each hand at velocity 127 peaks at +0.00 dBFS (at 1 of 3 start times)"},
      {"a Performance's strummed bass note and chord at velocity 127 peak over 0 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[10].peaks = {1.06, 1.03, 0.99};
       },
       "clips: a bass note and a chord strummed 35 ms apart at velocity 127 peaks at +0.51 dBFS (at 2 of 3 start "
       "times)"},
      {"a Performance's four notes in each hand strummed at velocity 127 peak over 0 dBFS at their onset",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[15].peaks = {0.9, 1.05, 0.95};
       },
       "clips: four notes in each hand strummed 20 ms apart at velocity 127 peaks at +0.42 dBFS (at 1 of 3 start "
       "times)"},
      {"a Performance's four notes in each hand strummed 30 ms apart at velocity 127 over 0 dBFS at 5 of 24 moments",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[18].peaks.assign(24, 0.95);
         for (const int k : {3, 7, 11, 19, 23}) r.phrases[18].peaks[static_cast<std::size_t>(k)] = 1.0116;
       },
       "clips: four notes in each hand strummed 30 ms apart at velocity 127 peaks at +0.10 dBFS (at 5 of 24 start "
       "times)"},
      {"a Performance's hands spread wide and strummed 20 ms apart at velocity 127 reach 0 dBFS",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[19].peaks = {0.9, 1.0, 0.95};
       },
       "clips: both hands spread wide strummed 20 ms apart at velocity 127 peaks at +0.00 dBFS (at 1 of 3 start "
       "times)"},
      {"a Performance's hands spread wide and strummed 30 ms apart at velocity 127 still ringing",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[20].tails = {1e-4, 0.004, 1e-4};
       },
       "rings on: both hands spread wide strummed 30 ms apart at velocity 127 is still at -48.0 dBFS"},
      {"a Performance's phrases at most -1 dBFS at velocity 100 and under 0 dBFS at 127 at every moment",
       [](PresetResult& r) {
         r.voice = false;
         for (int i = 0; i < kHandsPhraseCount; ++i) {
           const double top = kHandsPhrases[i].velocity == 127 ? 0.99 : 0.89;
           r.phrases[static_cast<std::size_t>(i)].peaks = {0.6, top, 0.7};
         }
       },
       nullptr},
      {"a Performance's phrase silent",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[5].heldRms = 1e-4;
       },
       "silent: two chords two octaves apart at velocity 100"},
      {"a Performance's phrase still ringing when the next is struck",
       [](PresetResult& r) {
         r.voice = false;
         r.phrases[12].tails = {1e-4, 0.004, 1e-4};
       },
       "rings on: two chords at velocity 127 is still at -48.0 dBFS when the next phrase is struck"},
      {"a Performance that leaves a voice to no part and loses a note it would play",
       [](PresetResult& r) {
         r.voice = false;
         r.voicesLeftOver = 1;
         r.hands = {{{41, 48, 57, 65, 69, 72, 76}, {53}}, {{60, 64, 67, 71, 74, 77, 81}, {}}};
       },
       "loses notes: four notes in each hand: 53 unheard, though 1 of its eight voices is given to no part"},
      {"a Performance whose layers drop notes while every voice plays",
       [](PresetResult& r) {
         r.voice = false;
         r.hands = {{{65, 69, 72, 76}, {}}, {{71, 74, 77, 81}, {}}};
       },
       nullptr},
      {"a Performance with the pan effect that hardly pans",
       [](PresetResult& r) {
         r.voice = false;
         r.pans = true;
         r.fullest.balanceLowDb = -1.5;
         r.fullest.balanceHighDb = 0.2;
       },
       "does not pan: the fullest chord's balance moves 1.7 dB"},
      {"a Performance with the pan effect that pans",
       [](PresetResult& r) {
         r.voice = false;
         r.pans = true;
         r.fullest.balanceLowDb = -10.0;
         r.fullest.balanceHighDb = 10.0;
       },
       nullptr},
      {"a Performance without it need not pan",
       [](PresetResult& r) {
         r.voice = false;
         r.fullest.balanceLowDb = -0.1;
         r.fullest.balanceHighDb = 0.1;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PresetResult> results(3, good);
    c.spoil(results[0]);
    ApplyChecks(results, -14.0);
    if (c.failure == nullptr) {
      EXPECT_TRUE(results[0].failures.empty()) << results[0].failures.front();
    } else {
      ASSERT_EQ(results[0].failures.size(), 1u);
      EXPECT_EQ(results[0].failures[0].rfind(c.failure, 0), 0u) << results[0].failures[0];
    }
  }

  // Two voices alike: both are named, the closest pair first.
  std::vector<PresetResult> results(3, good);
  results[0].path = "Voices/Test/A.twv";
  results[1].path = "Voices/Test/B.twv";
  results[2].dry.notes[kA4Note].attackSeconds = 1.0;
  results[1].dry.notes[kA4Note].envelopeDb[0] = 1.0;
  const std::vector<NeighbourPair> pairs = FindNeighbours(results, 20);
  ApplyChecks(results, -14.0);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].a, 0);
  EXPECT_EQ(pairs[0].b, 1);
  // 1 dB in one of 78 bands of one of three notes.
  EXPECT_EQ(results[0].failures, std::vector<std::string>{"nearly the same as Voices/Test/B.twv (distance 0.07)"});
  EXPECT_TRUE(results[2].failures.empty());
}

// Render after render is read into one buffer: each holds its own frames
// alone, a file cut short the frames it has, a file that is none nothing.
TEST(FactoryMeasure, RendersAreReadIntoOneBuffer) {
  test::TempDir dir;
  const auto write = [&](const char* name, std::size_t frames, double value) {
    const StereoBuffer audio{std::vector<double>(frames, value), std::vector<double>(frames, -value)};
    std::string error;
    EXPECT_TRUE(WriteWavFile(dir.Path() / name, audio, 48000, error)) << error;
    return dir.Path() / name;
  };
  const std::filesystem::path longer = write("long.wav", 50000, 0.5);
  const std::filesystem::path shorter = write("short.wav", 30000, 0.25);
  const std::filesystem::path cut = write("cut.wav", 40000, 0.125);
  std::filesystem::resize_file(cut, 44 + 8 * 1000 + 5);
  const std::filesystem::path text = dir.Path() / "text.wav";
  std::ofstream(text) << "not audio at all, only words that are long enough for a header";

  StereoBuffer audio;
  int rate = 0;
  std::string error;
  struct Case {
    std::filesystem::path file;
    bool ok;
    std::size_t frames;
    double value;
  };
  const Case cases[] = {{longer, true, 50000, 0.5}, {shorter, true, 30000, 0.25}, {cut, true, 1000, 0.125},
                        {longer, true, 50000, 0.5}, {text, false, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    EXPECT_EQ(ReadRenderedWav(c.file, audio, rate, error), c.ok);
    ASSERT_EQ(audio.Frames(), c.frames);
    ASSERT_EQ(audio.right.size(), c.frames);
    if (c.frames == 0) continue;
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(audio.left.front(), c.value);
    EXPECT_EQ(audio.left.back(), c.value);
    EXPECT_EQ(audio.right.back(), -c.value);
  }
  EXPECT_NE(error.find("not a WAV file of the render tool"), std::string::npos) << error;
}

nlohmann::json VoiceDocument(const VoiceParams& voice, const char* name, double effectType, double volumeDb) {
  nlohmann::json values = nlohmann::json::object();
  for (int i = 0; i < kVoiceParamCount; ++i) values[VoiceParamKey(i)] = voice.values[i];
  return {{"format", "com.tarnwick.voice"},
          {"kind", "voice"},
          {"name", name},
          {"voice", values},
          {"effects", {{"fx1.type", effectType / 15.0}}},
          {"patch", {{"volumeDb", volumeDb}}}};
}

TEST(FactoryMeasure, BankExportReadsBackAndNamesWhatTheUnitLacks) {
  VoiceParams plain;
  plain.values[CommonParamIndex(0)] = 4;
  plain.values[OperatorParamIndex(2, 7)] = 70;
  VoiceParams muted = plain;
  muted.values[OperatorParamIndex(2, 0)] = 0;
  std::vector<nlohmann::json> documents = {VoiceDocument(plain, "Plain", 0, 0.0),
                                           VoiceDocument(muted, "Muted Op", 10, -2.5)};
  // A second bank's worth, so that the packing crosses a bank.
  for (int i = 0; i < 33; ++i) documents.push_back(VoiceDocument(plain, "More", 0, 0.0));
  const std::vector<std::string> names(documents.size(), "file name");
  const std::vector<ExportFindings> found = CheckBankExport(documents, names);
  ASSERT_EQ(found.size(), documents.size());
  EXPECT_TRUE(found[0].sameVoice) << found[0].difference;
  EXPECT_EQ(found[0].unitName, "Plain");
  EXPECT_TRUE(found[0].notReproduced.empty());
  EXPECT_TRUE(found[1].sameVoice) << found[1].difference;
  EXPECT_EQ(found[1].notReproduced, (std::vector<std::string>{"effects (Reverb)", "Patch Volume -2.5 dB",
                                                              "OP2 switched off (the unit plays it)"}));
  EXPECT_TRUE(found[34].sameVoice);
  EXPECT_EQ(found[34].unitName, "More");
}

}  // namespace
}  // namespace tarn::factory
