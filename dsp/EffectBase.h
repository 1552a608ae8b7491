#pragma once

#include <cstdint>

#include "core/base/SampleRate.h"
#include "dsp/LinePlacer.h"

namespace tarn::dsp {

// Common interface of the slot effects and the arpeggiator.
//
// The rule every effect follows: settings are kept in their own units
// (milliseconds, hertz, decibels, ratios), never as samples or coefficients
// alone. Everything derived from the sample rate (delay lengths, filter and
// smoothing coefficients, LFO increments, buffer sizes) is recomputed from
// those settings in ApplySampleRate(), which Prepare() calls on every host
// reset and rate change. So a reset or a new rate never leaves a filter
// switched off, a delay at zero length or a length computed for the old
// rate. A setter that also needs a rate-dependent value computes it from
// SampleRate() at that moment, through the same helper ApplySampleRate()
// uses.
//
// The public operations are fixed here; an effect overrides the protected
// hooks:
//   ApplySampleRate()  required: recompute every rate-dependent value from
//                      the stored settings at SampleRate(); the only place
//                      (with the constructor) where an effect may size
//                      buffers. Runs outside the render loop.
//   ApplyParam(i, v)   value i (0..7) already clamped to 0..1; map it to
//                      the real unit, store it, recompute what depends on it.
//                      Ignore indexes the effect does not use.
//   ApplyTempo(bpm)    only for tempo-following effects; bpm is > 0 and
//                      finite.
//   Reset()            clear the signal state (delay lines, filter states,
//                      envelopes, phases, counters), keep the settings.
//   Process(l, r)      one stereo sample in place, double precision.
//   ProcessBlock(l, r, n)
//                      n stereo samples in place; the chain calls this, once
//                      per block and slot. An effect class overrides it with
//                      ProcessFrames(*this, ...) in the file that defines its
//                      Process, so the per-sample call is inlined rather than
//                      dispatched; an effect with a faster block form writes
//                      its own, with the same result as Process frame by frame.
//
// Hooks of idle skipping (an effect that leaves them alone is never
// skipped). "Silent" means +0.0 bit for bit: a skipped block must leave
// exactly the bits processing would.
//   WroteSilence(n)    after ProcessBlock of n frames of silent input:
//                      whether every filter state is now +0 and every
//                      delay line took only +0 in those frames.
//   QuietFramesToEnd() how many such frames in a row leave every line
//                      reading +0 at every position a read can reach, now
//                      or after any setting changes (the longest line's
//                      cycle); 0 for an effect without lines.
//   CanSkip()          false while something runs that AdvanceClocks does
//                      not step (a crossfade of the reverb's cores).
//   AdvanceClocks(n)   moves what runs regardless of the signal (LFO
//                      phases, grain clocks, crossfade counters, the write
//                      index of a line whose reads round differently at
//                      another index) on by n frames, exactly as n frames
//                      of Process would.
// With its tail ended (enough quiet frames, every state +0), silent input
// gives +0 out of the effect's Process and leaves its state as it is but
// for those clocks; so the chain skips it (SkipSilentBlock) while its
// input stays silent.
//
// A freshly constructed effect runs at 48000 Hz with its default settings:
// an effect's constructor sets its defaults and then calls its own
// ApplySampleRate() (declare effect classes final so that call is not a
// virtual dispatch into a missing override).
//
// Audio-thread operations (Process, ApplyParam, ApplyTempo, Reset) never
// allocate, lock, wait, log or throw.
class EffectBase {
 public:
  static constexpr double kDefaultSampleRate = tarn::kDefaultSampleRate;
  static constexpr int kParamCount = 8;

  EffectBase() = default;
  EffectBase(const EffectBase&) = delete;
  EffectBase& operator=(const EffectBase&) = delete;
  virtual ~EffectBase() = default;

  // Takes a new sample rate (one that is not a finite number above zero
  // counts as 48 kHz), recomputes every rate-dependent value from the
  // stored settings and clears the signal state. Not on the audio thread:
  // the delay lines take their lengths for the rate here (allocating when
  // a line needs more memory than it has).
  void Prepare(double sampleRate) {
    mSampleRate = SanitizeSampleRate(sampleRate);
    ApplySampleRate();
    Reset();
  }

  // Value index 0..7 of the slot (p0..p7); anything else is ignored. The
  // value is clamped to 0..1 first (NaN counts as 0).
  void SetParam(int index, double value) {
    if (index < 0 || index >= kParamCount) return;
    if (!(value > 0.0)) value = 0.0;
    if (value > 1.0) value = 1.0;
    ApplyParam(index, value);
  }

  // Host tempo in beats per minute; values not above 0, NaN and infinity are
  // ignored.
  void SetTempo(double bpm) {
    if (!(bpm > 0.0) || bpm > 1e9) return;
    ApplyTempo(bpm);
  }

  virtual void Reset() {}
  virtual void Process(double* left, double* right) {
    (void)left;
    (void)right;
  }
  virtual void ProcessBlock(double* left, double* right, int n) {
    for (int i = 0; i < n; ++i) Process(left + i, right + i);
  }

  double SampleRate() const { return mSampleRate; }

  // The chain's call: ProcessBlock with idle skipping's bookkeeping, the
  // input known to be silent (all +0) or not. Every block the effect
  // processes must come through here (or be followed by ForgetQuiet) for
  // TailEnded to hold.
  void ProcessBlockTracked(double* left, double* right, int n, bool inputSilent) {
    ProcessBlock(left, right, n);
    if (!inputSilent || !WroteSilence(n)) {
      mQuietFrames = 0;
    } else if (mQuietFrames < kQuietSaturation) {
      mQuietFrames += n;
    }
  }

  // Silent input now leaves the frames +0 and only the clocks move.
  bool TailEnded() const {
    const std::int64_t needed = QuietFramesToEnd();
    return mQuietFrames >= (needed > 0 ? needed : 1) && CanSkip();
  }

  // A block of silent input while the tail has ended: the frames stay as
  // they are (+0).
  void SkipSilentBlock(int n) { AdvanceClocks(n); }

  // Processing that did not go through ProcessBlockTracked.
  void ForgetQuiet() { mQuietFrames = 0; }

  // Moves every delay line of the effect, at the lengths of its current
  // rate, into memory the placer hands out, or counts them (see
  // LinePlacer). Until then each line keeps memory of its own. Not on the
  // audio thread; Reset before the effect runs again.
  virtual void PlaceLines(LinePlacer& placer) { (void)placer; }

 protected:
  virtual void ApplySampleRate() = 0;
  virtual void ApplyParam(int index, double value) = 0;
  virtual void ApplyTempo(double bpm) { (void)bpm; }

  virtual bool WroteSilence(int n) const {
    (void)n;
    return false;
  }
  virtual std::int64_t QuietFramesToEnd() const { return 0; }
  virtual bool CanSkip() const { return true; }
  virtual void AdvanceClocks(int n) { (void)n; }

 private:
  static constexpr std::int64_t kQuietSaturation = std::int64_t{1} << 40;

  double mSampleRate = kDefaultSampleRate;
  std::int64_t mQuietFrames = 0;  // silent input and silent state, frames in a row
};

// Process of the concrete class frame by frame, without a virtual dispatch
// per sample (the classes are final, the call is qualified).
template <typename Effect>
inline void ProcessFrames(Effect& effect, double* left, double* right, int n) {
  for (int i = 0; i < n; ++i) effect.Effect::Process(left + i, right + i);
}

}  // namespace tarn::dsp
