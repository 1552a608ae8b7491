#pragma once

#include <atomic>

#include "core/base/AvxForms.h"
#include "core/base/IdleSkipping.h"
#include "core/base/SampleRate.h"

namespace tarn {

// The last stage of every output sample, after the effect chain: the
// smoothed output gain, the mute ramp that hides clicks while an effect type
// changes, and a 5 Hz DC blocker per channel.
//
// Process runs on the audio thread. RequestFadeRamp may come from any thread:
// a request is left in an atomic and taken by the next processed sample.
class OutputStage {
 public:
  static constexpr double kDefaultSampleRate = tarn::kDefaultSampleRate;

  // A rate that is not a finite number above 0 counts as 48000.

  // Host reset: the rate for the ramp lengths, a 10 ms gain smoothing, the DC
  // coefficient 1 - 2 pi 5 / rate with cleared states, no ramp running.
  void Prepare(double sampleRate);

  // The gain the output moves to, smoothed with a 10 ms time constant.
  void SetGainTarget(double gain) { mGainTarget = gain; }
  // Jumps to the target at once (no fade after a reset).
  void SnapGainToTarget() { mGain = mGainTarget; }
  double Gain() const { return mGain; }
  double GainTarget() const { return mGainTarget; }
  double Smoothing() const { return mSmoothing; }
  double DcCoefficient() const { return mDcCoefficient; }

  // A mute ramp of (int)(seconds x rate) samples: a linear fade-out over the
  // first quarter, silence, a linear fade-in over the last quarter. A
  // shorter request than what is still pending changes nothing. A longer one
  // while a ramp runs starts its fade-out from the factor reached, so the
  // output never jumps back up.
  void RequestFadeRamp(double seconds);
  int FadeLength() const { return mFadeLength; }
  // Audio thread, before the samples it asks about are processed: how many
  // samples from now the ramp silences the output; 0 when it is silent now
  // or no ramp is fading out (then there is nothing to wait for).
  int SamplesUntilSilent();
  int FadeRemaining() const { return mFadeRemaining; }

  // Gain, mute ramp and DC blocker on one stereo sample.
  void Process(double& left, double& right);

  // Gain, mute ramp and DC blocker on n frames from the host buffers into
  // the outputs, raising peakL and peakR to the largest magnitudes (taken as
  // floats). The same arithmetic as Process frame by frame; while the gain
  // is steady and no ramp runs, without its per-frame checks.
  void ProcessBlock(const float* inLeft, const float* inRight, double* outLeft, double* outRight, int n,
                    float& peakL, float& peakR);
  // The same from double inputs (which may be the outputs themselves: the
  // effect chain's result in place).
  void ProcessBlock(const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n,
                    float& peakL, float& peakR);

  // Audio thread: the gain is steady, no ramp runs or is asked for and the
  // DC blockers are at rest, so silence passes as silence and changes
  // nothing.
  bool IsQuiet() const {
    return mGain == mGainTarget && mFadeRemaining <= 0 && mFadeRequest.load(std::memory_order_relaxed) == 0 &&
           mDcInput[0] == 0.0 && mDcInput[1] == 0.0 && mDcOutput[0] == 0.0 && mDcOutput[1] == 0.0;
  }

 private:
  template <typename Sample>
  void ProcessFrames(const Sample* inLeft, const Sample* inRight, double* outLeft, double* outRight, int n,
                     float& peakL, float& peakR);
  // The steady form of ProcessFrames (gain steady, no ramp).
  template <typename Sample>
  TARN_IN_EACH_FORM inline void ProcessSteadyFrames(const Sample* inLeft, const Sample* inRight, double* outLeft,
                                                    double* outRight, int n, float& peakL, float& peakR);
#if defined(TARN_AVX_FORMS)
  template <typename Sample>
  TARN_AVX_FORM void ProcessSteadyFramesAvx(const Sample* inLeft, const Sample* inRight, double* outLeft,
                                            double* outRight, int n, float& peakL, float& peakR);
#endif
  void TakeFadeRequest();
  double NextMuteFactor();

  std::atomic<double> mSampleRate{kDefaultSampleRate};  // read by requests from any thread
  double mGain = 0.0;
  double mGainTarget = 0.0;
  double mSmoothing = 1.0;

  // The ramp belongs to the audio thread; other threads only leave requests.
  std::atomic<int> mFadeRequest{0};
  int mFadeLength = 0;
  int mFadeRemaining = 0;
  double mFadeStartFactor = 1.0;  // the factor the fade-out starts from
  double mLastMuteFactor = 1.0;

  double mDcCoefficient = 0.0;
  double mDcInput[2] = {0.0, 0.0};
  double mDcOutput[2] = {0.0, 0.0};
  // Whether the processor runs the AVX form of the steady loop (the same
  // result bit for bit, in fewer instructions).
  bool mUseAvx = UseAvxForms();
};

}  // namespace tarn
