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
  const float* phase0;  // the difference row follows it: phase0 + kTaps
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
      const float* delta = phase0 + ChipRateResampler::kTaps;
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
// partial sums one after the other, as the pass above adds its two. The
// sums of two frames share one register (the first frame's in the low
// half): the low halves of both frames' products are added, then the high
// halves, so each frame's sums still see the same additions in the same
// order, with half the additions and no extracts.
template <int kFrames, bool kStereo>
__attribute__((target("avx"))) inline void ConvolveFramesAvx(const FrameTaps* frames, const float* left,
                                                              const float* right, float* outLeft, float* outRight) {
  static_assert(kFrames % 2 == 0);
  constexpr int kPairs = kFrames / 2;
  __m256 fraction[kFrames];
  __m256 sumLeft[kPairs];
  __m256 sumRight[kPairs];
  for (int j = 0; j < kFrames; ++j) fraction[j] = _mm256_set1_ps(frames[j].t);
  for (int pair = 0; pair < kPairs; ++pair) {
    sumLeft[pair] = _mm256_setzero_ps();
    sumRight[pair] = _mm256_setzero_ps();
  }
  for (int m = 0; m < ChipRateResampler::kTaps; m += 8) {
    for (int pair = 0; pair < kPairs; ++pair) {
      const FrameTaps& a = frames[2 * pair];
      const FrameTaps& b = frames[2 * pair + 1];
      constexpr int kDelta = ChipRateResampler::kTaps;
      const __m256 tapA = _mm256_add_ps(_mm256_loadu_ps(a.phase0 + m),
                                        _mm256_mul_ps(_mm256_loadu_ps(a.phase0 + kDelta + m), fraction[2 * pair]));
      const __m256 tapB = _mm256_add_ps(_mm256_loadu_ps(b.phase0 + m),
                                        _mm256_mul_ps(_mm256_loadu_ps(b.phase0 + kDelta + m), fraction[2 * pair + 1]));
      const __m256 productA = _mm256_mul_ps(tapA, _mm256_loadu_ps(left + a.start + m));
      const __m256 productB = _mm256_mul_ps(tapB, _mm256_loadu_ps(left + b.start + m));
      sumLeft[pair] = _mm256_add_ps(sumLeft[pair], _mm256_permute2f128_ps(productA, productB, 0x20));
      sumLeft[pair] = _mm256_add_ps(sumLeft[pair], _mm256_permute2f128_ps(productA, productB, 0x31));
      if constexpr (kStereo) {
        const __m256 rightA = _mm256_mul_ps(tapA, _mm256_loadu_ps(right + a.start + m));
        const __m256 rightB = _mm256_mul_ps(tapB, _mm256_loadu_ps(right + b.start + m));
        sumRight[pair] = _mm256_add_ps(sumRight[pair], _mm256_permute2f128_ps(rightA, rightB, 0x20));
        sumRight[pair] = _mm256_add_ps(sumRight[pair], _mm256_permute2f128_ps(rightA, rightB, 0x31));
      }
    }
  }
  // The four sums of four frames' channels, transposed: lane j of sums[i]
  // holds partial sum i of frame channel j, so the pairwise additions of
  // all four are made at once.
  static_assert(kFrames * (kStereo ? 2 : 1) == 4);
  __m128 sums[4];
  if constexpr (kStereo) {
    sums[0] = _mm256_castps256_ps128(sumLeft[0]);
    sums[1] = _mm256_extractf128_ps(sumLeft[0], 1);
    sums[2] = _mm256_castps256_ps128(sumRight[0]);
    sums[3] = _mm256_extractf128_ps(sumRight[0], 1);
  } else {
    sums[0] = _mm256_castps256_ps128(sumLeft[0]);
    sums[1] = _mm256_extractf128_ps(sumLeft[0], 1);
    sums[2] = _mm256_castps256_ps128(sumLeft[1]);
    sums[3] = _mm256_extractf128_ps(sumLeft[1], 1);
  }
  _MM_TRANSPOSE4_PS(sums[0], sums[1], sums[2], sums[3]);
  const __m128 totals = _mm_add_ps(_mm_add_ps(sums[0], sums[1]), _mm_add_ps(sums[2], sums[3]));
  if constexpr (kStereo) {
    _mm_storel_pi(reinterpret_cast<__m64*>(outLeft), totals);
    _mm_storeh_pi(reinterpret_cast<__m64*>(outRight), totals);
  } else {
    _mm_storeu_ps(outLeft, totals);
    _mm_storeu_ps(outRight, totals);
  }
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
        const float tap = f.phase0[m + lane] + f.phase0[ChipRateResampler::kTaps + m + lane] * f.t;
        sumLeft[lane] += tap * left[f.start + m + lane];
        if constexpr (kStereo) sumRight[lane] += tap * right[f.start + m + lane];
      }
    }
    outLeft[j] = (sumLeft[0] + sumLeft[1]) + (sumLeft[2] + sumLeft[3]);
    outRight[j] = kStereo ? (sumRight[0] + sumRight[1]) + (sumRight[2] + sumRight[3]) : outLeft[j];
  }
}
#endif

template <int kFrames, bool kStereo, bool kAvx>
TARN_IN_EACH_FORM inline void Convolve(const FrameTaps* frames, const float* left, const float* right, float* outLeft,
                                       float* outRight) {
#if defined(TARN_AVX_FORMS)
  if constexpr (kAvx && kFrames % 2 == 0) {
    ConvolveFramesAvx<kFrames, kStereo>(frames, left, right, outLeft, outRight);
    return;
  }
#endif
  ConvolveFrames<kFrames, kStereo>(frames, left, right, outLeft, outRight);
}

// Where the history and the kernel are, and where the output frames read.
struct ConvolveInput {
  const float* kernelRows;
  const float* historyLeft;
  const float* historyRight;
  int fill;
  double ratio;
};

// Writes hostFrames output frames read from `position` on, one chip sample
// apart every ratio; returns the position after the last. Frames for which
// the history lacks samples are 0.
template <bool kStereo, bool kAvx>
TARN_IN_EACH_FORM inline double ConvolveHostFrames(const ConvolveInput& in, double position, float* hostLeft,
                                                   float* hostRight, int hostFrames) {
  constexpr int kCentre = ChipRateResampler::kCentre;
  // Frames are gathered and convolved in groups (see ConvolveFrames); a
  // group of adjacent frames is written in place, any other lands where
  // each of its frames belongs.
  constexpr int kGroup = kStereo ? 2 : 4;
  FrameTaps group[kGroup];
  int groupFrames[kGroup];
  float groupLeft[kGroup];
  float groupRight[kGroup];
  int frame = 0;
  while (frame < hostFrames) {
    if (frame + kGroup <= hostFrames) {
      // The usual case: a whole group, every frame with its history. The
      // read positions only grow, so the first and the last frame tell.
      double positions[kGroup];
      int ks[kGroup];
      for (int j = 0; j < kGroup; ++j) {
        positions[j] = position;
        ks[j] = static_cast<int>(position);
        position += in.ratio;
      }
      if (ks[0] - kCentre >= 0 && in.fill >= ks[kGroup - 1] + kCentre + 2) {
        for (int j = 0; j < kGroup; ++j) {
          const double p = (positions[j] - ks[j]) * ChipRateResampler::kPhases;
          const int q = static_cast<int>(p);
          const auto row = static_cast<std::size_t>(q * 2 * ChipRateResampler::kTaps);
          group[j] = {in.kernelRows + row, static_cast<float>(p - q), ks[j] - kCentre};
        }
        Convolve<kGroup, kStereo, kAvx>(group, in.historyLeft, in.historyRight, hostLeft + frame, hostRight + frame);
        frame += kGroup;
        continue;
      }
      position = positions[0];
    }
    int count = 0;
    for (; frame < hostFrames && count < kGroup; ++frame) {
      const int k = static_cast<int>(position);
      if (k - kCentre < 0 || in.fill < k + kCentre + 2) {
        hostLeft[frame] = 0.0f;
        hostRight[frame] = 0.0f;
      } else {
        const double p = (position - k) * ChipRateResampler::kPhases;
        const int q = static_cast<int>(p);
        const auto row = static_cast<std::size_t>(q * 2 * ChipRateResampler::kTaps);
        group[count] = {in.kernelRows + row, static_cast<float>(p - q), k - kCentre};
        groupFrames[count++] = frame;
      }
      position += in.ratio;
    }
    if (count == kGroup && groupFrames[kGroup - 1] - groupFrames[0] == kGroup - 1) {
      Convolve<kGroup, kStereo, kAvx>(group, in.historyLeft, in.historyRight, hostLeft + groupFrames[0],
                                      hostRight + groupFrames[0]);
      continue;
    }
    for (int j = 0; j < count; ++j) {
      Convolve<1, kStereo, kAvx>(group + j, in.historyLeft, in.historyRight, groupLeft + j, groupRight + j);
      hostLeft[groupFrames[j]] = groupLeft[j];
      hostRight[groupFrames[j]] = groupRight[j];
    }
  }
  return position;
}

template <bool kStereo>
double ConvolvePlain(const ConvolveInput& in, double position, float* hostLeft, float* hostRight, int hostFrames) {
  return ConvolveHostFrames<kStereo, false>(in, position, hostLeft, hostRight, hostFrames);
}

#if defined(TARN_AVX_FORMS)
template <bool kStereo>
TARN_AVX_FORM double ConvolveAvx(const ConvolveInput& in, double position, float* hostLeft, float* hostRight,
                                 int hostFrames) {
  return ConvolveHostFrames<kStereo, true>(in, position, hostLeft, hostRight, hostFrames);
}
#endif

template <bool kStereo>
double ConvolveEachForm(bool avx, const ConvolveInput& in, double position, float* hostLeft, float* hostRight,
                        int hostFrames) {
#if defined(TARN_AVX_FORMS)
  if (avx) return ConvolveAvx<kStereo>(in, position, hostLeft, hostRight, hostFrames);
#endif
  (void)avx;
  return ConvolvePlain<kStereo>(in, position, hostLeft, hostRight, hostFrames);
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
  mKernelRows.assign(static_cast<std::size_t>(kPhases * 2 * kTaps), 0.0f);
  for (int phase = 0; phase < kPhases; ++phase) {
    float* row = &mKernelRows[static_cast<std::size_t>(phase * 2 * kTaps)];
    const float* taps = &mKernel[static_cast<std::size_t>(phase * kTaps)];
    for (int tap = 0; tap < kTaps; ++tap) {
      row[tap] = taps[tap];
      row[kTaps + tap] = taps[kTaps + tap] - taps[tap];
    }
  }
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
    // Both channels alike all through the history (a centred voice): the
    // left sums serve the right channel too.
    const ConvolveInput in{mKernelRows.data(), mHistoryLeft.data(), mHistoryRight.data(), mFill, mRatio};
    mPosition = mSameTail < mFill ? ConvolveEachForm<true>(mUseAvx, in, mPosition, hostLeft, hostRight, hostFrames)
                                  : ConvolveEachForm<false>(mUseAvx, in, mPosition, hostLeft, hostRight, hostFrames);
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
