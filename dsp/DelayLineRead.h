#pragma once

#include <cmath>

namespace tarn::dsp {

// Reads from circular delay lines whose newest sample sits just before the
// write index. A delay of d samples reads the position writeIndex - d,
// wrapped into the line, between stored samples.

// Integer part and fraction of a read position, wrapped into 0..length.
struct LinePosition {
  int index;
  double fraction;
};

inline LinePosition WrapLinePosition(int length, int writeIndex, double delay) {
  double position = static_cast<double>(writeIndex) - delay;
  if (position < 0.0 || position >= length) {
    position -= std::floor(position / length) * length;
  }
  int index = static_cast<int>(position);
  double fraction = position - index;
  if (index >= length) {  // a position a hair below 0 can round up to length
    index = 0;
    fraction = 0.0;
  }
  return {index, fraction};
}

// Straight line between the two neighbouring samples.
inline double ReadLinear(const double* line, int length, int writeIndex, double delay) {
  const LinePosition p = WrapLinePosition(length, writeIndex, delay);
  const int next = p.index + 1 == length ? 0 : p.index + 1;
  return line[p.index] + (line[next] - line[p.index]) * p.fraction;
}

// Catmull-Rom cubic through y0..y3 at the fraction f between y1 and y2.
inline double CatmullRom(double y0, double y1, double y2, double y3, double f) {
  return y1 + f * (0.5 * (y2 - y0) +
                   f * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) + f * (1.5 * y1 - 0.5 * y0 - 1.5 * y2 + 0.5 * y3)));
}

// Catmull-Rom cubic through the four samples around the position; smoother
// than a straight line for delays that sweep fast.
inline double ReadCatmullRom(const double* line, int length, int writeIndex, double delay) {
  if (length <= 0) return 0.0;
  const LinePosition p = WrapLinePosition(length, writeIndex, delay);
  const int i0 = p.index == 0 ? length - 1 : p.index - 1;
  return CatmullRom(line[i0], line[p.index], line[(p.index + 1) % length], line[(p.index + 2) % length], p.fraction);
}

}  // namespace tarn::dsp
