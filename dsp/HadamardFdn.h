#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/FixedDelayLine.h"
#include "dsp/ModulationMath.h"
#include "dsp/Negligible.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

// What distinguishes one eight-line feedback delay network from another.
struct HadamardFdnDesign {
  std::array<double, 8> lengthSeconds;
  std::int64_t maxLength;  // lengths are clamped to 1..maxLength samples
  std::array<double, 8> lfoRateHz;
  double lfoDepthSamples;
};

// Eight delay lines, each read with a slowly modulated length, damped by a
// one-pole low-pass and fed back through the 8 x 8 Sylvester-Hadamard
// matrix (scaled by 1/sqrt(8), so lossless before the feedback gain). The
// core that owns the network adds the input, chooses the gain and the
// damping frequency and forms its own outputs.
template <std::size_t LineSize>
class HadamardFdn {
 public:
  static constexpr int kLines = 8;

  explicit HadamardFdn(const HadamardFdnDesign& design) : mDesign(design) {}

  // Lengths, LFO increments and starting phases (k pi / 4) for a new rate;
  // clears the lines and damping states.
  void Prepare(double sampleRate) {
    for (int k = 0; k < kLines; ++k) {
      std::int64_t length = static_cast<std::int64_t>(mDesign.lengthSeconds[k] * sampleRate + 0.5);
      if (length < 1) length = 1;
      if (length > mDesign.maxLength) length = mDesign.maxLength;
      mLength[k] = length;
      mLengthAsDouble[k] = static_cast<double>(length);
      mLines[k].SetReach(length + static_cast<std::int64_t>(mDesign.lfoDepthSamples) + 2);
      mLfoIncrement[k] = 2.0 * std::numbers::pi * mDesign.lfoRateHz[k] / sampleRate;
      mLfoPhase[k] = k * std::numbers::pi / 4.0;
    }
    Clear();
  }

  // Lines and damping states; the LFOs run on.
  void Clear() {
    for (int k = 0; k < kLines; ++k) {
      mLines[k].Clear();
      mDamped[k] = 0.0;
    }
  }

  void SetFeedbackGain(double gain) { mGain = gain; }
  double FeedbackGain() const { return mGain; }

  // Line k's low-pass sits at frequencyHz x 2^e_k; the spread keeps the
  // lines from sharing one colour.
  void SetDampingFrequency(double frequencyHz, double sampleRate) {
    static constexpr std::array<double, kLines> kOctaveSpread = {-1.0 / 4, 1.0 / 8,  1.0 / 4, -1.0 / 8,
                                                                 -1.0 / 6, 1.0 / 24, 1.0 / 6, -1.0 / 24};
    for (int k = 0; k < kLines; ++k) {
      mDampingCoefficient[k] = OnePoleLowpassCoefficient(frequencyHz * std::exp2(kOctaveSpread[k]), sampleRate);
    }
  }
  // Lines pass nothing back until a damping frequency is set.
  void ClearDamping() { mDampingCoefficient.fill(0.0); }

  // One sample: read and damp every line, then write the Hadamard mix of
  // the damped outputs times the gain, plus the input, into every line.
  void Process(double input) {
    if (Full()) {
      Step<true>(input);
    } else {
      Step<false>(input);
    }
  }

  // Every line written all round since the last clear (see
  // FixedDelayLine::Full); stays true until the next Clear.
  bool Full() const {
    bool full = true;
    for (const auto& line : mLines) full = full && line.Full();
    return full;
  }

  // Process when the caller knows whether the lines are full, for a block
  // of samples that checks it once. The stages run over all eight lines
  // each, so that the ones without reads (the LFOs, the damping, the
  // transform) vectorise; the arithmetic is Process's, value for value.
  template <bool kFull>
  void Step(double input) {
    std::array<double, kLines> modulation;
    StepLfos(modulation);
    std::array<double, kLines> mix;
#if defined(__SSE2__)
    if constexpr (kFull) {
      // The whole part and fraction of each read's age two lines at a time:
      // the plain loop's truncation, step down and subtraction (the ages,
      // a line's length and a few samples, fit an int32 exactly).
      alignas(16) std::array<std::int32_t, kLines + 2> newer;
      std::array<double, kLines> fraction;
      const __m128d one = _mm_set1_pd(1.0);
      for (int k = 0; k < kLines; k += 2) {
        const __m128d age = _mm_add_pd(_mm_loadu_pd(&mLengthAsDouble[k]), _mm_loadu_pd(&modulation[k]));
        const __m128i truncated = _mm_cvttpd_epi32(age);
        __m128d whole = _mm_cvtepi32_pd(truncated);
        const __m128d above = _mm_cmpgt_pd(whole, age);
        whole = _mm_sub_pd(whole, _mm_and_pd(above, one));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&newer[k]), _mm_cvttpd_epi32(whole));
        _mm_storeu_pd(&fraction[k], _mm_sub_pd(age, whole));
      }
      for (int k = 0; k < kLines; ++k) mix[k] = mLines[k].TapBetweenFull(newer[k], fraction[k]);
    } else
#endif
    {
      for (int k = 0; k < kLines; ++k) {
        const double age = static_cast<double>(mLength[k]) + modulation[k];
        if constexpr (kFull) {
          mix[k] = mLines[k].TapInterpolatedFull(age);
        } else {
          mix[k] = mLines[k].TapInterpolated(age);
        }
      }
    }
    for (int k = 0; k < kLines; ++k) {
      mDamped[k] = FlushNegligible(mDamped[k] + (mix[k] - mDamped[k]) * mDampingCoefficient[k]);
      mix[k] = mDamped[k];
    }
    // Fast Walsh-Hadamard transform in Sylvester order: row k, column j has
    // the sign of the parity of popcount(k & j). Written out stage by stage.
    Butterflies<1>(mix);
    Butterflies<2>(mix);
    Butterflies<4>(mix);
    const double scale = mGain / std::numbers::sqrt2 / 2.0;
    for (int k = 0; k < kLines; ++k) mLines[k].Write(mix[k] * scale + input);
  }

  // One sample of the LFOs: the phases moved on, the modulation of each
  // line in samples.
  void StepLfos(std::array<double, kLines>& modulation) {
#if defined(__SSE2__)
    // Two lines per register, each lane with the operations of the plain
    // loop below in its order (the branches become selects of values
    // computed alike), so the result is the same bit for bit.
    const __m128d depth = _mm_set1_pd(mDesign.lfoDepthSamples);
    for (int k = 0; k < kLines; k += 2) {
      const __m128d phase = NextLfoPhase2(_mm_loadu_pd(&mLfoPhase[k]), _mm_loadu_pd(&mLfoIncrement[k]));
      _mm_storeu_pd(&mLfoPhase[k], phase);
      _mm_storeu_pd(&modulation[k], _mm_mul_pd(depth, SineOfPhase2(phase)));
    }
#else
    for (int k = 0; k < kLines; ++k) {
      const double phase = NextLfoPhase(mLfoPhase[k], mLfoIncrement[k]);
      mLfoPhase[k] = phase;
      modulation[k] = mDesign.lfoDepthSamples * SineOfPhase(phase);
    }
#endif
  }

  // The LFOs of n samples, as n Steps move them (all eight a step at a
  // time, which vectorises).
  void AdvanceLfos(int n) {
    std::array<double, kLines> phases = mLfoPhase;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < kLines; ++k) phases[k] = NextLfoPhase(phases[k], mLfoIncrement[k]);
    }
    mLfoPhase = phases;
  }

  // Whether the damping states are +0 and every line took only +0 in its
  // last `count` writes.
  bool LastWritesZero(std::size_t count) const {
    for (int k = 0; k < kLines; ++k) {
      if (!ZeroBits(mDamped[k]) || !mLines[k].LastWritesZero(count)) return false;
    }
    return true;
  }
  // The longest cycle of a line.
  std::size_t Cycle() const {
    std::size_t longest = 0;
    for (const auto& line : mLines) longest = line.Cycle() > longest ? line.Cycle() : longest;
    return longest;
  }

  // sin(phase) for a phase in 0..2pi, within 1e-11. Eight library sines
  // per sample were a fifth of a core's cost, and a modulation of a few
  // samples needs nothing finer.
  static double SineOfPhase(double phase) {
    double x = kPi - phase;  // sin(phase) = sin(pi - phase), now in -pi..pi
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    // Taylor series to x^15 on -pi/2..pi/2.
    const double x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 +
           x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800 + x2 * (-1.0 / 1307674368000))))))));
  }

  void Place(LinePlacer& placer) {
    for (auto& line : mLines) line.Place(placer);
  }

  // Line k read `age` + `fraction` samples back, for a caller that knows
  // whether the lines are full (see Step).
  template <bool kFull>
  double TapOf(int k, std::int64_t age, double fraction) const {
    if constexpr (kFull) {
      return mLines[k].TapBetweenFull(age, fraction);
    } else {
      return mLines[k].TapBetween(age, fraction);
    }
  }

  const FixedDelayLine<LineSize>& Line(int k) const { return mLines[k]; }

  // Damped output of line k in the last Process.
  double Damped(int k) const { return mDamped[k]; }
  // Line k read `age` + `fraction` samples back from its next write
  // position, after this sample's write.
  double Tap(int k, std::int64_t age, double fraction) const { return mLines[k].TapBetween(age, fraction); }
  std::int64_t Length(int k) const { return mLength[k]; }

 private:
  static double NextLfoPhase(double phase, double increment) {
    phase += increment;
    if (phase > 2.0 * std::numbers::pi) phase -= 2.0 * std::numbers::pi;
    return phase;
  }

#if defined(__SSE2__)
  // a where the mask is set, else b.
  static __m128d Select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  static __m128d NextLfoPhase2(__m128d phase, __m128d increment) {
    const __m128d twoPi = _mm_set1_pd(2.0 * std::numbers::pi);
    phase = _mm_add_pd(phase, increment);
    return Select(_mm_cmpgt_pd(phase, twoPi), _mm_sub_pd(phase, twoPi), phase);
  }
  // SineOfPhase of two phases.
  static __m128d SineOfPhase2(__m128d phase) {
    const __m128d pi = _mm_set1_pd(kPi);
    const __m128d halfPi = _mm_set1_pd(kPi / 2);
    const __m128d minusPi = _mm_set1_pd(-kPi);
    const __m128d minusHalfPi = _mm_set1_pd(-kPi / 2);
    __m128d x = _mm_sub_pd(pi, phase);
    x = Select(_mm_cmpgt_pd(x, halfPi), _mm_sub_pd(pi, x), x);
    x = Select(_mm_cmplt_pd(x, minusHalfPi), _mm_sub_pd(minusPi, x), x);
    const __m128d x2 = _mm_mul_pd(x, x);
    const auto term = [&](double c, __m128d inner) { return _mm_add_pd(_mm_set1_pd(c), _mm_mul_pd(x2, inner)); };
    __m128d t = term(1.0 / 6227020800, _mm_set1_pd(-1.0 / 1307674368000));
    t = term(-1.0 / 39916800, t);
    t = term(1.0 / 362880, t);
    t = term(-1.0 / 5040, t);
    t = term(1.0 / 120, t);
    t = term(-1.0 / 6, t);
    t = term(1.0, t);
    return _mm_mul_pd(x, t);
  }
#endif

  // One stage of the transform: pairs `half` apart within groups of
  // 2 x half.
  template <int kHalf>
  static void Butterflies(std::array<double, kLines>& mix) {
    for (int g = 0; g < kLines; g += 2 * kHalf) {
      for (int j = g; j < g + kHalf; ++j) {
        const double a = mix[j];
        const double b = mix[j + kHalf];
        mix[j] = a + b;
        mix[j + kHalf] = a - b;
      }
    }
  }

  HadamardFdnDesign mDesign;
  std::array<FixedDelayLine<LineSize>, kLines> mLines;
  std::array<std::int64_t, kLines> mLength{};
  std::array<double, kLines> mLengthAsDouble{};
  std::array<double, kLines> mDamped{};
  std::array<double, kLines> mDampingCoefficient{};
  std::array<double, kLines> mLfoPhase{};
  std::array<double, kLines> mLfoIncrement{};
  double mGain = 0.0;
};

}  // namespace tarn::dsp
