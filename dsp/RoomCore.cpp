/*
 * A room reverb: each input sample passes three allpass diffusers, and the diffused signal feeds
 * both an early-reflection line and an eight-line Hadamard feedback network. Six early taps per
 * side are summed, scaled by 1/sqrt(6) and low-passed at 9 kHz. The even damped network outputs
 * form the left late signal and the odd ones the right, and late and early are mixed at 0.35 and
 * 0.65. Prepare turns the settings, kept in seconds and 0..1 amounts, into lengths and
 * coefficients for the rate and ends with Reset. ProcessBlock cuts a block into runs of at most
 * mRunLimit frames; within a run every write comes before the early reads.
 */
#include "dsp/RoomCore.h"

#include <algorithm>
#include <cmath>

#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {
namespace {

constexpr HadamardFdnDesign kRoomNetwork = {
    {0.019, 0.022, 0.025, 0.028, 0.031, 0.034, 0.037, 0.041},
    8184,
    {0.71, 0.83, 0.97, 1.13, 1.27, 1.41, 1.55, 0.89},
    5.0,
};
constexpr std::array<double, 3> kAllpassSeconds = {0.0007, 0.00885, 0.0217};
// Passed, one per stage, with the diffusion amount to the diffuser.
constexpr std::array<double, 3> kAllpassScale = {0.5, 0.5, 0.625};
// At 48000 Hz the first left tap rounds to 240 samples and the last right tap to 1608, which
// becomes the early line's reach.
constexpr std::array<double, 6> kEarlySecondsLeft = {0.005, 0.0097, 0.0142, 0.0186, 0.0234, 0.0301};
constexpr std::array<double, 6> kEarlySecondsRight = {0.0063, 0.0115, 0.0159, 0.021, 0.0267, 0.0335};
constexpr double kEarlyLowPassHz = 9000.0;
// 3 x mean line length (0.029625 s).
constexpr double kDecayExponent = 0.088875;
constexpr double kLateLevel = 0.35;
constexpr double kEarlyLevel = 0.65;

}  // namespace

// Preparing here makes the core usable at the default rate before any Prepare call.
RoomCore::RoomCore() : mNetwork(kRoomNetwork) { Prepare(kDefaultSampleRate); }

void RoomCore::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  for (std::size_t i = 0; i < kAllpassSeconds.size(); ++i) {
    // Each length is capped at 8188 samples.
    mDiffuser.SetLength(i, RoundedLength(kAllpassSeconds[i] * mSampleRate, 8188));
  }
  std::int64_t earlyReach = 1;
  for (int i = 0; i < kTapsPerSide; ++i) {
    mEarlyTapsLeft[i] = RoundedLength(kEarlySecondsLeft[i] * mSampleRate, 8188);
    mEarlyTapsRight[i] = RoundedLength(kEarlySecondsRight[i] * mSampleRate, 8188);
    earlyReach = std::max({earlyReach, mEarlyTapsLeft[i], mEarlyTapsRight[i]});
  }
  mEarlyLine.SetReach(earlyReach);
  // A run's writes must not reach the farthest early tap before it is read, so this limits
  // ProcessBlock's runs to at most kRun frames.
  mRunLimit = mEarlyLine.RunClearOf(earlyReach, kRun);
  mEarlyCoefficient = OnePoleLowpassCoefficient(kEarlyLowPassHz, mSampleRate);
  mNetwork.Prepare(mSampleRate);
  // Diffusion, decay and damping are reapplied after the network is prepared, because their
  // coefficients depend on the rate; Reset comes last and clears all state.
  SetDiffusion(mDiffusion);
  SetDecay(2.0 * mHalfDecaySeconds);
  ApplyDamping();
  Reset();
}

void RoomCore::Reset() {
  mDiffuser.Clear();
  mEarlyLine.Clear();
  mEarlyLeft = 0.0;
  mEarlyRight = 0.0;
  mNetwork.Clear();
}

void RoomCore::PlaceLines(LinePlacer& placer) {
  mDiffuser.Place(placer);
  mEarlyLine.Place(placer);
  mNetwork.Place(placer);
}

void RoomCore::SetDecay(double seconds) {
  // The floor keeps the division finite for zero or negative times, and Prepare passes back twice
  // the stored half to restore the setting.
  mHalfDecaySeconds = std::max(seconds / 2.0, 1e-6);
  // For example, a 2 s decay gives a half of 1 s and a gain of 10^-0.088875, about 0.815, which
  // lies inside the 0.05..0.97 clamp.
  mNetwork.SetFeedbackGain(std::clamp(std::pow(10.0, -kDecayExponent / mHalfDecaySeconds), 0.05, 0.97));
}

void RoomCore::SetDamping(double amount) {
  mDamping = ClampUnit(amount);
  mDampingSet = true;
  ApplyDamping();
}

void RoomCore::ApplyDamping() {
  // Before the first SetDamping the network's damping is cleared rather than set from mDamping.
  if (!mDampingSet) {
    mNetwork.ClearDamping();
    return;
  }
  // Amount 0 gives 8000 Hz and amount 1 gives 200 Hz; at 0.5, 0.5^0.85 is about 0.555, so the
  // cutoff is 200·40^0.445, about 1030 Hz.
  mNetwork.SetDampingFrequency(200.0 * std::pow(40.0, 1.0 - std::pow(mDamping, 0.85)), mSampleRate);
}

void RoomCore::SetDiffusion(double amount) {
  mDiffusion = ClampUnit(amount);
  mDiffuser.SetDiffusion(mDiffusion, kAllpassScale);
}

bool RoomCore::WroteSilence(int n) const {
  const auto count = static_cast<std::size_t>(n);
  return ZeroBits(mEarlyLeft, mEarlyRight) && mDiffuser.LastWritesZero(count) && mEarlyLine.LastWritesZero(count) &&
         mNetwork.LastWritesZero(count);
}

std::int64_t RoomCore::LongestCycle() const {
  return static_cast<std::int64_t>(std::max({mDiffuser.Cycle(), mEarlyLine.Cycle(), mNetwork.Cycle()}));
}

// The network's LFOs are the only clocks this core advances.
void RoomCore::AdvanceClocks(int n) { mNetwork.AdvanceLfos(n); }

void RoomCore::Process(double in, double* left, double* right) {
  // Step<true> runs only once every network line is full, so its reads skip the fill check.
  if (mNetwork.Full()) {
    Step<true>(in, left, right);
  } else {
    Step<false>(in, left, right);
  }
}

template <bool kFull>
void RoomCore::Step(double in, double* left, double* right) {
  const double u = mDiffuser.Process(in);

  mEarlyLine.Write(u);
  double earlyLeft = 0.0;
  double earlyRight = 0.0;
  for (int i = 0; i < kTapsPerSide; ++i) {
    earlyLeft += mEarlyLine.Tap(mEarlyTapsLeft[i]);
    earlyRight += mEarlyLine.Tap(mEarlyTapsRight[i]);
  }
  // Scales the sum of six taps.
  const double norm = 1.0 / std::sqrt(6.0);
  mEarlyLeft = FlushNegligible(mEarlyLeft + (earlyLeft * norm - mEarlyLeft) * mEarlyCoefficient);
  mEarlyRight = FlushNegligible(mEarlyRight + (earlyRight * norm - mEarlyRight) * mEarlyCoefficient);

  mNetwork.Step<kFull>(u);

  // Four lines per side, so the sum is halved.
  const double lateLeft = (mNetwork.Damped(0) + mNetwork.Damped(2) + mNetwork.Damped(4) + mNetwork.Damped(6)) / 2.0;
  const double lateRight = (mNetwork.Damped(1) + mNetwork.Damped(3) + mNetwork.Damped(5) + mNetwork.Damped(7)) / 2.0;
  *left = lateLeft * kLateLevel + kEarlyLevel * mEarlyLeft;
  *right = lateRight * kLateLevel + kEarlyLevel * mEarlyRight;
}

void RoomCore::ProcessBlock(const double* in, double* left, double* right, int n) {
  int i = 0;
  while (i < n) {
    const int run = std::min(n - i, mRunLimit);
    // With a limit of 0 or 1 the frame goes through Process; i still advances, so the loop ends.
    if (run < 2) {
      Process(in[i], left + i, right + i);
      ++i;
    } else if (mNetwork.Full() && mEarlyLine.Full()) {
      RunFull(in + i, left + i, right + i, run);
      i += run;
    } else {
      RunOf<false>(in + i, left + i, right + i, run);
      i += run;
    }
  }
}

// The outputs of Step<kFull>, with the same operations in the same order per
// frame: the early reads come after the run's writes, which stay clear of
// them, and the network never touches the early line. While the lines fill
// (kFull false), a read of a sample older than their last clear is +0, as
// in Step<false>.
template <bool kFull>
void RoomCore::RunOf(const double* in, double* left, double* right, int n) {
  std::array<double, kRun> lateLeft;
  std::array<double, kRun> lateRight;
  // The diffuser can still be filling while the other lines are full, so ProcessFull is used only
  // once it is full as well.
  const bool diffuserFull = kFull && mDiffuser.Full();
  // The write count before the run, so reads that reach older than the last clear give +0.
  const std::size_t earlyWritten = mEarlyLine.Written();
  for (int i = 0; i < n; ++i) {
    const double u = diffuserFull ? mDiffuser.ProcessFull(in[i]) : mDiffuser.Process(in[i]);
    mEarlyLine.Write(u);
    mNetwork.Step<kFull>(u);
    const auto k = static_cast<std::size_t>(i);
    lateLeft[k] = (mNetwork.Damped(0) + mNetwork.Damped(2) + mNetwork.Damped(4) + mNetwork.Damped(6)) / 2.0;
    lateRight[k] = (mNetwork.Damped(1) + mNetwork.Damped(3) + mNetwork.Damped(5) + mNetwork.Damped(7)) / 2.0;
  }
  std::array<double, kRun> earlyLeft;
  std::array<double, kRun> earlyRight;
  // AddTapsOfLastWrites accumulates, so the sums start at zero.
  std::fill(earlyLeft.begin(), earlyLeft.begin() + n, 0.0);
  std::fill(earlyRight.begin(), earlyRight.begin() + n, 0.0);
  for (int t = 0; t < kTapsPerSide; ++t) {
    if constexpr (kFull) {
      mEarlyLine.AddTapsOfLastWrites(mEarlyTapsLeft[t], 0.0, earlyLeft.data(), n);
      mEarlyLine.AddTapsOfLastWrites(mEarlyTapsRight[t], 0.0, earlyRight.data(), n);
    } else {
      mEarlyLine.AddTapsOfLastWritesSince(mEarlyTapsLeft[t], 0.0, earlyLeft.data(), n, earlyWritten);
      mEarlyLine.AddTapsOfLastWritesSince(mEarlyTapsRight[t], 0.0, earlyRight.data(), n, earlyWritten);
    }
  }
  const double norm = 1.0 / std::sqrt(6.0);
  // The early filters' states in locals: written to the members every frame,
  // beside the output, they would be stored and read back in the middle of
  // the recursion.
  double filteredLeft = mEarlyLeft;
  double filteredRight = mEarlyRight;
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    filteredLeft = FlushNegligible(filteredLeft + (earlyLeft[k] * norm - filteredLeft) * mEarlyCoefficient);
    filteredRight = FlushNegligible(filteredRight + (earlyRight[k] * norm - filteredRight) * mEarlyCoefficient);
    left[i] = lateLeft[k] * kLateLevel + kEarlyLevel * filteredLeft;
    right[i] = lateRight[k] * kLateLevel + kEarlyLevel * filteredRight;
  }
  mEarlyLeft = filteredLeft;
  mEarlyRight = filteredRight;
}

#if defined(TARN_AVX_FORMS)
void RoomCore::RunFullAvx(const double* in, double* left, double* right, int n) { RunOf<true>(in, left, right, n); }
#endif

void RoomCore::RunFull(const double* in, double* left, double* right, int n) {
#if defined(TARN_AVX_FORMS)
  // mUseAvx chooses the AVX build of the same RunOf<true>.
  if (mUseAvx) {
    RunFullAvx(in, left, right, n);
    return;
  }
#endif
  RunOf<true>(in, left, right, n);
}

}  // namespace tarn::dsp
