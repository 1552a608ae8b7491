#pragma once

#include "dsp/Negligible.h"

namespace tarn::dsp {

// Second-order section in direct form I with coefficients normalised by
// a0, and one state per stereo channel. Identity until set.
struct Biquad {
  struct State {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };

  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  State left;
  State right;

  void Clear() {
    left = State{};
    right = State{};
  }

  double Process(double x, State& s) const {
    const double y = FlushNegligible(b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
  }

  // Audio-EQ cookbook designs; gains in dB, w0 = 2 pi f / fs.
  void SetLowShelf(double w0, double gainDb);
  void SetHighShelf(double w0, double gainDb);
  void SetPeak(double w0, double gainDb, double q);

 private:
  void SetIdentity();
  void SetNormalised(double nb0, double nb1, double nb2, double na0, double na1, double na2);
};

}  // namespace tarn::dsp
