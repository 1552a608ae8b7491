#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "dsp/DelayLineRead.h"
#include "dsp/LinePlacer.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

// Delay lines whose Clear costs a few stores: a line remembers how far it
// was written since the last clear and reads anything beyond as 0. A reset
// may come on the audio thread (a bypass, a change of effect type), where
// zeroing a whole line would stall a block; the count sounds exactly like
// a zeroed line.
//
// Reads address the position `delay` samples behind the write index, as
// the free readers of DelayLineRead.h do (and give the same values, bit for
// bit, for what was written); Write stores at the write index and Advance
// moves it on.
//
// The shared part; Line supplies Samples() and Length().
template <typename Line>
class ClearableLineReads {
 public:
  void Clear() {
    mWriteIndex = 0;
    mWritten = 0;
  }

  int WriteIndex() const { return mWriteIndex; }

  void Write(double x) {
    Self().Samples()[static_cast<std::size_t>(mWriteIndex)] = x;
    mWritten = std::max(mWritten, mWriteIndex + 1);
  }

  void Advance() {
    if (++mWriteIndex == Self().Length()) mWriteIndex = 0;
  }

  // n times Write(+0.0) and Advance, as a line fed silence goes through
  // them. Reads interpolate at positions taken from the write index, whose
  // rounding differs from one index to another, so a skipped block still
  // moves the index on.
  void WriteZeros(int n) {
    const int length = Self().Length();
    double* samples = Self().Samples();
    while (n > 0 && length > 0) {
      const int run = std::min(n, length - mWriteIndex);
      std::fill(samples + mWriteIndex, samples + mWriteIndex + run, 0.0);
      mWritten = std::max(mWritten, mWriteIndex + run);
      mWriteIndex += run;
      if (mWriteIndex == length) mWriteIndex = 0;
      n -= run;
    }
  }

  // Whether the last `count` samples before the write index (the last
  // `count` writes when each Write is followed by one Advance) that were
  // written since the last clear all hold +0.0. After Length() such
  // writes in a row the line reads +0.0 everywhere.
  bool LastWritesZero(int count) const {
    const int length = Self().Length();
    count = std::min(count, length);
    const double* samples = Self().Samples();
    // Only what was written since the clear counts (the rest reads as 0).
    const auto written = [&](int from, int to) {
      to = std::min(to, mWritten);
      return from >= to || AllZeroBits(samples + from, to - from);
    };
    const int below = std::min(count, mWriteIndex);
    // The rest wraps round to the top of the line.
    return written(mWriteIndex - below, mWriteIndex) && written(length - (count - below), length);
  }

  double ReadLinear(double delay) const {
    const int length = Self().Length();
    if (length == 0) return 0.0;
    const LinePosition p = WrapLinePosition(length, mWriteIndex, delay);
    const int next = p.index + 1 == length ? 0 : p.index + 1;
    const double a = At(p.index);
    return a + (At(next) - a) * p.fraction;
  }

  double ReadCatmullRom(double delay) const {
    const int length = Self().Length();
    if (length == 0) return 0.0;
    const LinePosition p = WrapLinePosition(length, mWriteIndex, delay);
    const double y0 = At(p.index == 0 ? length - 1 : p.index - 1);
    const double y1 = At(p.index);
    const double y2 = At((p.index + 1) % length);
    const double y3 = At((p.index + 2) % length);
    return CatmullRom(y0, y1, y2, y3, p.fraction);
  }

 private:
  const Line& Self() const { return static_cast<const Line&>(*this); }
  Line& Self() { return static_cast<Line&>(*this); }

  // Since a clear the line is written from index 0 on, so exactly the
  // indexes below the count hold samples of the present.
  double At(int index) const { return index < mWritten ? Self().Samples()[static_cast<std::size_t>(index)] : 0.0; }

  int mWriteIndex = 0;
  int mWritten = 0;
};

// A line whose length follows the sample rate, sized outside the render
// loop. Its memory is its own until an owner that holds memory for it
// moves it there (Place).
class ClearableDelayLine : public ClearableLineReads<ClearableDelayLine> {
 public:
  // Sets the length and clears; allocates when the memory it has is too
  // short.
  void Resize(int length) {
    length = std::max(length, 0);
    if (static_cast<std::size_t>(length) > mRoom) Allocate(length);
    mLength = length;
    Clear();
  }
  // Grows the line to at least `length` (never shrinks it) and clears.
  void EnsureLength(int length) { Resize(std::max(length, mLength)); }

  // Moves the line into the next Length() samples the placer hands out
  // (freeing memory of its own); a counting placer only counts them. What
  // the line held is lost: clear it before it runs again.
  void Place(LinePlacer& placer) {
    if (double* memory = placer.Take(static_cast<std::size_t>(mLength))) {
      mSamples = memory;
      mRoom = static_cast<std::size_t>(mLength);
      mOwn.reset();
    }
  }

  int Length() const { return mLength; }
  double* Samples() { return mSamples; }
  const double* Samples() const { return mSamples; }

 private:
  // Nothing beyond the written count is read, so the memory is not zeroed:
  // its pages become resident only as the line is written.
  void Allocate(int length) {
    mOwn.reset(new double[static_cast<std::size_t>(length)]);
    mSamples = mOwn.get();
    mRoom = static_cast<std::size_t>(length);
  }

  std::unique_ptr<double[]> mOwn;  // null while the line sits in memory placed by its owner
  double* mSamples = nullptr;
  std::size_t mRoom = 0;  // samples at mSamples
  int mLength = 0;
};

// A line of a fixed length. Its memory is its own until an owner that
// holds memory for it moves it there (Place), and is left uninitialised on
// purpose: nothing older than a clear is read.
template <int FixedLength>
class FixedClearableDelayLine : public ClearableLineReads<FixedClearableDelayLine<FixedLength>> {
  static_assert(FixedLength > 2, "a line needs room for the readers' neighbours");

 public:
  FixedClearableDelayLine() : mOwn(new double[static_cast<std::size_t>(FixedLength)]), mSamples(mOwn.get()) {}

  // Moves the line into the next Length() samples the placer hands out, as
  // ClearableDelayLine::Place does.
  void Place(LinePlacer& placer) {
    if (double* memory = placer.Take(static_cast<std::size_t>(FixedLength))) {
      mSamples = memory;
      mOwn.reset();
    }
  }

  static constexpr int Length() { return FixedLength; }
  double* Samples() { return mSamples; }
  const double* Samples() const { return mSamples; }

 private:
  std::unique_ptr<double[]> mOwn;  // null while the line sits in memory placed by its owner
  double* mSamples;
};

}  // namespace tarn::dsp
