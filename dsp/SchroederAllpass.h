#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/FixedDelayLine.h"
#include "dsp/Negligible.h"

namespace tarn::dsp {

// Schroeder allpass on a line of fixed size: with d the value written
// `length` samples ago, v = x - g d is written and y = g v + d comes out.
template <std::size_t Size>
class SchroederAllpass {
 public:
  // Also limits the line to what this length needs (and clears it).
  void SetLength(std::int64_t length) {
    mLength = length;
    mLine.SetReach(length);
  }
  // For modulated use: the longest delay ProcessModulated will be given
  // (clears the line).
  void SetModulatedReach(double maxDelaySamples) {
    mLine.SetReach(static_cast<std::int64_t>(maxDelaySamples) + 2);
  }
  std::int64_t Length() const { return mLength; }
  void SetCoefficient(double g) { mCoefficient = g; }
  double Coefficient() const { return mCoefficient; }
  void Clear() { mLine.Clear(); }
  void Place(LinePlacer& placer) { mLine.Place(placer); }
  std::size_t Cycle() const { return mLine.Cycle(); }
  bool Full() const { return mLine.Full(); }
  bool LastWritesZero(std::size_t count) const { return mLine.LastWritesZero(count); }

  double Process(double x) { return Step(x, mLine.Tap(mLength)); }
  // Process with the line known to be full (FixedDelayLine::Full).
  double ProcessFull(double x) { return Step(x, mLine.TapFull(mLength)); }

  // Same, with a fractional delay (read by linear interpolation) that may
  // change every sample.
  double ProcessModulated(double x, double delaySamples) {
    return Step(x, mLine.TapInterpolated(delaySamples));
  }
  // ProcessModulated with the line known to be full.
  double ProcessModulatedFull(double x, double delaySamples) {
    return Step(x, mLine.TapInterpolatedFull(delaySamples));
  }

  const FixedDelayLine<Size>& Line() const { return mLine; }

  // A tap into the allpass's own line, read after this sample's write.
  double Tap(std::int64_t age) const { return mLine.Tap(age); }

 private:
  double Step(double x, double delayed) {
    const double v = FlushNegligible(x - mCoefficient * delayed);
    mLine.Write(v);
    return mCoefficient * v + delayed;
  }

  FixedDelayLine<Size> mLine;
  std::int64_t mLength = 1;
  double mCoefficient = 0.0;
};

}  // namespace tarn::dsp
