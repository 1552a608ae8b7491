/*
 * Computes the coefficients of a Biquad from the audio-EQ cookbook formulas. Each design builds
 * six raw coefficients and hands them to SetNormalised, which divides them by a0 so that Process
 * needs no division. A gain of exactly 0 dB skips the formulas and sets the identity instead.
 */
#include "dsp/Biquad.h"

#include <cmath>
#include <numbers>

namespace tarn::dsp {

void Biquad::SetNormalised(double nb0, double nb1, double nb2, double na0, double na1, double na2) {
  // Every coefficient is divided by the caller's a0, so a0 is taken as 1 from here on and is not
  // stored.
  b0 = nb0 / na0;
  b1 = nb1 / na0;
  b2 = nb2 / na0;
  a1 = na1 / na0;
  a2 = na2 / na0;
}

// A gain of 0 dB makes every design the identity; setting it exactly keeps
// a flat band bit-transparent.
void Biquad::SetIdentity() {
  b0 = 1.0;
  b1 = b2 = a1 = a2 = 0.0;
}

// Shelf slope S = 1: alpha = sin(w0) / sqrt(2).
void Biquad::SetLowShelf(double w0, double gainDb) {
  if (gainDb == 0.0) return SetIdentity();
  // a is the square root of the linear gain, so +6 dB gives a ≈ 1.995 and a shelf level of a² ≈
  // 3.98.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double cosW = std::cos(w0);
  const double twoRootAAlpha = 2.0 * std::sqrt(a) * std::sin(w0) / std::numbers::sqrt2;
  SetNormalised(a * ((a + 1) - (a - 1) * cosW + twoRootAAlpha), 2 * a * ((a - 1) - (a + 1) * cosW),
                a * ((a + 1) - (a - 1) * cosW - twoRootAAlpha), (a + 1) + (a - 1) * cosW + twoRootAAlpha,
                -2 * ((a - 1) + (a + 1) * cosW), (a + 1) + (a - 1) * cosW - twoRootAAlpha);
}

void Biquad::SetHighShelf(double w0, double gainDb) {
  if (gainDb == 0.0) return SetIdentity();
  const double a = std::pow(10.0, gainDb / 40.0);
  const double cosW = std::cos(w0);
  const double twoRootAAlpha = 2.0 * std::sqrt(a) * std::sin(w0) / std::numbers::sqrt2;
  SetNormalised(a * ((a + 1) + (a - 1) * cosW + twoRootAAlpha), -2 * a * ((a - 1) + (a + 1) * cosW),
                a * ((a + 1) + (a - 1) * cosW - twoRootAAlpha), (a + 1) - (a - 1) * cosW + twoRootAAlpha,
                2 * ((a - 1) - (a + 1) * cosW), (a + 1) - (a - 1) * cosW - twoRootAAlpha);
}

void Biquad::SetPeak(double w0, double gainDb, double q) {
  if (gainDb == 0.0) return SetIdentity();
  const double a = std::pow(10.0, gainDb / 40.0);
  // The bandwidth comes from q alone: a larger q gives a smaller alpha and a narrower bell.
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cosW = std::cos(w0);
  // The numerator and denominator share the -2cos(w0) term, so the gain at w0 is
  // (1+alpha·a)/(1+alpha/a) = a², the linear gain for gainDb.
  SetNormalised(1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW, 1 - alpha / a);
}

}  // namespace tarn::dsp
