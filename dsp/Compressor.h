#pragma once

#include "core/base/AvxForms.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Compressor (effect type 8): a stereo-linked peak compressor with a soft
// knee, four characters (Clean, Opto, FET, Vari-Mu), automatic make-up gain
// and dry/wet mix. Gain reduction is smoothed in decibels.
//
// Values: p0 Thresh -60..0 dB, p1 Ratio 1..20, p2 Attack 0.1..200 ms,
// p3 Release 5..1000 ms, p4 Mix, p5 Mode, p6 Knee 0..24 dB.
class Compressor final : public EffectBase {
 public:
  enum Mode { kClean = 0, kOpto = 1, kFet = 2, kVariMu = 3 };

  Compressor() {
    ApplySampleRate();
    Reset();
  }

  void Reset() override;
  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int n) const override;

 private:
  void ComputeCoefficients();
  static double DetectorLevelDb(double dryLeft, double dryRight);
  // The envelopes' states, taken out of the members for a loop over frames
  // (a member written every frame beside the outputs would be stored and
  // read back in the middle of the recursion).
  struct Envelopes {
    double db = 0.0;
    double optoDb = 0.0;
    double optoMemory = 0.0;
  };
  Envelopes TakeEnvelopes() const { return {mEnvelopeDb, mOptoEnvelopeDb, mOptoMemory}; }
  void KeepEnvelopes(const Envelopes& envelopes);
  double FollowEnvelopes(double target, Envelopes& envelopes) const;
  void ApplyGain(double gain, double* left, double* right) const;
  // The block loop, written once for the plain and the AVX form.
  TARN_IN_EACH_FORM inline void ProcessFrames(double* left, double* right, int n);
#if defined(TARN_AVX_FORMS)
  TARN_AVX_FORM void ProcessFramesAvx(double* left, double* right, int n);
#endif
  // Static gain reduction in dB for a detector level in dB (before
  // smoothing), with the knee of the current mode.
  double StaticReduction(double levelDb) const;
  // Make-up gain in dB.
  double MakeUpDb() const;

  double mThresholdDb = -12.0;
  double mRatio = 4.0;
  double mSlope = 0.75;
  double mKneeDb = 6.0;
  int mMode = kClean;
  double mAttackMs = 10.0;
  double mReleaseMs = 100.0;
  double mMix = 1.0;

  double mAttackCoefficient = 0.0;
  double mReleaseCoefficient = 0.0;
  double mRelease5Coefficient = 0.0;
  double mRelease15Coefficient = 0.0;
  double mOptoRiseCoefficient = 0.0;
  double mOptoFallCoefficient = 0.0;

  double mEnvelopeDb = 0.0;
  double mOptoEnvelopeDb = 0.0;
  double mOptoMemory = 0.0;
  const bool mUseAvx = UseAvxForms();
};

}  // namespace tarn::dsp
