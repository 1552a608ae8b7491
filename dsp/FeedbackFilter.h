#pragma once

#include "dsp/ModulationMath.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

// What the modulation effects put in their feedback paths: a gentle
// high-pass that keeps DC and rumble from building up in the loop, then a
// low-pass that darkens each pass a little, as tape or bucket-brigade loops
// do.
class FeedbackFilter {
 public:
  void SetCutoffs(double highpassHz, double lowpassHz, double sampleRate) {
    mHighpassPole = OnePoleHighpassPole(highpassHz, sampleRate);
    mLowpassCoefficient = OnePoleLowpassCoefficient(lowpassHz, sampleRate);
  }

  void Reset() {
    mPreviousInput = 0.0;
    mHighpass = 0.0;
    mLowpass = 0.0;
  }

  // Every state +0.0, bit for bit.
  bool IsClear() const { return ZeroBits(mPreviousInput, mHighpass, mLowpass); }
  // Every state 0 (of either sign): nothing rings in it.
  bool IsSilent() const { return mPreviousInput == 0.0 && mHighpass == 0.0 && mLowpass == 0.0; }

  double Process(double input) {
    mHighpass = mHighpassPole * mHighpass + input - mPreviousInput;
    mPreviousInput = input;
    mLowpass = OnePoleLowpassStep(mLowpass, mHighpass, mLowpassCoefficient);
    return mLowpass;
  }

 private:
  double mHighpassPole = 0.0;
  double mLowpassCoefficient = 1.0;
  double mPreviousInput = 0.0;
  double mHighpass = 0.0;
  double mLowpass = 0.0;
};

}  // namespace tarn::dsp
