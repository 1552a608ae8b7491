#pragma once

#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Distortion (effect type 9): five static waveshaping curves with drive,
// output level and dry/wet mix. No signal state, no sample rate.
//
// Values: p0 Algo (Clip, Overdrive, Waveshaper, Tube, Tape), p1 Drive
// 0..36 dB, p2 Output -24..0..+12 dB, p3 Mix.
class Distortion final : public EffectBase {
 public:
  enum Algorithm { kClip = 0, kOverdrive = 1, kWaveshaper = 2, kTube = 3, kTape = 4 };

  Distortion() { ApplySampleRate(); }

  void Process(double* left, double* right) override;
  void ProcessBlock(double* left, double* right, int n) override;

 protected:
  void ApplySampleRate() override {}
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int) const override { return true; }  // no signal state

 private:
  // The curve of an algorithm, before output gain and mix.
  static double Shape(int algorithm, double u);
  double ProcessChannel(double x) const;

  int mAlgorithm = kOverdrive;
  double mDrive = 2.0;
  double mOutput = 1.0;
  double mMix = 1.0;
};

}  // namespace tarn::dsp
