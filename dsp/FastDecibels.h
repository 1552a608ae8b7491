#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarn::dsp {

// Level to decibels and back for the per-sample gain computers (the
// compressor's detector and gain), without a library call per sample.
// Accurate to about 1e-11 dB and 1e-13 of the gain: far below any
// setting's resolution and the 24-bit floor, so the curves and times the
// compressor is tested against do not move.

// 20 log10(x) for x > 0; anything else (0, negative, infinite, NaN) takes
// the library's answer.
inline double FastGainToDb(double x) {
  if (!(x > 0.0 && x < 1e300) || x < 1e-300) return 20.0 * std::log10(x);
  const auto bits = std::bit_cast<std::uint64_t>(x);
  int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);  // 1..2
  if (m > 1.4142135623730951) {
    m *= 0.5;
    ++exponent;
  }
  // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172: the series to
  // s^13 leaves less than 1e-12 in ln m.
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  const double series =
      1.0 + s2 * (1.0 / 3.0 +
                  s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0 + s2 * (1.0 / 13.0))))));
  const double lnM = 2.0 * s * series;
  // 20 log10(2) and 20 / ln(10).
  return 6.020599913279624 * exponent + 8.685889638065035 * lnM;
}

// 10^(db / 20); beyond +-6000 dB the library's answer.
inline double FastDbToGain(double db) {
  if (!(db > -6000.0 && db < 6000.0)) return std::pow(10.0, db / 20.0);
  const double y = db * 0.16609640474436813;  // log2(10) / 20: the gain is 2^y
  const double n = std::floor(y + 0.5);
  const double g = (y - n) * 0.6931471805599453;  // |g| <= ln(2) / 2
  // e^g by its series to g^12 (the next term is below 1e-14).
  double e = 1.0 / 479001600.0;
  e = e * g + 1.0 / 39916800.0;
  e = e * g + 1.0 / 3628800.0;
  e = e * g + 1.0 / 362880.0;
  e = e * g + 1.0 / 40320.0;
  e = e * g + 1.0 / 5040.0;
  e = e * g + 1.0 / 720.0;
  e = e * g + 1.0 / 120.0;
  e = e * g + 1.0 / 24.0;
  e = e * g + 1.0 / 6.0;
  e = e * g + 0.5;
  e = e * g + 1.0;
  e = e * g + 1.0;
  // 2^n as a double (|n| <= 997, a normal number).
  const auto scale = std::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::int64_t>(n) + 1023) << 52);
  return e * scale;
}

}  // namespace tarn::dsp
