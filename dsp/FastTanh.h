#pragma once

namespace tarn::dsp {

// Rational approximation of tanh for the feedback saturators of the
// modulation effects: error below 2.1e-8, exactly +-1 beyond |x| = 9.2,
// NaN stays NaN.
inline double FastTanh(double x) {
  if (x > 9.2) return 1.0;
  if (x < -9.2) return -1.0;
  const double a = x * x;
  const double n =
      0.9999999173136686 +
      a * (-0.15887602595266753 +
           a * (0.031431905001797635 +
                a * (0.007935085524027437 +
                     a * (0.00022387569687472905 + a * (1.3093187746573975e-6 + a * 8.110041249675959e-10)))));
  const double d =
      1.0 + a * (0.17445681841092459 +
                 a * (-0.043748293050045635 +
                      a * (0.024058910143815344 +
                           a * (0.001622692815109229 + a * (2.1088905383828075e-5 + a * 4.846420359472248e-8)))));
  return x * n / d;
}

}  // namespace tarn::dsp
