/*
 * Builds a stereo hall from mono input. The input passes through four allpass stages into an
 * eight-line Hadamard network. Each side sums twelve taps: three depths on the even lines for the
 * left, and on the odd lines for the right. That sum is then scaled by 1/sqrt(12) and reduced by
 * part of a 180 Hz low-pass of itself. Prepare must run for each sample rate, because it sets the
 * lengths, the taps and mRunLimit, reapplies the settings and clears the state. ProcessBlock
 * splits a block into runs of at most mRunLimit frames, and RunOf gives the same output as Step
 * frame by frame.
 */
#include "dsp/HallCore.h"

#include <algorithm>
#include <cmath>

#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {
namespace {

// Line lengths run from 65 to 165 ms. The 32760-sample cap plus the 3-sample LFO depth and 2 gives
// a reach of at most 32765, which fits the 32768-sample lines.
constexpr HadamardFdnDesign kHallNetwork = {
    {0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165},
    32760,
    {0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49},
    3.0,
};
constexpr std::array<double, 4> kAllpassSeconds = {0.0047, 0.0098, 0.0175, 0.0314};
constexpr std::array<double, 4> kAllpassScale = {0.65, 0.6, 0.55, 0.5};
// Three reads per line (12 per side) at these fractions of its length.
constexpr std::array<double, 3> kTapDepths = {0.6, 0.85, 1.0};
// 3 x mean line length (0.113875 s): the exponent of 60 dB over the decay.
constexpr double kDecayExponent = 0.341625;
constexpr double kTrimHz = 180.0;
constexpr double kTrimAmount = 0.108749;

}  // namespace

HallCore::HallCore() : mNetwork(kHallNetwork) { Prepare(kDefaultSampleRate); }

void HallCore::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  for (std::size_t i = 0; i < kAllpassSeconds.size(); ++i) {
    // At 48 kHz the longest stage is 0.0314 x 48000, about 1507 samples, well under the 8188 cap.
    mDiffuser.SetLength(i, RoundedLength(kAllpassSeconds[i] * mSampleRate, 8188));
  }
  mNetwork.Prepare(mSampleRate);
  for (std::size_t d = 0; d < kTapDepths.size(); ++d) {
    for (int k = 0; k < HadamardFdn<32768>::kLines; ++k) {
      const double age = static_cast<double>(mNetwork.Length(k)) * kTapDepths[d];
      const double whole = std::floor(age);
      mOutputTaps[d][k] = {static_cast<std::int64_t>(whole), age - whole};
    }
  }
  // Each output tap may lower the limit, so that a run's writes stay clear of what its reads see.
  mRunLimit = kRun;
  for (const auto& taps : mOutputTaps) {
    for (int k = 0; k < HadamardFdn<32768>::kLines; ++k) {
      mRunLimit = mNetwork.Line(k).RunClearOf(taps[k].age, mRunLimit);
    }
  }
  // Reapplies the settings for the new rate; the damping coefficients depend on it.
  SetDiffusion(mDiffusion);
  SetDecay(mDecaySeconds);
  ApplyDamping();
  mTrimCoefficient = OnePoleLowpassCoefficient(kTrimHz, mSampleRate);
  Reset();
}

void HallCore::Reset() {
  mDiffuser.Clear();
  mNetwork.Clear();
  mTrimLeft = 0.0;
  mTrimRight = 0.0;
}

void HallCore::PlaceLines(LinePlacer& placer) {
  mDiffuser.Place(placer);
  mNetwork.Place(placer);
}

void HallCore::SetDecay(double seconds) {
  mDecaySeconds = std::max(seconds, 1e-6);
  // Examples: a 2 s decay gives 10^(-0.341625/2), about 0.675. The clamp takes over below about
  // 0.65 s (0.3) and above about 78 s (0.99).
  mNetwork.SetFeedbackGain(std::clamp(std::pow(10.0, -kDecayExponent / mDecaySeconds), 0.3, 0.99));
}

void HallCore::SetDamping(double amount) {
  mDamping = ClampUnit(amount);
  mDampingSet = true;
  ApplyDamping();
}

void HallCore::ApplyDamping() {
  // Until SetDamping is first called, the damping outputs stay 0, so the network feeds nothing
  // back.
  if (!mDampingSet) {
    mNetwork.ClearDamping();
    return;
  }
  // Amount 0 puts the low-pass at 16 kHz, 1 at 200 Hz, and 0.5 at about 1789 Hz.
  mNetwork.SetDampingFrequency(200.0 * std::pow(80.0, 1.0 - mDamping), mSampleRate);
}

void HallCore::SetDiffusion(double amount) {
  mDiffusion = ClampUnit(amount);
  mDiffuser.SetDiffusion(mDiffusion, kAllpassScale);
}

bool HallCore::WroteSilence(int n) const {
  const auto count = static_cast<std::size_t>(n);
  return ZeroBits(mTrimLeft, mTrimRight) && mDiffuser.LastWritesZero(count) && mNetwork.LastWritesZero(count);
}

std::int64_t HallCore::LongestCycle() const {
  return static_cast<std::int64_t>(std::max(mDiffuser.Cycle(), mNetwork.Cycle()));
}

// Only the LFOs move; the lines and the trim states are left as they are.
void HallCore::AdvanceClocks(int n) { mNetwork.AdvanceLfos(n); }

void HallCore::Process(double in, double* left, double* right) {
  if (mNetwork.Full()) {
    Step<true>(in, left, right);
  } else {
    Step<false>(in, left, right);
  }
}

template <bool kFull>
void HallCore::Step(double in, double* left, double* right) {
  mNetwork.Step<kFull>(mDiffuser.Process(in));

  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (const auto& taps : mOutputTaps) {
    // Three depths of four lines per side give twelve taps each, which is why the sum is scaled by
    // 1/sqrt(12).
    for (int k = 0; k < HadamardFdn<32768>::kLines; k += 2) {
      sumLeft += mNetwork.TapOf<kFull>(k, taps[k].age, taps[k].fraction);
      sumRight += mNetwork.TapOf<kFull>(k + 1, taps[k + 1].age, taps[k + 1].fraction);
    }
  }
  const double norm = 1.0 / std::sqrt(12.0);
  sumLeft *= norm;
  sumRight *= norm;

  // Subtracting 0.108749 of the 180 Hz low-pass leaves a gain of 0.891 at DC, about -1 dB, while
  // high frequencies pass almost unchanged.
  mTrimLeft = FlushNegligible(mTrimLeft + (sumLeft - mTrimLeft) * mTrimCoefficient);
  mTrimRight = FlushNegligible(mTrimRight + (sumRight - mTrimRight) * mTrimCoefficient);
  *left = sumLeft - kTrimAmount * mTrimLeft;
  *right = sumRight - kTrimAmount * mTrimRight;
}

void HallCore::ProcessBlock(const double* in, double* left, double* right, int n) {
  int i = 0;
  while (i < n) {
    // Runs shorter than two frames, including every run when mRunLimit is 1, go through Process
    // one frame at a time.
    const int run = std::min(n - i, mRunLimit);
    if (run < 2) {
      Process(in[i], left + i, right + i);
      ++i;
    } else if (mNetwork.Full()) {
      RunFull(in + i, left + i, right + i, run);
      i += run;
    } else {
      RunOf<false>(in + i, left + i, right + i, run);
      i += run;
    }
  }
}

// The outputs of Step<kFull>, with the same additions in the same order per
// frame: the network's writes of the whole run come first, which moves no
// output read, as the run stays clear of them. While the lines fill
// (kFull false), a read of a sample older than their last clear is +0, as
// in Step<false>.
template <bool kFull>
void HallCore::RunOf(const double* in, double* left, double* right, int n) {
  std::array<std::size_t, HadamardFdn<32768>::kLines> written{};
  if constexpr (kFull) {
    if (mDiffuser.Full()) {
      for (int i = 0; i < n; ++i) mNetwork.Step<true>(mDiffuser.ProcessFull(in[i]));
    } else {
      for (int i = 0; i < n; ++i) mNetwork.Step<true>(mDiffuser.Process(in[i]));
    }
  } else {
    // The write counts from before the run let the tap sums treat anything older than the last
    // clear as +0.
    for (int k = 0; k < HadamardFdn<32768>::kLines; ++k) written[k] = mNetwork.Line(k).Written();
    for (int i = 0; i < n; ++i) mNetwork.Step<false>(mDiffuser.Process(in[i]));
  }
  std::array<double, kRun> sumLeft;
  std::array<double, kRun> sumRight;
  // Only the first n entries are used, and n never exceeds kRun because each run is capped by
  // mRunLimit, which starts at kRun.
  std::fill(sumLeft.begin(), sumLeft.begin() + n, 0.0);
  std::fill(sumRight.begin(), sumRight.begin() + n, 0.0);
  const auto addTaps = [&](int k, const OutputTap& tap, double* sums) {
    if constexpr (kFull) {
      mNetwork.Line(k).AddTapsOfLastWrites(tap.age, tap.fraction, sums, n);
    } else {
      mNetwork.Line(k).AddTapsOfLastWritesSince(tap.age, tap.fraction, sums, n, written[k]);
    }
  };
  for (const auto& taps : mOutputTaps) {
    for (int k = 0; k < HadamardFdn<32768>::kLines; k += 2) {
      addTaps(k, taps[k], sumLeft.data());
      addTaps(k + 1, taps[k + 1], sumRight.data());
    }
  }
  const double norm = 1.0 / std::sqrt(12.0);
  // The trim filters' states in locals: written to the members every frame,
  // beside the output, they would be stored and read back in the middle of
  // the recursion.
  double trimLeft = mTrimLeft;
  // The states go back to the members after the loop, so Process continues from them.
  double trimRight = mTrimRight;
  for (int i = 0; i < n; ++i) {
    const double outLeft = sumLeft[static_cast<std::size_t>(i)] * norm;
    const double outRight = sumRight[static_cast<std::size_t>(i)] * norm;
    trimLeft = FlushNegligible(trimLeft + (outLeft - trimLeft) * mTrimCoefficient);
    trimRight = FlushNegligible(trimRight + (outRight - trimRight) * mTrimCoefficient);
    left[i] = outLeft - kTrimAmount * trimLeft;
    right[i] = outRight - kTrimAmount * trimRight;
  }
  mTrimLeft = trimLeft;
  mTrimRight = trimRight;
}

#if defined(TARN_AVX_FORMS)
void HallCore::RunFullAvx(const double* in, double* left, double* right, int n) { RunOf<true>(in, left, right, n); }
#endif

void HallCore::RunFull(const double* in, double* left, double* right, int n) {
#if defined(TARN_AVX_FORMS)
  // The AVX form runs the same RunOf<true>, and exists only when TARN_AVX_FORMS is defined.
  if (mUseAvx) {
    RunFullAvx(in, left, right, n);
    return;
  }
#endif
  RunOf<true>(in, left, right, n);
}

}  // namespace tarn::dsp
