#include "core/engine/ChipRateResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/base/AvxForms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TARN_AVX_FORMS)
#include <immintrin.h>
#endif

namespace tarn {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
  const double half = x / 2.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 500; ++k) {
    term *= half / k;
    const double squared = term * term;
    sum += squared;
    if (squared < 1e-17 * sum) break;
  }
  return sum;
}

constexpr double kKaiserBeta = 9.0;
// The pass band ends at 0.475 of the lower of the two rates.
constexpr double kPassFraction = 0.95;

// One output frame: each tap interpolated between two adjacent phases by t
// (phase0 + delta x t, delta being the next phase's tap less this one's, as
// float), times the history. Four partial sums per channel, tap m going to
// sum m mod 4, added pairwise at the end; the vector and the plain path do
// exactly the same float operations in the same order, so their results
// are identical bit for bit, and a channel's result does not depend on
// whether the other channel is computed with it.
//
// One frame to convolve: its kernel row and difference row, the fraction
// between them and where its taps start in the histories.
struct FrameTaps {
  const float* phase0;
  const float* delta;
  float t;
  int start;
};

#if defined(__SSE2__)
// The kernel rows are 16-byte aligned (96 floats each, from operator new);
// the histories are read at any position.
//
// Each frame's sums form one chain of dependent additions, so frames are
// convolved kFrames at a time: their chains interleave and the adder stays
// busy. Every frame still sees exactly its own operations in its own order.
// Each frame's four partial sums are added pairwise, the same order on
// both vector paths.
template <int kFrames, bool kStereo>
inline void StoreFrameSums(const __m128* sumLeft, const __m128* sumRight, float* outLeft, float* outRight) {
  for (int j = 0; j < kFrames; ++j) {
    alignas(16) float l[4];
    _mm_store_ps(l, sumLeft[j]);
    outLeft[j] = (l[0] + l[1]) + (l[2] + l[3]);
    if constexpr (kStereo) {
      alignas(16) float r[4];
      _mm_store_ps(r, sumRight[j]);
      outRight[j] = (r[0] + r[1]) + (r[2] + r[3]);
    } else {
      outRight[j] = outLeft[j];
    }
  }
}

template <int kFrames, bool kStereo>
inline void ConvolveFrames(const FrameTaps* frames, const float* left, const float* right, float* outLeft,
                           float* outRight) {
  __m128 fraction[kFrames];
  __m128 sumLeft[kFrames];
  __m128 sumRight[kFrames];
  for (int j = 0; j < kFrames; ++j) {
    fraction[j] = _mm_set1_ps(frames[j].t);
    sumLeft[j] = _mm_setzero_ps();
    sumRight[j] = _mm_setzero_ps();
  }
  for (int m = 0; m < ChipRateResampler::kTaps; m += 8) {
    for (int j = 0; j < kFrames; ++j) {
      const float* phase0 = frames[j].phase0;
      const float* delta = frames[j].delta;
      const float* l = left + frames[j].start;
      const float* r = right + frames[j].start;
      const __m128 tap0 = _mm_add_ps(_mm_load_ps(phase0 + m), _mm_mul_ps(_mm_load_ps(delta + m), fraction[j]));
      const __m128 tap1 =
          _mm_add_ps(_mm_load_ps(phase0 + m + 4), _mm_mul_ps(_mm_load_ps(delta + m + 4), fraction[j]));
      sumLeft[j] = _mm_add_ps(sumLeft[j], _mm_mul_ps(tap0, _mm_loadu_ps(l + m)));
      if constexpr (kStereo) sumRight[j] = _mm_add_ps(sumRight[j], _mm_mul_ps(tap0, _mm_loadu_ps(r + m)));
      sumLeft[j] = _mm_add_ps(sumLeft[j], _mm_mul_ps(tap1, _mm_loadu_ps(l + m + 4)));
      if constexpr (kStereo) sumRight[j] = _mm_add_ps(sumRight[j], _mm_mul_ps(tap1, _mm_loadu_ps(r + m + 4)));
    }
  }
  StoreFrameSums<kFrames, kStereo>(sumLeft, sumRight, outLeft, outRight);
}
#if defined(TARN_AVX_FORMS)
// The same on processors with AVX: eight taps are interpolated and
// multiplied in one register, and its two halves are added to the four
// partial sums one after the other, as the pass above adds its two.
template <int kFrames, bool kStereo>
__attribute__((target("avx"))) inline void ConvolveFramesAvx(const FrameTaps* frames, const float* left,
                                                              const float* right, float* outLeft, float* outRight) {
  __m256 fraction[kFrames];
  __m128 sumLeft[kFrames];
  __m128 sumRight[kFrames];
  for (int j = 0; j < kFrames; ++j) {
    fraction[j] = _mm256_set1_ps(frames[j].t);
    sumLeft[j] = _mm_setzero_ps();
    sumRight[j] = _mm_setzero_ps();
  }
  for (int m = 0; m < ChipRateResampler::kTaps; m += 8) {
    for (int j = 0; j < kFrames; ++j) {
      const __m256 tap = _mm256_add_ps(_mm256_loadu_ps(frames[j].phase0 + m),
                                       _mm256_mul_ps(_mm256_loadu_ps(frames[j].delta + m), fraction[j]));
      const __m256 productLeft = _mm256_mul_ps(tap, _mm256_loadu_ps(left + frames[j].start + m));
      sumLeft[j] = _mm_add_ps(sumLeft[j], _mm256_castps256_ps128(productLeft));
      sumLeft[j] = _mm_add_ps(sumLeft[j], _mm256_extractf128_ps(productLeft, 1));
      if constexpr (kStereo) {
        const __m256 productRight = _mm256_mul_ps(tap, _mm256_loadu_ps(right + frames[j].start + m));
        sumRight[j] = _mm_add_ps(sumRight[j], _mm256_castps256_ps128(productRight));
        sumRight[j] = _mm_add_ps(sumRight[j], _mm256_extractf128_ps(productRight, 1));
      }
    }
  }
  StoreFrameSums<kFrames, kStereo>(sumLeft, sumRight, outLeft, outRight);
}
#endif
#else
template <int kFrames, bool kStereo>
inline void ConvolveFrames(const FrameTaps* frames, const float* left, const float* right, float* outLeft,
                           float* outRight) {
  for (int j = 0; j < kFrames; ++j) {
    const FrameTaps& f = frames[j];
    float sumLeft[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float sumRight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int m = 0; m < ChipRateResampler::kTaps; m += 4) {
      for (int lane = 0; lane < 4; ++lane) {
        const float tap = f.phase0[m + lane] + f.delta[m + lane] * f.t;
        sumLeft[lane] += tap * left[f.start + m + lane];
        if constexpr (kStereo) sumRight[lane] += tap * right[f.start + m + lane];
      }
    }
    outLeft[j] = (sumLeft[0] + sumLeft[1]) + (sumLeft[2] + sumLeft[3]);
    outRight[j] = kStereo ? (sumRight[0] + sumRight[1]) + (sumRight[2] + sumRight[3]) : outLeft[j];
  }
}
#endif

template <int kFrames, bool kStereo>
inline void Convolve(bool avx, const FrameTaps* frames, const float* left, const float* right, float* outLeft,
                     float* outRight) {
#if defined(TARN_AVX_FORMS)
  if (avx) {
    ConvolveFramesAvx<kFrames, kStereo>(frames, left, right, outLeft, outRight);
    return;
  }
#endif
  (void)avx;
  ConvolveFrames<kFrames, kStereo>(frames, left, right, outLeft, outRight);
}

}  // namespace

ChipRateResampler::ChipRateResampler() : mUseAvx(UseAvxForms()) { Prepare(kDefaultSampleRate, kDefaultBlockSize); }

void ChipRateResampler::Prepare(double sampleRate, int blockSize) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mBlockSize = blockSize > 0 ? blockSize : kDefaultBlockSize;
  mRatio = kChipRate / mSampleRate;
  BuildKernel();
  const auto historySize = static_cast<std::size_t>(std::ceil(mBlockSize * mRatio)) + 2 * kTaps + 2;
  mHistoryLeft.assign(historySize, 0.0f);
  mHistoryRight.assign(historySize, 0.0f);
  Reset();
}

void ChipRateResampler::BuildKernel() {
  const double cutoff = 2.0 * 0.5 * kPassFraction * std::min(mSampleRate / kChipRate, 1.0);
  const double i0Beta = BesselI0(kKaiserBeta);
  mKernel.assign(static_cast<std::size_t>((kPhases + 1) * kTaps), 0.0f);
  for (int phase = 0; phase <= kPhases; ++phase) {
    const double fraction = static_cast<double>(phase) / kPhases;
    float* row = &mKernel[static_cast<std::size_t>(phase * kTaps)];
    double sum = 0.0;
    for (int tap = 0; tap < kTaps; ++tap) {
      const double f = tap - kCentre - fraction;
      const double g = f / (kCentre + 1);
      const double window = std::abs(g) < 1.0 ? BesselI0(kKaiserBeta * std::sqrt(1.0 - g * g)) / i0Beta : 0.0;
      const double x = std::numbers::pi * cutoff * f;
      const double sinc = std::abs(cutoff * f) < 1e-9 ? 1.0 : std::sin(x) / x;
      row[tap] = static_cast<float>(cutoff * sinc * window);
      sum += row[tap];
    }
    // Unity gain at DC for every phase, so a constant stays constant.
    if (sum > 1e-12) {
      const auto scale = static_cast<float>(1.0 / sum);
      for (int tap = 0; tap < kTaps; ++tap) row[tap] *= scale;
    }
  }
  mKernelDelta.assign(static_cast<std::size_t>(kPhases * kTaps), 0.0f);
  for (std::size_t i = 0; i < mKernelDelta.size(); ++i) mKernelDelta[i] = mKernel[i + kTaps] - mKernel[i];
}

void ChipRateResampler::Reset() {
  std::fill(mHistoryLeft.begin(), mHistoryLeft.end(), 0.0f);
  std::fill(mHistoryRight.begin(), mHistoryRight.end(), 0.0f);
  mFill = 2 * kCentre + 1;  // 95
  mZeroTail = mFill;
  mSameTail = mFill;
  mPosition = kCentre;
}

int ChipRateResampler::ChipFramesFor(int hostFrames) const {
  if (hostFrames <= 0) return 0;
  const int lastIndex = static_cast<int>(std::floor((hostFrames - 1) * mRatio + mPosition));
  return std::max(0, lastIndex - mFill + kCentre + 2);
}

bool ChipRateResampler::Process(const float* chipLeft, const float* chipRight, int chipCount, float* hostLeft,
                                float* hostRight, int hostFrames, bool chipSilent) {
  if (hostFrames < 1) return HistorySilent();
  const int historySize = HistorySize();
  if (chipCount > 0) {
    const int appended = std::min(chipCount, historySize - mFill);
    if (appended > 0) {
      std::memcpy(&mHistoryLeft[static_cast<std::size_t>(mFill)], chipLeft, sizeof(float) * appended);
      std::memcpy(&mHistoryRight[static_cast<std::size_t>(mFill)], chipRight, sizeof(float) * appended);
      mFill += appended;
      mZeroTail = chipSilent ? mZeroTail + appended : 0;
      mSameTail = std::memcmp(chipLeft, chipRight, sizeof(float) * appended) == 0 ? mSameTail + appended : 0;
    }
  }

  const bool silent = HistorySilent();
  if (silent) {
    // Every tap meets a zero: the sums are all +0.
    std::fill(hostLeft, hostLeft + hostFrames, 0.0f);
    std::fill(hostRight, hostRight + hostFrames, 0.0f);
    for (int frame = 0; frame < hostFrames; ++frame) mPosition += mRatio;
  } else {
    const float* historyLeft = mHistoryLeft.data();
    const float* historyRight = mHistoryRight.data();
    // Both channels alike all through the history (a centred voice): the
    // left sums serve the right channel too.
    const bool stereo = mSameTail < mFill;
    // Frames are gathered and convolved in groups (see ConvolveFrames);
    // a group's outputs land where each frame belongs.
    constexpr int kGroup = 4;
    FrameTaps group[kGroup];
    int groupFrames[kGroup];
    float groupLeft[kGroup];
    float groupRight[kGroup];
    int frame = 0;
    while (frame < hostFrames) {
      int count = 0;
      const int groupSize = stereo ? 2 : kGroup;
      for (; frame < hostFrames && count < groupSize; ++frame) {
        const int k = static_cast<int>(mPosition);
        if (k - kCentre < 0 || mFill < k + kCentre + 2) {
          hostLeft[frame] = 0.0f;
          hostRight[frame] = 0.0f;
        } else {
          const double p = (mPosition - k) * kPhases;
          const int q = static_cast<int>(p);
          const auto row = static_cast<std::size_t>(q * kTaps);
          group[count] = {&mKernel[row], &mKernelDelta[row], static_cast<float>(p - q), k - kCentre};
          groupFrames[count++] = frame;
        }
        mPosition += mRatio;
      }
      if (stereo) {
        if (count == 2) {
          Convolve<2, true>(mUseAvx, group, historyLeft, historyRight, groupLeft, groupRight);
        } else {
          for (int j = 0; j < count; ++j) {
            Convolve<1, true>(mUseAvx, group + j, historyLeft, historyRight, groupLeft + j, groupRight + j);
          }
        }
      } else if (count == kGroup) {
        Convolve<kGroup, false>(mUseAvx, group, historyLeft, historyRight, groupLeft, groupRight);
      } else {
        for (int j = 0; j < count; ++j) {
          Convolve<1, false>(mUseAvx, group + j, historyLeft, historyRight, groupLeft + j, groupRight + j);
        }
      }
      for (int j = 0; j < count; ++j) {
        hostLeft[groupFrames[j]] = groupLeft[j];
        hostRight[groupFrames[j]] = groupRight[j];
      }
    }
  }

  // Keep only the kCentre samples before the read position.
  const int k = static_cast<int>(mPosition);
  if (k >= kCentre + 1) {
    const int dropped = k - kCentre;
    const int remaining = mFill - dropped;
    if (remaining > 0) {
      // A history of zeros stays zeros where it is.
      if (!HistorySilent()) {
        std::memmove(mHistoryLeft.data(), mHistoryLeft.data() + dropped, sizeof(float) * remaining);
        std::memmove(mHistoryRight.data(), mHistoryRight.data() + dropped, sizeof(float) * remaining);
      }
      mFill = remaining;
    } else {
      mFill = 0;
    }
    mZeroTail = std::min(mZeroTail, mFill);
    mSameTail = std::min(mSameTail, mFill);
    mPosition -= dropped;
  }
  return silent;
}

}  // namespace tarn
