/*
 * Runs the header's fixed DC blocker and low-pass in place over two float channels, keeping each
 * channel's state in double between calls; Reset zeroes that state. With SSE2, Process filters
 * left and right together in one two-lane loop, built in a plain form and, where enabled, an AVX
 * form chosen by mUseAvx. Without SSE2, ProcessChannel runs once per channel. Each path performs
 * the same double operations per sample, so the state left behind does not depend on which one
 * ran.
 */
#include "core/engine/AnalogOutFilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

void AnalogOutFilter::Reset() {
  mLeft = ChannelState{};
  mRight = ChannelState{};
}

void AnalogOutFilter::Process(float* left, float* right, int count) {
  if (count < 1) return;
#if defined(__SSE2__)
#if defined(TARN_AVX_FORMS)
  if (mUseAvx) {
    ProcessBothChannelsAvx(left, right, count);
    return;
  }
#endif
  ProcessBothChannelsPlain(left, right, count);
#else
  ProcessChannel(mLeft, left, count);
  ProcessChannel(mRight, right, count);
#endif
}

#if defined(__SSE2__)
// Both channels side by side in one register (left in the low half): each
// half sees exactly the operations ProcessChannel does, in the same order,
// so the result is the same bit for bit, in half the instructions.
// Compiled once plainly and once for AVX (three-operand forms, no copies
// of the registers an operation would overwrite).
void AnalogOutFilter::ProcessBothChannels(float* left, float* right, int count) {
  const __m128d dcB0 = _mm_set1_pd(kDcB0);
  const __m128d dcB1 = _mm_set1_pd(kDcB1);
  const __m128d dcA1 = _mm_set1_pd(kDcA1);
  const __m128d lpB0 = _mm_set1_pd(kLpB0);
  const __m128d lpB1 = _mm_set1_pd(kLpB1);
  const __m128d lpB2 = _mm_set1_pd(kLpB2);
  const __m128d lpA1 = _mm_set1_pd(kLpA1);
  const __m128d lpA2 = _mm_set1_pd(kLpA2);
  // _mm_set_pd takes the high lane first, so right goes in the high half and left in the low,
  // matching the storel/storeh pairs at the end.
  __m128d dcInput = _mm_set_pd(mRight.dcInput, mLeft.dcInput);
  __m128d dcOutput = _mm_set_pd(mRight.dcOutput, mLeft.dcOutput);
  __m128d s1 = _mm_set_pd(mRight.s1, mLeft.s1);
  __m128d s2 = _mm_set_pd(mRight.s2, mLeft.s2);
  for (int i = 0; i < count; ++i) {
    // Loads one float from each channel, interleaves them into the two low lanes and widens them
    // to doubles, left low and right high.
    const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
    // DC blocker: d = b0 x + b1 x[n-1] - a1 d[n-1], with the previous input and output carried in
    // dcInput and dcOutput.
    const __m128d d =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(dcB0, x), _mm_mul_pd(dcB1, dcInput)), _mm_mul_pd(dcA1, dcOutput));
    dcInput = x;
    dcOutput = d;
    // Transposed direct form II: y uses the old s1, then s1 and s2 are rebuilt from d and this y,
    // s1 taking the old s2.
    const __m128d y = _mm_add_pd(_mm_mul_pd(lpB0, d), s1);
    s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(lpB1, d), _mm_mul_pd(lpA1, y)), s2);
    s2 = _mm_sub_pd(_mm_mul_pd(lpB2, d), _mm_mul_pd(lpA2, y));
    // Narrowing leaves left in lane 0 and right in lane 1; the shuffle brings lane 1 down for the
    // right channel's store.
    const __m128 out = _mm_cvtpd_ps(y);
    _mm_store_ss(left + i, out);
    _mm_store_ss(right + i, _mm_shuffle_ps(out, out, 1));
  }
  // Each lane goes back to its channel's state, so the next call continues from here on either
  // path.
  _mm_storel_pd(&mLeft.dcInput, dcInput);
  _mm_storeh_pd(&mRight.dcInput, dcInput);
  _mm_storel_pd(&mLeft.dcOutput, dcOutput);
  _mm_storeh_pd(&mRight.dcOutput, dcOutput);
  _mm_storel_pd(&mLeft.s1, s1);
  _mm_storeh_pd(&mRight.s1, s1);
  _mm_storel_pd(&mLeft.s2, s2);
  _mm_storeh_pd(&mRight.s2, s2);
}

// Each wrapper instantiates the same inline body in its own form.
void AnalogOutFilter::ProcessBothChannelsPlain(float* left, float* right, int count) {
  ProcessBothChannels(left, right, count);
}

#if defined(TARN_AVX_FORMS)
void AnalogOutFilter::ProcessBothChannelsAvx(float* left, float* right, int count) {
  ProcessBothChannels(left, right, count);
}
#endif
#endif

void AnalogOutFilter::ProcessChannel(ChannelState& state, float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    // The sample is widened to double and rounded back to float only at the store, so the state
    // never drops to float precision.
    const double x = samples[i];
    const double d = kDcB0 * x + kDcB1 * state.dcInput - kDcA1 * state.dcOutput;
    state.dcInput = x;
    state.dcOutput = d;
    const double y = kLpB0 * d + state.s1;
    state.s1 = kLpB1 * d - kLpA1 * y + state.s2;
    state.s2 = kLpB2 * d - kLpA2 * y;
    samples[i] = static_cast<float>(y);
  }
}

}  // namespace tarn
