#include "dsp/Compressor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/FastDecibels.h"
#include "dsp/FastTanh.h"
#include "dsp/ModulationMath.h"
#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {
namespace {

// Smoothing coefficient of a one-pole with a time constant of n samples.
double TimeConstantCoefficient(double samples) { return std::exp(-1.0 / std::max(samples, 1.0)); }

constexpr double kVariMuExtraKneeDb = 12.0;
constexpr double kMaxMakeUpDb = 18.0;
// Opto: reduction (dB) at which the memory of long compression saturates.
constexpr double kOptoFullScaleDb = 18.0;
// FET: the saturator is biased by 0.08 for even harmonics; subtracting its
// output at rest keeps silence at zero.
const double kFetBias = FastTanh(1.2 * 0.08);

}  // namespace

void Compressor::ApplySampleRate() {
  mOptoRiseCoefficient = TimeConstantCoefficient(SampleRate());
  mOptoFallCoefficient = TimeConstantCoefficient(3.0 * SampleRate());
  ComputeCoefficients();
}

void Compressor::ComputeCoefficients() {
  const double attackSamples = mAttackMs * 0.001 * SampleRate();
  const double releaseSamples = mReleaseMs * 0.001 * SampleRate();
  mAttackCoefficient = TimeConstantCoefficient(attackSamples);
  mReleaseCoefficient = TimeConstantCoefficient(releaseSamples);
  mRelease5Coefficient = TimeConstantCoefficient(5.0 * releaseSamples);
  mRelease15Coefficient = TimeConstantCoefficient(15.0 * releaseSamples);
}

void Compressor::Reset() {
  mEnvelopeDb = 0.0;
  mOptoEnvelopeDb = 0.0;
  mOptoMemory = 0.0;
}

void Compressor::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mThresholdDb = 60.0 * value - 60.0;
      break;
    case 1:
      mRatio = 1.0 + 19.0 * value * value;
      mSlope = 1.0 - 1.0 / mRatio;
      break;
    case 2:
      mAttackMs = 0.1 * std::pow(2000.0, value);
      ComputeCoefficients();
      break;
    case 3:
      mReleaseMs = 5.0 * std::pow(200.0, value);
      ComputeCoefficients();
      break;
    case 4:
      mMix = value;
      break;
    case 5:
      mMode = std::clamp(RoundHalfAway(3.0 * value), 0, 3);
      break;
    case 6:
      mKneeDb = 24.0 * value;
      break;
    default:
      break;
  }
}

double Compressor::StaticReduction(double levelDb) const {
  const double knee = mKneeDb + (mMode == kVariMu ? kVariMuExtraKneeDb : 0.0);
  const double over = levelDb - mThresholdDb;
  if (knee <= 0.0) return levelDb <= mThresholdDb ? 0.0 : mSlope * over;
  if (over < -knee / 2.0) return 0.0;
  if (over > knee / 2.0) return mSlope * over;
  const double into = over + knee / 2.0;
  return mSlope * into * into / (2.0 * knee);
}

double Compressor::MakeUpDb() const { return std::min(mSlope * -mThresholdDb * 0.5, kMaxMakeUpDb); }

// A frame in steps: the detector's level in decibels, its target on the
// static curve, the envelopes that follow it (the only state carried from
// frame to frame), the gain from decibels, and the gain applied. Only the
// envelopes wait for the frame before, so the block loop runs each step over
// a pass of frames: the frames' long chains of arithmetic in the other steps
// overlap, more of them the shorter a step is. Each frame still sees exactly
// the operations of a frame on its own.
[[gnu::always_inline]] inline double Compressor::DetectorLevelDb(double dryLeft, double dryRight) {
  const double peak = std::max({std::fabs(dryLeft), std::fabs(dryRight), 1e-6});
  return FastGainToDb(peak);
}

void Compressor::KeepEnvelopes(const Envelopes& envelopes) {
  mEnvelopeDb = envelopes.db;
  mOptoEnvelopeDb = envelopes.optoDb;
  mOptoMemory = envelopes.optoMemory;
}

[[gnu::always_inline]] inline double Compressor::FollowEnvelopes(double target, Envelopes& envelopes) const {
  double& envelopeDb = envelopes.db;
  envelopeDb = FlushNegligible(
      target + (envelopeDb - target) * (target > envelopeDb ? mAttackCoefficient : mReleaseCoefficient));
  double reduction = envelopeDb;

  if (mMode == kOpto) {
    // The longer and harder it compresses, the slower it lets go: the
    // memory rises over about a second and falls over three.
    double& optoEnvelopeDb = envelopes.optoDb;
    double& optoMemory = envelopes.optoMemory;
    const double memory = optoMemory;
    const double drive = std::min(envelopeDb / kOptoFullScaleDb, 1.0);
    optoMemory =
        FlushNegligible(drive + (memory - drive) * (drive > memory ? mOptoRiseCoefficient : mOptoFallCoefficient));
    const double release =
        mRelease5Coefficient + (mRelease15Coefficient - mRelease5Coefficient) * optoMemory;
    optoEnvelopeDb = FlushNegligible(
        target + (optoEnvelopeDb - target) * (target > optoEnvelopeDb ? mAttackCoefficient : release));
    reduction = std::max(reduction, optoEnvelopeDb);
  }
  return reduction;
}

[[gnu::always_inline]] inline void Compressor::ApplyGain(double gain, double* left, double* right) const {
  const double dryLeft = *left;
  const double dryRight = *right;
  double wetLeft = gain * dryLeft;
  double wetRight = gain * dryRight;

  if (mMode == kFet) {
    wetLeft = (FastTanh(1.2 * (wetLeft + 0.08)) - kFetBias) / 1.2;
    wetRight = (FastTanh(1.2 * (wetRight + 0.08)) - kFetBias) / 1.2;
  } else if (mMode == kVariMu) {
    wetLeft -= 0.072 * wetLeft * std::fabs(wetLeft);
    wetRight -= 0.072 * wetRight * std::fabs(wetRight);
  }

  *left = (1.0 - mMix) * dryLeft + mMix * wetLeft;
  *right = (1.0 - mMix) * dryRight + mMix * wetRight;
}

void Compressor::Process(double* left, double* right) {
  Envelopes envelopes = TakeEnvelopes();
  const double reduction = FollowEnvelopes(StaticReduction(DetectorLevelDb(*left, *right)), envelopes);
  KeepEnvelopes(envelopes);
  ApplyGain(FastDbToGain(MakeUpDb() - reduction), left, right);
}

// Silence holds the detector below any threshold, so the envelopes at 0
// stay there.
bool Compressor::WroteSilence(int /*n*/) const { return ZeroBits(mEnvelopeDb, mOptoEnvelopeDb, mOptoMemory); }

void Compressor::ProcessFrames(double* left, double* right, int n) {
  constexpr int kPass = 64;
  const double makeUpDb = MakeUpDb();
  std::array<double, kPass> value;  // each frame's level, target, reduction, gain in turn
  for (int start = 0; start < n; start += kPass) {
    const int count = std::min(kPass, n - start);
    double* passLeft = left + start;
    double* passRight = right + start;
    for (int i = 0; i < count; ++i) value[i] = DetectorLevelDb(passLeft[i], passRight[i]);
    for (int i = 0; i < count; ++i) value[i] = StaticReduction(value[i]);
    Envelopes envelopes = TakeEnvelopes();
    for (int i = 0; i < count; ++i) value[i] = FollowEnvelopes(value[i], envelopes);
    KeepEnvelopes(envelopes);
    for (int i = 0; i < count; ++i) value[i] = FastDbToGain(makeUpDb - value[i]);
    for (int i = 0; i < count; ++i) ApplyGain(value[i], passLeft + i, passRight + i);
  }
}

#if defined(TARN_AVX_FORMS)
void Compressor::ProcessFramesAvx(double* left, double* right, int n) { ProcessFrames(left, right, n); }
#endif

void Compressor::ProcessBlock(double* left, double* right, int n) {
#if defined(TARN_AVX_FORMS)
  if (mUseAvx) {
    ProcessFramesAvx(left, right, n);
    return;
  }
#endif
  ProcessFrames(left, right, n);
}

}  // namespace tarn::dsp
