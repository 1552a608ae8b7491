/*
 * Implements a plate reverb tank. The input passes four diffusing allpasses and then feeds two
 * cross-coupled halves. Each half runs a modulated allpass, a delay, a one-pole damping low-pass,
 * a second allpass and a second delay, and its output is fed into the other half with the decay
 * gain. Prepare scales the design-rate lengths to the sample rate and derives the LFO increment,
 * each line's reach and mRunLimit. Process steps the tank and reads seven taps per output.
 * ProcessBlock gives the same outputs in runs whose writes all come before their reads, in a
 * full-line or a filling form.
 */
#include "dsp/PlateCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {
namespace {

// Lengths in samples at the design rate of 29761 Hz.
constexpr std::array<double, 4> kInputAllpassLengths = {142, 107, 379, 277};
// Per-allpass factors that SetDiffusion hands to the diffuser with the diffusion amount.
constexpr std::array<double, 4> kInputAllpassScale = {0.75, 0.75, 0.625, 0.625};
// Base delays of the two modulated allpasses, swept by kExcursion samples either way at the design
// rate.
constexpr std::array<double, 2> kModulationBase = {672, 908};
constexpr double kExcursion = 8.0;
constexpr std::array<double, 2> kDelay1 = {4453, 4217};
constexpr std::array<double, 2> kAllpass2 = {1800, 2656};
constexpr std::array<double, 2> kDelay2 = {3720, 3163};
constexpr double kModulatedCoefficient = -0.7;
constexpr double kAllpass2Coefficient = 0.5;
// Both halves sweep at this rate, the right half in opposite phase.
constexpr double kLfoHz = 0.7;
// 3 x 21589 / (2 x 29761): one trip round the tank (21589 samples) passes
// the decay gain twice.
constexpr double kDecayExponent = 1.0881186788078356;
// Scales both output sums after all seven taps are combined.
constexpr double kOutputLevel = 0.6;

// Left output: right delay 1 at 266 and 2974, right allpass 2 at 1913,
// right delay 2 at 1996, left delay 1 at 1990, left allpass 2 at 187, left
// delay 2 at 1066 (signs + + - + - - -). The right output mirrors it.
constexpr std::array<double, 7> kLeftTaps = {266, 2974, 1913, 1996, 1990, 187, 1066};
// Same pattern for the right output, with the halves' roles swapped.
constexpr std::array<double, 7> kRightTaps = {353, 3627, 1228, 2673, 2111, 335, 121};

// The reads of `line` at `age` over a run of n frames into sum; `before` is
// what a line that fills held before the run.
template <bool kFull, auto kInto, typename Line>
void AddRunTaps(const Line& line, std::int64_t age, double* sum, int n, std::size_t before) {
  // Full lines read the last n writes directly; lines still filling also take `before`.
  if constexpr (kFull) {
    line.template AddTapsOfLastWrites<kInto>(age, 0.0, sum, n);
  } else {
    line.template AddTapsOfLastWritesSince<kInto>(age, 0.0, sum, n, before);
  }
}

}  // namespace

void PlateCore::Half::Clear() {
  modulatedAllpass.Clear();
  delay1.Clear();
  damping = 0.0;
  allpass2.Clear();
  delay2.Clear();
  output = 0.0;
}

template <bool kFull>
double PlateCore::Half::Process(double in, double modulation, double excursion, double decayGain,
                                double dampingCoefficient) {
  // Delay = base + excursion * LFO, at least 1 sample. At 48000 Hz the base is about 1084 and the
  // excursion about 12.9, so the delay spans about 1071..1097.
  const double delay = std::max(modulationBase + excursion * modulation, 1.0);
  const double a =
      kFull ? modulatedAllpass.ProcessModulatedFull(in, delay) : modulatedAllpass.ProcessModulated(in, delay);
  // Read before the write, so this frame's sample is not among the reads.
  const double delayed1 = kFull ? delay1.TapFull(delay1Length) : delay1.Tap(delay1Length);
  delay1.Write(a);
  // One-pole low-pass of the delayed signal. FlushNegligible ends a decaying state at exactly
  // zero, which WroteSilence looks for.
  damping = FlushNegligible(damping + (delayed1 - damping) * dampingCoefficient);
  // The decay gain is applied after damping, on the way into the second allpass.
  const double b = kFull ? allpass2.ProcessFull(damping * decayGain) : allpass2.Process(damping * decayGain);
  const double delayed2 = kFull ? delay2.TapFull(delay2Length) : delay2.Tap(delay2Length);
  delay2.Write(b);
  // Kept for StepTank to cross-feed into the other half on the next frame.
  output = delayed2;
  return output;
}

PlateCore::PlateCore() { Prepare(kDefaultSampleRate); }

void PlateCore::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  const double scale = mSampleRate / kDesignRate;
  for (std::size_t i = 0; i < kInputAllpassLengths.size(); ++i) {
    // Each length is scaled to the rate before rounding.
    mDiffuser.SetLength(i, RoundedLength(scale * kInputAllpassLengths[i], 4092));
  }
  for (std::size_t h = 0; h < mHalves.size(); ++h) {
    Half& half = mHalves[h];
    half.modulationBase = static_cast<double>(RoundedLength(scale * kModulationBase[h], 65532));
    half.modulatedAllpass.SetCoefficient(kModulatedCoefficient);
    half.delay1Length = RoundedLength(scale * kDelay1[h], 65532);
    half.allpass2.SetLength(RoundedLength(scale * kAllpass2[h], 65532));
    half.allpass2.SetCoefficient(kAllpass2Coefficient);
    half.delay2Length = RoundedLength(scale * kDelay2[h], 65532);
  }
  for (std::size_t i = 0; i < kLeftTaps.size(); ++i) {
    mTaps.left[i] = RoundedLength(scale * kLeftTaps[i], 65532);
    mTaps.right[i] = RoundedLength(scale * kRightTaps[i], 65532);
  }
  // The excursion scales with the rate like the lengths.
  mExcursion = kExcursion * scale;
  // Every output tap sits inside its line's own length, so the lengths
  // bound how far back each line is read.
  for (Half& half : mHalves) {
    // The modulated allpass reaches back its base plus the full excursion.
    half.modulatedAllpass.SetModulatedReach(half.modulationBase + mExcursion);
    half.delay1.SetReach(half.delay1Length);
    half.delay2.SetReach(half.delay2Length);
  }
  mLfoIncrement = 2.0 * std::numbers::pi * kLfoHz / mSampleRate;
  // The limit starts at kRun, and every output tap age is then put through RunClearOf with the
  // current limit.
  mRunLimit = kRun;
  const auto limitBy = [this](const auto& line, std::int64_t age) { mRunLimit = line.RunClearOf(age, mRunLimit); };
  for (std::size_t h = 0; h < mHalves.size(); ++h) {
    // Each half's lines are read by both outputs.
    const Half& half = mHalves[h];
    // Taps 0..3 of an output read the other half and taps 4..6 its own, with the same
    // index-to-line map, so each half is checked against both tap sets.
    const auto& own = h == 0 ? mTaps.left : mTaps.right;
    const auto& other = h == 0 ? mTaps.right : mTaps.left;
    for (const auto* taps : {&own, &other}) {
      limitBy(half.delay1, (*taps)[0]);
      limitBy(half.delay1, (*taps)[1]);
      limitBy(half.allpass2.Line(), (*taps)[2]);
      limitBy(half.delay2, (*taps)[3]);
      limitBy(half.delay1, (*taps)[4]);
      limitBy(half.allpass2.Line(), (*taps)[5]);
      limitBy(half.delay2, (*taps)[6]);
    }
  }
  // Rederives diffusion, decay gain and damping from the stored settings for the new rate, then
  // clears.
  SetDiffusion(mDiffusion);
  SetDecay(mDecaySeconds);
  ApplyDamping();
  Reset();
}

void PlateCore::Reset() {
  mDiffuser.Clear();
  for (auto& half : mHalves) half.Clear();
  mLfoPhase = 0.0;
}

void PlateCore::PlaceLines(LinePlacer& placer) {
  mDiffuser.Place(placer);
  for (Half& half : mHalves) {
    half.modulatedAllpass.Place(placer);
    half.delay1.Place(placer);
    half.allpass2.Place(placer);
    half.delay2.Place(placer);
  }
}

void PlateCore::SetDecay(double seconds) {
  // Floored at 1 microsecond so the division below never divides by zero.
  mDecaySeconds = std::max(seconds, 1e-6);
  // gain = 10^(-1.0881 / T). T = 4 s gives 10^-0.272, about 0.535. The clamp holds every setting
  // within 0.05..0.95.
  mDecayGain = std::clamp(std::pow(10.0, -kDecayExponent / mDecaySeconds), 0.05, 0.95);
}

void PlateCore::SetDamping(double amount) {
  mDamping = ClampUnit(amount);
  mDampingSet = true;
  ApplyDamping();
}

void PlateCore::ApplyDamping() {
  // Cutoff = 200 * 80^(1 - damping): 0 gives 16000 Hz, 1 gives 200 Hz. Until SetDamping runs, the
  // coefficient is left as it is.
  if (mDampingSet) mDampingCoefficient = OnePoleLowpassCoefficient(200.0 * std::pow(80.0, 1.0 - mDamping), mSampleRate);
}

void PlateCore::SetDiffusion(double amount) {
  mDiffusion = ClampUnit(amount);
  mDiffuser.SetDiffusion(mDiffusion, kInputAllpassScale);
}

void PlateCore::StepLfo() {
  mLfoPhase += mLfoIncrement;
  // The phase stays in 0..2pi, one wrap per step.
  if (mLfoPhase >= 2.0 * std::numbers::pi) mLfoPhase -= 2.0 * std::numbers::pi;
}

bool PlateCore::WroteSilence(int n) const {
  const auto count = static_cast<std::size_t>(n);
  if (!mDiffuser.LastWritesZero(count)) return false;
  for (const Half& half : mHalves) {
    // The damping and output states must be zero bits too, not only the lines' recent writes.
    if (!ZeroBits(half.damping, half.output) || !half.modulatedAllpass.LastWritesZero(count) ||
        !half.delay1.LastWritesZero(count) || !half.allpass2.LastWritesZero(count) ||
        !half.delay2.LastWritesZero(count)) {
      return false;
    }
  }
  return true;
}

std::int64_t PlateCore::LongestCycle() const {
  // The longest cycle over the diffuser and all eight tank lines.
  std::size_t longest = mDiffuser.Cycle();
  for (const Half& half : mHalves) {
    longest = std::max({longest, half.modulatedAllpass.Cycle(), half.delay1.Cycle(), half.allpass2.Cycle(),
                        half.delay2.Cycle()});
  }
  return static_cast<std::int64_t>(longest);
}

void PlateCore::AdvanceClocks(int n) {
  // Over skipped frames only the LFO moves here.
  for (int i = 0; i < n; ++i) StepLfo();
}

template <bool kFull>
void PlateCore::StepTank(double in) {
  const double u = mDiffuser.Process(in);

  const double modulationLeft = std::sin(mLfoPhase);
  const double modulationRight = -modulationLeft;  // sin(phase + pi)
  // The phase advances after it is read, as AdvanceClocks does.
  StepLfo();

  Half& l = mHalves[0];
  Half& r = mHalves[1];
  // Both outputs are taken before either half runs, so each half hears the other's output from the
  // previous frame.
  const double previousLeft = l.output;
  const double previousRight = r.output;
  l.Process<kFull>(u + mDecayGain * previousRight, modulationLeft, mExcursion, mDecayGain, mDampingCoefficient);
  r.Process<kFull>(u + mDecayGain * previousLeft, modulationRight, mExcursion, mDecayGain, mDampingCoefficient);
}

void PlateCore::Process(double in, double* left, double* right) {
  StepTank<false>(in);
  const Half& l = mHalves[0];
  const Half& r = mHalves[1];
  const auto& tl = mTaps.left;
  const auto& tr = mTaps.right;
  *left = kOutputLevel * (r.delay1.Tap(tl[0]) + r.delay1.Tap(tl[1]) - r.allpass2.Tap(tl[2]) + r.delay2.Tap(tl[3]) -
                          l.delay1.Tap(tl[4]) - l.allpass2.Tap(tl[5]) - l.delay2.Tap(tl[6]));
  *right = kOutputLevel * (l.delay1.Tap(tr[0]) + l.delay1.Tap(tr[1]) - l.allpass2.Tap(tr[2]) + l.delay2.Tap(tr[3]) -
                           r.delay1.Tap(tr[4]) - r.allpass2.Tap(tr[5]) - r.delay2.Tap(tr[6]));
}

// Any line not yet full sends the whole run through the filling form.
bool PlateCore::LinesFull() const {
  for (const Half& half : mHalves) {
    if (!half.modulatedAllpass.Line().Full() || !half.delay1.Full() || !half.allpass2.Line().Full() ||
        !half.delay2.Full()) {
      return false;
    }
  }
  return true;
}

void PlateCore::ProcessBlock(const double* in, double* left, double* right, int n) {
  int i = 0;
  while (i < n) {
    // A run never exceeds mRunLimit. A single frame goes through Process instead.
    const int run = std::min(n - i, mRunLimit);
    if (run < 2) {
      PlateCore::Process(in[i], left + i, right + i);
      ++i;
    } else {
      // Checked once, at the start of each run.
      if (LinesFull()) {
        RunOf<true>(in + i, left + i, right + i, run);
      } else {
        RunOf<false>(in + i, left + i, right + i, run);
      }
      i += run;
    }
  }
}

// Process's outputs with the same reads and the same additions and
// subtractions in the same order per frame: the output reads come after
// the run's writes, which stay clear of them. While the lines fill (kFull
// false), a read of a sample older than their last clear is +0, as in
// Process.
template <bool kFull>
void PlateCore::RunOf(const double* in, double* left, double* right, int n) {
  using Into = FixedDelayLine<kTankSize>::Into;
  // What each half's read lines held before the run: delay 1, allpass 2,
  // delay 2.
  std::array<std::array<std::size_t, 3>, 2> written{};
  // Write counts are taken before the run's writes, so reads from before the last clear come out
  // +0.
  if constexpr (!kFull) {
    for (std::size_t h = 0; h < mHalves.size(); ++h) {
      const Half& half = mHalves[h];
      written[h] = {half.delay1.Written(), half.allpass2.Line().Written(), half.delay2.Written()};
    }
  }
  // All of the run's tank steps come first, then all the output reads.
  for (int i = 0; i < n; ++i) StepTank<kFull>(in[i]);
  // An output: four reads of the other half's lines, three of its own.
  const auto sumTaps = [n, &written](const Half& other, std::size_t o, const Half& own, std::size_t m,
                                     const auto& taps, double* sum) {
    // kFirst starts the sum and later reads add or subtract, in Process's order and signs, so each
    // frame's sum rounds the same.
    AddRunTaps<kFull, Into::kFirst>(other.delay1, taps[0], sum, n, written[o][0]);
    AddRunTaps<kFull, Into::kAdd>(other.delay1, taps[1], sum, n, written[o][0]);
    AddRunTaps<kFull, Into::kSubtract>(other.allpass2.Line(), taps[2], sum, n, written[o][1]);
    AddRunTaps<kFull, Into::kAdd>(other.delay2, taps[3], sum, n, written[o][2]);
    AddRunTaps<kFull, Into::kSubtract>(own.delay1, taps[4], sum, n, written[m][0]);
    AddRunTaps<kFull, Into::kSubtract>(own.allpass2.Line(), taps[5], sum, n, written[m][1]);
    AddRunTaps<kFull, Into::kSubtract>(own.delay2, taps[6], sum, n, written[m][2]);
  };
  // Left unset on purpose, since kFirst fills them; n is at most mRunLimit, which is at most kRun.
  std::array<double, kRun> sumLeft;
  std::array<double, kRun> sumRight;
  sumTaps(mHalves[1], 1, mHalves[0], 0, mTaps.left, sumLeft.data());
  sumTaps(mHalves[0], 0, mHalves[1], 1, mTaps.right, sumRight.data());
  for (int i = 0; i < n; ++i) {
    // The level is applied after summing, as in Process.
    left[i] = kOutputLevel * sumLeft[static_cast<std::size_t>(i)];
    right[i] = kOutputLevel * sumRight[static_cast<std::size_t>(i)];
  }
}

}  // namespace tarn::dsp
