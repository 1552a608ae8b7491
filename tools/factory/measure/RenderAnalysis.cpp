/*
 * Turns rendered audio into the figures the checks and the report use. AnalyseChord reads a held
 * chord's true peak, DC, RMS and K-weighted loudness, whether it is struck or still swelling, and
 * its left/right balance. AnalysePhrase reads one slot of a render that plays several phrases in
 * turn. AnalyseDry walks the described notes and the key probes of a dry render: it estimates
 * pitch and note features, and compares the spectrum after each probe's onset with the one before.
 * All times arrive in seconds and are turned into frames at kMeasureRate by Frame.
 */
#include "tools/factory/measure/RenderAnalysis.h"

#include <algorithm>
#include <cmath>

#include "tools/factory/measure/Loudness.h"
#include "tools/factory/measure/Scripts.h"
#include "tools/factory/measure/Spectrum.h"
#include "tools/factory/measure/TruePeak.h"

namespace tarn::factory {

namespace {

// The percussive test: a 400 ms window starting 1.2 s after the onset that is at least 10 dB under
// the loudest 400 ms marks the chord struck, and a struck chord's loudness is then its first 300
// ms.
constexpr double kPercussiveProbe = 1.2;
constexpr double kPercussiveDropDb = 10.0;
constexpr double kPercussiveWindow = 0.3;
// The length of each key probe's spectra and RMS window, before and after its onset.
constexpr double kProbeWindow = 0.35;
// A held chord swells when its last 400 ms are within this of its loudest
// and this much louder than the 400 ms half a second before.
constexpr double kSwellTopDb = 0.5;
constexpr double kSwellRiseDb = 1.0;
constexpr double kBalanceStep = 0.05;
constexpr double kBalanceSettle = 0.1;
// A step quieter than this (RMS of either side) tells nothing of the balance.
constexpr double kBalanceFloor = 1e-4;

// Rounds to the nearest frame: at 48000 frames a second, kBalanceStep of 0.05 s is 2400 frames.
std::size_t Frame(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kMeasureRate)); }

// Averages the channels sample by sample, so a sound in one channel alone reads 6 dB lower than in
// that channel.
std::vector<double> Mono(const StereoBuffer& audio) {
  std::vector<double> mono(audio.Frames());
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (audio.left[i] + audio.right[i]);
  return mono;
}

// `to` is clamped to the buffer, and a `from` past it gives 0.
double Peak(const StereoBuffer& audio, std::size_t from, std::size_t to) {
  double peak = 0.0;
  for (std::size_t i = from; i < std::min(to, audio.Frames()); ++i) {
    peak = std::max({peak, std::fabs(audio.left[i]), std::fabs(audio.right[i])});
  }
  return peak;
}

// The lowest and highest balance of the left side against the right.
void Balance(const StereoBuffer& audio, std::size_t from, std::size_t to, ChordFigures& f) {
  // Only whole steps count: a remainder shorter than one step before `to` is left out.
  const std::size_t step = Frame(kBalanceStep);
  bool any = false;
  for (std::size_t start = from; start + step <= std::min(to, audio.Frames()); start += step) {
    double left = 0.0;
    double right = 0.0;
    for (std::size_t i = start; i < start + step; ++i) {
      left += audio.left[i] * audio.left[i];
      right += audio.right[i] * audio.right[i];
    }
    // The sums of squares are compared with the sum that a steady RMS of kBalanceFloor gives over
    // one step; a step is dropped only when both sides fall under it.
    const double floor = kBalanceFloor * kBalanceFloor * static_cast<double>(step);
    if (left < floor && right < floor) continue;
    // A silent side counts as 60 dB under the floor, not as minus infinity.
    const double db = 10.0 * std::log10(std::max(left, 1e-6 * floor) / std::max(right, 1e-6 * floor));
    // The first counted step sets both bounds, and if none counts they keep their defaults of 0.
    // Example: left power four times the right gives +6.0 dB.
    f.balanceLowDb = any ? std::min(f.balanceLowDb, db) : db;
    f.balanceHighDb = any ? std::max(f.balanceHighDb, db) : db;
    any = true;
  }
}

// `to` is clamped to the vector, and an empty range gives 0 rather than a division by zero.
double Rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace

PhraseTake AnalysePhrase(const StereoBuffer& audio, double on, double off, double end, double quiet) {
  PhraseTake take;
  // The three frames are clamped so that start <= release <= stop <= the buffer's length, which
  // keeps every loop below inside the audio even when a slot runs past the render's end.
  const std::size_t start = std::min(Frame(on), audio.Frames());
  const std::size_t release = std::clamp(Frame(off), start, audio.Frames());
  const std::size_t stop = std::clamp(Frame(end), release, audio.Frames());
  take.peak = TruePeak(audio, start, stop);
  // The tail window is the slot's last kPhraseRingWindow, cut to the whole slot when the slot is
  // shorter.
  take.tail = Peak(audio, stop - std::min(Frame(kPhraseRingWindow), stop - start), stop);
  double sum = 0.0;
  for (std::size_t i = start; i < release; ++i) {
    const double mono = 0.5 * (audio.left[i] + audio.right[i]);
    sum += mono * mono;
  }
  take.rms = release > start ? std::sqrt(sum / static_cast<double>(release - start)) : 0.0;
  // Walks back from the slot's end while both channels are at or under `quiet`. The walk stops at
  // the release, so quietAfter is never negative, and a slot still loud at its end gives the whole
  // time from release to end. Example: release at 1.7 s, last loud sample at 2.9 s: 1.2 s.
  std::size_t loud = stop;
  while (loud > release && std::fabs(audio.left[loud - 1]) <= quiet && std::fabs(audio.right[loud - 1]) <= quiet) {
    --loud;
  }
  take.quietAfter = static_cast<double>(loud - release) / kMeasureRate;
  return take;
}

ChordFigures AnalyseChord(const StereoBuffer& audio, double on, double off) {
  ChordFigures f;
  const std::size_t start = Frame(on);
  const std::size_t end = Frame(off);
  // The peak spans the whole buffer, the release and whatever rings after it included.
  f.peak = TruePeak(audio, 0, audio.Frames());
  const std::vector<double> mono = Mono(audio);
  double sum = 0.0;
  for (std::size_t i = start; i < std::min(end, mono.size()); ++i) sum += mono[i];
  // The mean is over the held frames, and it is 0 when `off` is not after `on`.
  f.dc = end > start ? sum / static_cast<double>(end - start) : 0.0;
  f.rms = Rms(mono, start, end);

  const std::vector<double> power = KWeightedPower(audio);
  const double loudest = MaxMomentaryLufs(power, start, end);
  f.loudestLufs = loudest;
  // This probe window starts kPercussiveProbe after the onset. If it is at least kPercussiveDropDb
  // under the loudest, the chord counts as struck, and its loudness becomes its first
  // kPercussiveWindow.
  const std::size_t probe = Frame(on + kPercussiveProbe);
  const double later = Lufs(MeanPower(power, probe, probe + Frame(0.4)));
  f.percussive = later <= loudest - kPercussiveDropDb;
  f.loudnessLufs = f.percussive ? Lufs(MeanPower(power, start, start + Frame(kPercussiveWindow))) : loudest;
  const std::size_t window = Frame(0.4);
  // The swell test needs at least 900 ms held: it compares the last 400 ms with the 400 ms that
  // end 500 ms before the release. Example: loudest -20, last -20.3, before -21.5 LUFS: within 0.5
  // dB and 1.2 dB higher, so it swells. A struck chord is never marked swelling.
  if (!f.percussive && end >= start + window + Frame(0.5)) {
    const double last = Lufs(MeanPower(power, end - window, end));
    const double before = Lufs(MeanPower(power, end - window - Frame(0.5), end - Frame(0.5)));
    f.swelling = last >= loudest - kSwellTopDb && last >= before + kSwellRiseDb;
  }
  // The balance starts kBalanceSettle after the onset, past the attack.
  Balance(audio, start + Frame(kBalanceSettle), end, f);
  return f;
}

DryFigures AnalyseDry(const StereoBuffer& audio, bool glides) {
  DryFigures f;
  const std::vector<double> mono = Mono(audio);
  // Early, for a struck note that fades fast; late for a glide.
  const double pitchFrom = glides ? kPitchOff - kPitchOn - 0.55 : 0.03;
  // For a glide, the 0.5 s window then ends 50 ms short of kPitchOff - kPitchOn after each note's
  // onset.
  for (int n = 0; n < kDescribedNoteCount; ++n) {
    const DescribedNote& note = kDescribedNotes[n];
    const std::size_t onset = Frame(note.on);
    // Equal temperament with key 69 at 440 Hz: key 60 gives about 261.6 Hz.
    const double keyHz = 440.0 * std::exp2((note.key - 69) / 12.0);
    const PitchEstimate pitch = EstimatePitch(mono, onset + Frame(pitchFrom), Frame(0.5), keyHz, kMeasureRate);
    if (n == kA4Note) f.pitch = pitch;
    // The octave passed on is log2 of the multiple found: 0.5 gives -1 and 2 gives +1. It is 0
    // when no pitch was found.
    f.notes[static_cast<std::size_t>(n)] =
        DescribeNote(mono, onset, Frame(note.off - note.on), keyHz, pitch.found ? std::log2(pitch.multiple) : 0.0,
                     pitch.found, kMeasureRate);
  }
  for (const KeyProbe& probe : kKeyProbes) {
    KeyFigures key;
    key.key = probe.key;
    key.velocity = probe.velocity;
    // A gliding voice holds no tuning at the probes, and a tolerance of 0 also skips the pitch
    // estimate below.
    key.toleranceCents = glides ? 0.0 : probe.toleranceCents;
    const std::size_t on = Frame(probe.on);
    const double keyHz = 440.0 * std::exp2((probe.key - 69) / 12.0);
    // The spectrum during the note starts 20 ms after the onset, and the one before ends 5 ms
    // before it; both are kProbeWindow long.
    const auto during =
        PowerSpectrum(mono, static_cast<std::ptrdiff_t>(on + Frame(0.02)), Frame(kProbeWindow), kPitchFftSize);
    const auto before = PowerSpectrum(mono, static_cast<std::ptrdiff_t>(on - Frame(kProbeWindow + 0.005)),
                                      Frame(kProbeWindow), kPitchFftSize);
    for (const double multiple : {0.5, 1.0, 2.0, 3.0, 4.0}) {
      const double now = PowerNear(during, kPitchFftSize, multiple * keyHz, 30.0, kMeasureRate);
      const double then = PowerNear(before, kPitchFftSize, multiple * keyHz, 30.0, kMeasureRate);
      // Keeps the largest ratio over the sub-octave, the key and three harmonics. The small term
      // added under the division keeps the ratio finite when nothing rang before: a silent lead-in
      // gives about 1e12.
      key.rise = std::max(key.rise, now / (then + 1e-12 * (now + 1e-30)));
    }
    key.rms = Rms(mono, on + Frame(0.02), on + Frame(0.02 + kProbeWindow));
    key.peak = TruePeak(audio, on, Frame(probe.off + 0.1));
    // The pitch once the attack has settled, over what is left of the note.
    if (key.toleranceCents > 0.0) {
      // Starts 100 ms after the onset and, being 0.08 s shorter than the note, ends 20 ms before
      // its release.
      key.pitch = EstimatePitch(mono, on + Frame(0.1), Frame(probe.off - probe.on - 0.08), keyHz, kMeasureRate);
    }
    f.keys.push_back(key);
  }
  return f;
}

double VoiceDistance(const DryFigures& a, const DryFigures& b) {
  double sum = 0.0;
  for (std::size_t n = 0; n < a.notes.size(); ++n) {
    const double d = FeatureDistance(a.notes[n], b.notes[n]);
    sum += d * d;
  }
  // Example: note distances of 3, 4 and 0 give sqrt(25 / 3), about 2.89.
  return std::sqrt(sum / static_cast<double>(a.notes.size()));
}

}  // namespace tarn::factory
