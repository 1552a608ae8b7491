#pragma once

#include "dsp/ModulationMath.h"

namespace tarn::dsp {

// The phases of a left and a right LFO running at one rate, the right one
// either in step with the left or, in stereo, half a cycle behind. Turning
// stereo on or off moves only the right phase (relative to where the left
// one stands), so the left side sweeps on without a jump.
class StereoLfoPhases {
 public:
  void SetIncrement(double radiansPerSample) { mIncrement = radiansPerSample; }

  void SetStereo(bool stereo) {
    if (stereo == mStereo) return;
    mStereo = stereo;
    mRight = AdvancePhase(mLeft, RightOffset());
  }

  void Reset() {
    mLeft = 0.0;
    mRight = RightOffset();
  }

  double Left() const { return mLeft; }
  double Right() const { return mRight; }

  void Advance() {
    mLeft = AdvancePhase(mLeft, mIncrement);
    mRight = AdvancePhase(mRight, mIncrement);
  }

 private:
  double RightOffset() const { return mStereo ? kPi : 0.0; }

  double mIncrement = 0.0;
  bool mStereo = false;
  double mLeft = 0.0;
  double mRight = 0.0;
};

}  // namespace tarn::dsp
