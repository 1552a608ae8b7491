#include "dsp/Reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/IdleSkipping.h"
#include "dsp/ModulationMath.h"
#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

constexpr double kInputLowPassHz = 9000.0;
constexpr double kCrossfadeSeconds = 0.05;
constexpr double kMaxPreDelaySeconds = 0.2;

}  // namespace

Reverb::Reverb() {
  ApplySampleRate();
  Reset();
}

ReverbCore& Reverb::CoreAt(int core) {
  if (core == kHall) return mHall;
  if (core == kRoom) return mRoom;
  return mPlate;
}

const ReverbCore& Reverb::CoreAt(int core) const {
  if (core == kHall) return mHall;
  if (core == kRoom) return mRoom;
  return mPlate;
}

void Reverb::ApplySampleRate() {
  const double rate = SampleRate();
  mInputCoefficient = OnePoleLowpassCoefficient(kInputLowPassHz, rate);
  mWeightStep = 1.0 / std::max(1.0, std::trunc(kCrossfadeSeconds * rate + 0.5));
  for (int c = 0; c < kCoreCount; ++c) CoreAt(c).Prepare(rate);
  // A new pre-delay may read anywhere in its line.
  mQuietFramesToEnd = static_cast<std::int64_t>(mPreDelayLine.Cycle());
  for (int c = 0; c < kCoreCount; ++c) mQuietFramesToEnd = std::max(mQuietFramesToEnd, CoreAt(c).LongestCycle());
  ApplyPreDelay();
  ApplyTone();
}

void Reverb::Reset() {
  mPreDelayLine.Clear();
  mInputState = 0.0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
  for (int c = 0; c < kCoreCount; ++c) {
    ResetCore(c);
    mWeight[c] = mTarget[c];
  }
}

void Reverb::ResetCore(int core) {
  CoreAt(core).Reset();
  mCoreClear[static_cast<std::size_t>(core)] = true;
}

void Reverb::PlaceLines(LinePlacer& placer) {
  mPreDelayLine.Place(placer);
  for (int c = 0; c < kCoreCount; ++c) CoreAt(c).PlaceLines(placer);
}

void Reverb::ApplyPreDelay() {
  mPreDelaySamples = std::min(mPreDelaySeconds * SampleRate(), kMaxPreDelaySamples);
}

void Reverb::ApplyTone() {
  mToneCoefficient = mToneHz > 0.0 ? OnePoleLowpassCoefficient(mToneHz, SampleRate()) : 1.0;
}

void Reverb::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      SwitchMode(std::clamp(RoundHalfAway(2.0 * value), 0, 2));
      break;
    case 1:
      mPreDelaySeconds = kMaxPreDelaySeconds * value;
      ApplyPreDelay();
      break;
    case 2: {
      const double seconds = 0.3 * std::pow(100.0 / 3.0, value);
      for (int c = 0; c < kCoreCount; ++c) CoreAt(c).SetDecay(seconds);
      break;
    }
    case 3:
      for (int c = 0; c < kCoreCount; ++c) CoreAt(c).SetDamping(value);
      break;
    case 4:
      for (int c = 0; c < kCoreCount; ++c) CoreAt(c).SetDiffusion(value);
      break;
    case 5:
      mToneHz = 1000.0 * std::pow(16.0, value);
      ApplyTone();
      break;
    case 6:
      mWidth = 2.0 * value;
      break;
    case 7:
      mDry = std::cos(value * std::numbers::pi / 2.0);
      mWet = std::sin(value * std::numbers::pi / 2.0);
      break;
    default:
      break;
  }
}

void Reverb::SwitchMode(int core) {
  if (core == mMode) return;
  // A silent core starts clean; one still fading out keeps its tail and
  // simply turns round.
  if (mWeight[core] <= 0.0) ResetCore(core);
  mMode = core;
  for (int c = 0; c < kCoreCount; ++c) mTarget[c] = c == core ? 1.0 : 0.0;
}

bool Reverb::WroteSilence(int n) const {
  if (!ZeroBits(mInputState, mToneLeft, mToneRight) || !mPreDelayLine.LastWritesZero(static_cast<std::size_t>(n))) {
    return false;
  }
  for (int c = 0; c < kCoreCount; ++c) {
    if (Live(c) && !CoreAt(c).WroteSilence(n)) return false;
  }
  return true;
}


// Only the chosen core runs while the weights are settled.
void Reverb::AdvanceClocks(int n) { CoreAt(mMode).AdvanceClocks(n); }

double Reverb::NextCoreInput(double dryLeft, double dryRight) {
  mPreDelayLine.Write((dryLeft + dryRight) / 2.0);
  // Age 1 is the sample just written, so a pre-delay of 0 reads it.
  const double delayed = mPreDelayLine.TapInterpolated(mPreDelaySamples + 1.0);
  mInputState = FlushNegligible(mInputState + (delayed - mInputState) * mInputCoefficient);
  return mInputState;
}

// Once the pre-delay line is full, the chunk's writes come first and its
// reads after them, frame by frame side by side (see FixedDelayLine::
// AddTapsOfLastWrites), with the reads TapInterpolated makes; a read the
// chunk's writes would reach goes frame by frame.
void Reverb::CoreInputs(const double* left, const double* right, double* in, int n) {
  const auto read = FixedDelayLine<kPreDelaySize>::Split(mPreDelaySamples + 1.0);
  if (!mPreDelayLine.Full() || mPreDelayLine.RunClearOf(read.whole, n) < n) {
    for (int i = 0; i < n; ++i) in[i] = NextCoreInput(left[i], right[i]);
    return;
  }
  for (int i = 0; i < n; ++i) mPreDelayLine.Write((left[i] + right[i]) / 2.0);
  mPreDelayLine.AddTapsOfLastWrites<FixedDelayLine<kPreDelaySize>::Into::kFirst>(read.whole, read.fraction, in, n);
  // The filter's state in a local: written to the member every frame, it
  // would be stored and read back in the middle of the recursion.
  double state = mInputState;
  for (int i = 0; i < n; ++i) {
    state = FlushNegligible(state + (in[i] - state) * mInputCoefficient);
    in[i] = state;
  }
  mInputState = state;
}

void Reverb::MixFrame(const double* coreLeft, const double* coreRight, double* left, double* right) {
  double wetLeft = 0.0;
  double wetRight = 0.0;
  // The last step lands on the target exactly even where the sum of the
  // steps rounds just short of it, so a fade always takes its count.
  const double landing = mWeightStep * (1.0 + 1e-9);
  for (int c = 0; c < kCoreCount; ++c) {
    if (std::fabs(mTarget[c] - mWeight[c]) <= landing) {
      mWeight[c] = mTarget[c];
    } else {
      mWeight[c] += mWeight[c] < mTarget[c] ? mWeightStep : -mWeightStep;
    }
    wetLeft += mWeight[c] * coreLeft[c];
    wetRight += mWeight[c] * coreRight[c];
  }
  MixWet(wetLeft, wetRight, mToneLeft, mToneRight, left, right);
}

inline void Reverb::MixWet(double wetLeft, double wetRight, double& toneLeft, double& toneRight, double* left,
                           double* right) const {
  toneLeft = FlushNegligible(toneLeft + (wetLeft - toneLeft) * mToneCoefficient);
  toneRight = FlushNegligible(toneRight + (wetRight - toneRight) * mToneCoefficient);

  const double side = (toneLeft - toneRight) / 2.0 * mWidth;
  const double mid = (toneLeft + toneRight) / 2.0;
  const double dryLeft = *left;
  const double dryRight = *right;
  *left = (mid + side) * mWet + dryLeft * mDry;
  *right = (mid - side) * mWet + dryRight * mDry;
}

void Reverb::Process(double* left, double* right) {
  const double in = NextCoreInput(*left, *right);
  std::array<double, kCoreCount> outLeft{};
  std::array<double, kCoreCount> outRight{};
  const bool inputSilent = ZeroBits(in);
  for (int c = 0; c < kCoreCount; ++c) {
    if (!Live(c)) continue;
    CoreAt(c).Process(in, &outLeft[c], &outRight[c]);
    if (!inputSilent) mCoreClear[static_cast<std::size_t>(c)] = false;
  }
  MixFrame(outLeft.data(), outRight.data(), left, right);
}

void Reverb::ProcessBlock(double* left, double* right, int n) {
  for (int start = 0; start < n; start += kChunk) ProcessChunk(left + start, right + start, std::min(kChunk, n - start));
}

// Process frame by frame, stage by stage. Targets only change between
// blocks, so a core that runs at the first frame of a chunk runs in every
// frame of it; one whose fade-out ends inside the chunk runs on to its end,
// which is not heard (its weight is 0) and not kept (it restarts clean when
// chosen again).
void Reverb::ProcessChunk(double* left, double* right, int n) {
  std::array<double, kChunk> in;
  CoreInputs(left, right, in.data(), n);

  std::array<std::array<double, kChunk>, kCoreCount> coreLeft;
  std::array<std::array<double, kChunk>, kCoreCount> coreRight;
  const bool skipping = IdleSkipping();
  bool inputSilent = false;
  bool silenceKnown = false;  // looked at only when a clear core runs
  for (int c = 0; c < kCoreCount; ++c) {
    double* outL = coreLeft[static_cast<std::size_t>(c)].data();
    double* outR = coreRight[static_cast<std::size_t>(c)].data();
    bool& clear = mCoreClear[static_cast<std::size_t>(c)];
    if (Live(c) && clear) {
      if (!silenceKnown) {
        inputSilent = AllZeroBits(in.data(), n);
        silenceKnown = true;
      }
      clear = inputSilent;
    }
    if (!Live(c) || (clear && skipping)) {
      // A clear core's block of +0 would be +0 and leave it clear.
      if (Live(c)) CoreAt(c).AdvanceClocks(n);
      std::fill(outL, outL + n, 0.0);
      std::fill(outR, outR + n, 0.0);
    } else if (c == kHall) {
      mHall.ProcessBlock(in.data(), outL, outR, n);
    } else if (c == kPlate) {
      mPlate.ProcessBlock(in.data(), outL, outR, n);
    } else {
      mRoom.ProcessBlock(in.data(), outL, outR, n);
    }
  }
  if (mWeight == mTarget) {
    // No crossfade: the weights are 1 for the chosen core and 0 for the
    // others, whose outputs are zeros, so the weighted sum is the chosen
    // core's output plus +0 (which only turns -0 into +0), as MixFrame adds.
    const double* heardLeft = coreLeft[static_cast<std::size_t>(mMode)].data();
    const double* heardRight = coreRight[static_cast<std::size_t>(mMode)].data();
    double toneLeft = mToneLeft;
    double toneRight = mToneRight;
    for (int i = 0; i < n; ++i) {
      MixWet(heardLeft[i] + 0.0, heardRight[i] + 0.0, toneLeft, toneRight, left + i, right + i);
    }
    mToneLeft = toneLeft;
    mToneRight = toneRight;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double frameLeft[kCoreCount] = {coreLeft[0][k], coreLeft[1][k], coreLeft[2][k]};
    const double frameRight[kCoreCount] = {coreRight[0][k], coreRight[1][k], coreRight[2][k]};
    MixFrame(frameLeft, frameRight, left + i, right + i);
  }
}

}  // namespace tarn::dsp
