#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "dsp/DelayLineRead.h"

namespace tarn::dsp {

// A delay line whose length follows the sample rate (sized outside the
// render loop) and whose Clear costs a few stores: it remembers how far it
// was written since the last clear and reads anything beyond as 0. A reset
// may come on the audio thread (a bypass, a change of effect type), where
// zeroing seconds of line at high rates would stall a block; the count
// sounds exactly like a zeroed line.
//
// Reads address the position `delay` samples behind the write index, as
// the free readers of DelayLineRead.h do; Write stores at the write index
// and Advance moves it on.
class ClearableDelayLine {
 public:
  // Sets the length and clears; allocates when the length changes.
  void Resize(int length) {
    length = std::max(length, 0);
    if (length != mLength) Allocate(length);
    Clear();
  }
  // Grows the line to at least `length` (never shrinks it) and clears.
  void EnsureLength(int length) {
    if (mLength < length) Allocate(length);
    Clear();
  }

  int Length() const { return mLength; }

  void Clear() {
    mWriteIndex = 0;
    mWritten = 0;
  }

  void Write(double x) {
    mSamples[static_cast<size_t>(mWriteIndex)] = x;
    mWritten = std::max(mWritten, mWriteIndex + 1);
  }

  void Advance() {
    if (++mWriteIndex == Length()) mWriteIndex = 0;
  }

  double ReadLinear(double delay) const {
    const int length = Length();
    if (length == 0) return 0.0;
    const LinePosition p = WrapLinePosition(length, mWriteIndex, delay);
    const int next = p.index + 1 == length ? 0 : p.index + 1;
    const double a = At(p.index);
    return a + (At(next) - a) * p.fraction;
  }

  double ReadCatmullRom(double delay) const {
    const int length = Length();
    if (length == 0) return 0.0;
    const LinePosition p = WrapLinePosition(length, mWriteIndex, delay);
    const double y0 = At(p.index == 0 ? length - 1 : p.index - 1);
    const double y1 = At(p.index);
    const double y2 = At((p.index + 1) % length);
    const double y3 = At((p.index + 2) % length);
    return CatmullRom(y0, y1, y2, y3, p.fraction);
  }

 private:
  // Since a clear the line is written from index 0 on, so exactly the
  // indexes below the count hold samples of the present.
  double At(int index) const { return index < mWritten ? mSamples[static_cast<size_t>(index)] : 0.0; }

  // Nothing beyond the written count is read, so the memory is not zeroed:
  // its pages become resident only as the line is written.
  void Allocate(int length) {
    mSamples.reset(length > 0 ? new double[static_cast<std::size_t>(length)] : nullptr);
    mLength = length;
  }

  std::unique_ptr<double[]> mSamples;
  int mLength = 0;
  int mWriteIndex = 0;
  int mWritten = 0;
};

}  // namespace tarn::dsp
