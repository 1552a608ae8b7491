/*
 * Runs the final gain, mute ramp and DC blocker over each output frame. ProcessBlock goes to
 * ProcessFrames, which takes the per-sample Process path while anything changes, and a fused
 * gain-then-DC loop (SSE2, AVX or scalar) once gain is steady and no ramp is pending or running.
 * Fade requests from any thread wait in mFadeRequest until NextMuteFactor or SamplesUntilSilent
 * calls TakeFadeRequest on the audio thread, which moves them into the ramp fields that only that
 * thread touches. Prepare sets the coefficients and clears the filter and ramp state, so it must
 * run before processing.
 */
#include "core/plugin/OutputStage.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

void OutputStage::Prepare(double sampleRate) {
  const double rate = SanitizeSampleRate(sampleRate);
  mSampleRate.store(rate, std::memory_order_relaxed);
  // One-pole coefficient for a 10 ms time constant: at 48000 that is 480 samples, so 1 -
  // exp(-1/480) ≈ 0.00208 of the remaining distance per sample.
  mSmoothing = 1.0 - std::exp(-1.0 / (rate * 10.0 * 0.001));
  // 31.4159... is 2 pi x 5 Hz; at 48000 the coefficient is about 0.999346, the pole of the DC
  // blocker.
  mDcCoefficient = 1.0 - 31.41592653589793 / rate;
  mDcInput[0] = mDcInput[1] = 0.0;
  mDcOutput[0] = mDcOutput[1] = 0.0;
  mFadeRequest.store(0, std::memory_order_relaxed);
  mFadeLength = 0;
  mFadeRemaining = 0;
  mFadeStartFactor = 1.0;
  mLastMuteFactor = 1.0;
}

void OutputStage::RequestFadeRamp(double seconds) {
  const double samples = seconds * mSampleRate.load(std::memory_order_relaxed);
  // Written as a negated comparison so NaN, negative and sub-sample requests all return here.
  if (!(samples >= 1.0)) return;
  // Capped at 1e9 samples so the cast to int cannot overflow.
  const int n = samples >= 1e9 ? 1000000000 : static_cast<int>(samples);
  // Keep the longest request until the audio thread takes it.
  int pending = mFadeRequest.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads pending, and the loop stops once the stored request
  // is at least n.
  while (n > pending && !mFadeRequest.compare_exchange_weak(pending, n, std::memory_order_relaxed)) {
  }
}

void OutputStage::TakeFadeRequest() {
  // Takes the request and clears it; a request no longer than what is left of the running ramp is
  // dropped.
  const int n = mFadeRequest.exchange(0, std::memory_order_relaxed);
  if (n <= mFadeRemaining) return;
  // Start the new ramp from where the running one is, never from full gain.
  mFadeStartFactor = mFadeRemaining > 0 ? mLastMuteFactor : 1.0;
  mFadeLength = n;
  mFadeRemaining = n;
}

int OutputStage::SamplesUntilSilent() {
  if (mFadeRequest.load(std::memory_order_relaxed) != 0) TakeFadeRequest();
  if (mFadeRemaining <= 0) return 0;
  const int elapsed = mFadeLength - mFadeRemaining;
  // The fade quarter is at least one sample: lengths 1..7 give 1, and length 8 gives 2.
  const int quarter = mFadeLength / 4 < 2 ? 1 : mFadeLength / 4;
  // True only when some sample lies between fade-out and fade-in at factor 0; length 2 (quarter 1)
  // has none, so it returns 0.
  const bool hasSilence = quarter < mFadeLength - quarter;
  // Counts the samples until elapsed reaches quarter, the first silent sample.
  return hasSilence && elapsed < quarter ? quarter - elapsed : 0;
}

double OutputStage::NextMuteFactor() {
  if (mFadeRequest.load(std::memory_order_relaxed) != 0) TakeFadeRequest();
  if (mFadeRemaining <= 0) return 1.0;
  const int length = mFadeLength;
  const int remaining = mFadeRemaining;
  const int elapsed = length - remaining;
  const int quarter = length / 4 < 2 ? 1 : length / 4;
  // Samples between the two quarters keep factor 0.
  double factor = 0.0;
  // Length 8, start factor 1: elapsed 0..7 give 1, 0.5, 0, 0, 0, 0, 0, 0.5, and the next sample
  // gets 1 again from the early return.
  if (elapsed < quarter) {
    factor = mFadeStartFactor * (1.0 - static_cast<double>(elapsed) / quarter);
  } else if (elapsed >= length - quarter) {
    factor = 1.0 - static_cast<double>(remaining) / quarter;
  }
  --mFadeRemaining;
  // Kept so that a longer request arriving mid-ramp fades out from this factor.
  mLastMuteFactor = factor;
  return factor;
}

void OutputStage::ProcessBlock(const float* inLeft, const float* inRight, double* outLeft, double* outRight, int n,
                               float& peakL, float& peakR) {
  ProcessFrames(inLeft, inRight, outLeft, outRight, n, peakL, peakR);
}

void OutputStage::ProcessBlock(const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                               int n, float& peakL, float& peakR) {
  ProcessFrames(inLeft, inRight, outLeft, outRight, n, peakL, peakR);
}

#if defined(__SSE2__)
// Both channels side by side in one register (left in the low half), each
// half with exactly the operations of the plain loop in ProcessFrames, in
// its order; compiled once plainly and once for AVX (three-operand forms).
template <typename Sample>
void OutputStage::ProcessSteadyFrames(const Sample* inLeft, const Sample* inRight, double* outLeft,
                                      double* outRight, int n, float& peakL, float& peakR) {
  const __m128d scale = _mm_set1_pd(mGain);
  const __m128d r = _mm_set1_pd(mDcCoefficient);
  // All bits except the sign bit of each float; ANDing with it takes the magnitude.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128d in = _mm_loadu_pd(mDcInput);
  __m128d out = _mm_loadu_pd(mDcOutput);
  __m128 peak = _mm_setr_ps(peakL, peakR, 0.0f, 0.0f);
  for (int i = 0; i < n; ++i) {
    __m128d x;
    if constexpr (sizeof(Sample) == sizeof(float)) {
      x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&inLeft[i]), _mm_load_ss(&inRight[i])));
    } else {
      x = _mm_loadh_pd(_mm_load_sd(&inLeft[i]), &inRight[i]);
    }
    x = _mm_mul_pd(x, scale);
    // y = r·y_prev + x − x_prev, the same order as Process and the scalar loop, so the results
    // match bit for bit.
    out = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(r, out), x), in);
    in = x;
    _mm_storel_pd(&outLeft[i], out);
    _mm_storeh_pd(&outRight[i], out);
    // max(level, peak) keeps the peak unless the level is above it, as
    // std::max(peak, level) does.
    peak = _mm_max_ps(_mm_and_ps(_mm_cvtpd_ps(out), magnitude), peak);
  }
  // Unaligned stores, since the two-element member arrays are not guaranteed 16-byte alignment.
  _mm_storeu_pd(mDcInput, in);
  _mm_storeu_pd(mDcOutput, out);
  alignas(16) float peaks[4];
  _mm_store_ps(peaks, peak);
  peakL = peaks[0];
  peakR = peaks[1];
}

#if defined(TARN_AVX_FORMS)
template <typename Sample>
void OutputStage::ProcessSteadyFramesAvx(const Sample* inLeft, const Sample* inRight, double* outLeft,
                                         double* outRight, int n, float& peakL, float& peakR) {
  ProcessSteadyFrames(inLeft, inRight, outLeft, outRight, n, peakL, peakR);
}
#endif
#endif

// Each input frame is read before its output is written, so the inputs may
// be the outputs.
template <typename Sample>
void OutputStage::ProcessFrames(const Sample* inLeft, const Sample* inRight, double* outLeft, double* outRight,
                                int n, float& peakL, float& peakR) {
  // The fused loop needs a steady gain, no ramp running or waiting, and IdleSkipping() true;
  // otherwise every frame goes through Process.
  const bool steady = mGain == mGainTarget && mFadeRemaining <= 0 &&
                      mFadeRequest.load(std::memory_order_relaxed) == 0 && IdleSkipping();
  if (!steady) {
    for (int i = 0; i < n; ++i) {
      double left = inLeft[i];
      double right = inRight[i];
      // Process also advances gain smoothing and the ramp by one sample, so the loop must call it
      // once per frame.
      Process(left, right);
      outLeft[i] = left;
      outRight[i] = right;
      peakL = std::max(peakL, std::fabs(static_cast<float>(left)));
      peakR = std::max(peakR, std::fabs(static_cast<float>(right)));
    }
    return;
  }
  // The mute factor is 1 throughout: gain x 1 is the gain.
#if defined(__SSE2__)
#if defined(TARN_AVX_FORMS)
  if (mUseAvx) {
    ProcessSteadyFramesAvx(inLeft, inRight, outLeft, outRight, n, peakL, peakR);
    return;
  }
#endif
  ProcessSteadyFrames(inLeft, inRight, outLeft, outRight, n, peakL, peakR);
#else
  // Scalar form of the same filter for builds without SSE2, with state in locals and written back
  // afterwards.
  const double scale = mGain;
  const double r = mDcCoefficient;
  double inL = mDcInput[0];
  double inR = mDcInput[1];
  double outL = mDcOutput[0];
  double outR = mDcOutput[1];
  for (int i = 0; i < n; ++i) {
    const double xL = static_cast<double>(inLeft[i]) * scale;
    const double xR = static_cast<double>(inRight[i]) * scale;
    outL = r * outL + xL - inL;
    outR = r * outR + xR - inR;
    inL = xL;
    inR = xR;
    outLeft[i] = outL;
    outRight[i] = outR;
    peakL = std::max(peakL, std::fabs(static_cast<float>(outL)));
    peakR = std::max(peakR, std::fabs(static_cast<float>(outR)));
  }
  mDcInput[0] = inL;
  mDcInput[1] = inR;
  mDcOutput[0] = outL;
  mDcOutput[1] = outR;
#endif
}

void OutputStage::Process(double& left, double& right) {
  if (mGain != mGainTarget || std::isnan(mGain) || std::isnan(mGainTarget)) {
    // One smoothing step toward the target.
    mGain += (mGainTarget - mGain) * mSmoothing;
    // Snaps when within a relative 1e-9 (for target 1.0, within 2e-9), so the gain reaches exact
    // equality and the steady path can take over.
    if (std::fabs(mGainTarget - mGain) <= (std::fabs(mGainTarget) + 1.0) * 1e-9) mGain = mGainTarget;
  }
  // Called once per sample, which advances any running ramp by one step.
  const double scale = mGain * NextMuteFactor();
  double samples[2] = {left * scale, right * scale};
  for (int c = 0; c < 2; ++c) {
    const double x = samples[c];
    const double y = mDcCoefficient * mDcOutput[c] + x - mDcInput[c];
    mDcInput[c] = x;
    mDcOutput[c] = y;
    samples[c] = y;
  }
  left = samples[0];
  right = samples[1];
}

}  // namespace tarn
