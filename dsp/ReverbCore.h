#pragma once

#include <cstdint>

#include "core/base/SampleRate.h"
#include "dsp/LinePlacer.h"

namespace tarn::dsp {

// One reverberation algorithm behind the Reverb: a mono sample in, a stereo
// pair out. Settings are kept in their own units (seconds, 0..1 amounts) so
// that Prepare can recompute every rate-dependent length and coefficient.
class ReverbCore {
 public:
  static constexpr double kDefaultSampleRate = tarn::kDefaultSampleRate;

  ReverbCore() = default;
  ReverbCore(const ReverbCore&) = delete;
  ReverbCore& operator=(const ReverbCore&) = delete;
  virtual ~ReverbCore() = default;

  // A rate not above 0 (NaN included) counts as 48000. Recomputes lengths
  // and coefficients from the stored settings and clears the state.
  virtual void Prepare(double sampleRate) = 0;
  // Clears lines, indexes and filter states; cheap enough for the audio
  // thread whatever the size of the lines.
  virtual void Reset() = 0;
  // Moves every line into memory the placer hands out, or counts them (see
  // LinePlacer); Reset before the core runs again.
  virtual void PlaceLines(LinePlacer& placer) = 0;
  // Reverberation time in seconds; sets the feedback gain.
  virtual void SetDecay(double seconds) = 0;
  // 0..1 (clamped): the damping low-pass of the feedback paths.
  virtual void SetDamping(double amount) = 0;
  // 0..1 (clamped): the input allpass coefficients.
  virtual void SetDiffusion(double amount) = 0;
  virtual void Process(double in, double* left, double* right) = 0;

  // Idle skipping (see EffectBase): whether every state is +0 and every
  // line took only +0 in its last n writes; the longest cycle of a line;
  // the LFOs moved on by n samples as n Process calls move them.
  virtual bool WroteSilence(int n) const = 0;
  virtual std::int64_t LongestCycle() const = 0;
  virtual void AdvanceClocks(int n) = 0;

 protected:
  // A length in samples rounded to the nearest whole sample, within 1..maxLength.
  static std::int64_t RoundedLength(double samples, std::int64_t maxLength) {
    const auto rounded = static_cast<std::int64_t>(samples + 0.5);
    return rounded < 1 ? 1 : (rounded > maxLength ? maxLength : rounded);
  }
  static double ClampUnit(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
  }
};

}  // namespace tarn::dsp
