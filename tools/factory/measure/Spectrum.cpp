/*
 * Computes Hann-windowed power spectra of rendered audio and derives two things from them: a
 * sub-bin peak position and sums of power over third-octave bands. PowerSpectrum packs the real
 * frame into a complex array of half the size, runs Fft on it, then separates the even and odd
 * halves using its own twiddle table. Both twiddle tables are thread_local and keyed on size, so
 * threads never share them. Either table is rebuilt whenever the size it is asked for changes.
 */
#include "tools/factory/measure/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tarn::factory {

namespace {

// A complex FFT of n points on split real and imaginary parts, in place,
// radix 2. The twiddles are kept per size and thread.
void Fft(std::vector<double>& re, std::vector<double>& im) {
  // This is the bit-reversal permutation, and it needs n to be a power of two. Swapping only when
  // i < j moves each pair exactly once.
  const std::size_t n = re.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  thread_local std::size_t cachedSize = 0;
  thread_local std::vector<double> cosines;
  thread_local std::vector<double> sines;
  if (cachedSize != n) {
    cosines.resize(n / 2);
    sines.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
      cosines[k] = std::cos(angle);
      sines[k] = std::sin(angle);
    }
    cachedSize = n;
  }
  // The butterflies read the full-size table through a stride. With n = 8, stages of length 2 use
  // only cosines[0], while the length-8 stage uses entries 0 through 3.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t half = length / 2;
    const std::size_t stride = n / length;
    for (std::size_t i = 0; i < n; i += length) {
      for (std::size_t k = 0; k < half; ++k) {
        const double wr = cosines[k * stride];
        const double wi = sines[k * stride];
        const std::size_t a = i + k;
        const std::size_t b = a + half;
        const double br = re[b] * wr - im[b] * wi;
        const double bi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - br;
        im[b] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
      }
    }
  }
}

}  // namespace

std::vector<double> PowerSpectrum(const std::vector<double>& samples, std::ptrdiff_t start, std::size_t length,
                                  std::size_t fftSize) {
  // The real frame packed into a complex one of half the size (even
  // samples real, odd imaginary), transformed, and taken apart again.
  const std::size_t half = fftSize / 2;
  std::vector<double> re(half, 0.0);
  std::vector<double> im(half, 0.0);
  const double span = static_cast<double>(length);
  // The window spans `length`, and the slots from `length` up to fftSize stay zero, which is the
  // padding. A `length` above fftSize is cut off at fftSize.
  for (std::size_t i = 0; i < length && i < fftSize; ++i) {
    const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(samples.size())) continue;
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / span);
    (i % 2 == 0 ? re : im)[i / 2] = samples[static_cast<std::size_t>(at)] * hann;
  }
  Fft(re, im);
  thread_local std::size_t cachedSize = 0;
  thread_local std::vector<double> cosines;
  thread_local std::vector<double> sines;
  if (cachedSize != fftSize) {
    cosines.resize(half + 1);
    sines.resize(half + 1);
    for (std::size_t k = 0; k <= half; ++k) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(fftSize);
      cosines[k] = std::cos(angle);
      sines[k] = std::sin(angle);
    }
    cachedSize = fftSize;
  }
  std::vector<double> power(half + 1);
  // For k = 0 and k = half, both a and b are 0, because the modulo wraps index half back to 0.
  // With half = 4 and k = 1, a is 1 and b is 3. At k = half the twiddle is -1, so the Nyquist bin
  // comes out as the even part minus the odd part.
  for (std::size_t k = 0; k <= half; ++k) {
    const std::size_t a = k % half;
    const std::size_t b = (half - k) % half;
    // The spectra of the even and of the odd samples.
    const double evenRe = 0.5 * (re[a] + re[b]);
    const double evenIm = 0.5 * (im[a] - im[b]);
    const double oddRe = 0.5 * (im[a] + im[b]);
    const double oddIm = -0.5 * (re[a] - re[b]);
    const double wr = cosines[k];
    const double wi = sines[k];
    const double xr = evenRe + oddRe * wr - oddIm * wi;
    const double xi = evenIm + oddRe * wi + oddIm * wr;
    power[k] = xr * xr + xi * xi;
  }
  return power;
}

double ParabolicOffset(const std::vector<double>& power, std::size_t k) {
  // The 1e-300 keeps log away from 0 for silent bins. The caller must pass a k that has neighbours
  // on both sides.
  const double a = std::log(power[k - 1] + 1e-300);
  const double b = std::log(power[k] + 1e-300);
  const double c = std::log(power[k + 1] + 1e-300);
  const double curve = a - 2.0 * b + c;
  // Only a true peak, where the curve is negative, gives an offset. For example, logs of -2, 0 and
  // -1 give a curve of -3 and an offset of 0.167, toward the louder right-hand bin.
  return curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
}

std::vector<double> BandPowers(const std::vector<double>& power, std::size_t fftSize, double sampleRate) {
  std::vector<double> bands(kBandCount, 0.0);
  const double binHz = sampleRate / static_cast<double>(fftSize);
  for (int band = 0; band < kBandCount; ++band) {
    // Band 0 is centred on 1000 × 2^(-13/3), about 49.6 Hz, and band 13 on 1000 Hz. One band's
    // upper edge is the next band's lower edge, and lower edges are inclusive while upper edges
    // are exclusive, so no bin is counted twice. At 48 kHz with a 4096-point FFT, band 13 sums
    // bins 77 through 95.
    const double centre = 1000.0 * std::exp2((band - 13) / 3.0);
    const double low = centre * std::exp2(-1.0 / 6.0);
    const double high = centre * std::exp2(1.0 / 6.0);
    for (std::size_t k = static_cast<std::size_t>(std::ceil(low / binHz));
         k < power.size() && static_cast<double>(k) * binHz < high; ++k) {
      bands[static_cast<std::size_t>(band)] += power[k];
    }
  }
  return bands;
}

}  // namespace tarn::factory
