#pragma once
// Helpers for playing the Single engine in tests: rendering, measuring the
// pitch and level of what it plays, and reading the chip registers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/engine/SingleEngine.h"
#include "core/engine/VoiceFields.h"

namespace tarn::test {

using namespace tarn::voice_row;

inline constexpr double kChipRate = 55930.390625;

inline void SetOp(SingleEngine& engine, int op, OperatorRow row, int value) {
  engine.SetVoiceParam(OperatorParamIndex(op, row), value);
}
inline void SetCommon(SingleEngine& engine, CommonRow row, int value) {
  engine.SetVoiceParam(CommonParamIndex(row), value);
}

// Renders n samples in calls of `block` samples; returns the left channel.
inline std::vector<float> RenderLeft(SingleEngine& engine, int n, int block = 64) {
  std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
  for (int done = 0; done < n; done += block) {
    const int len = std::min(block, n - done);
    engine.Render(left.data() + done, right.data() + done, len);
  }
  return left;
}

// Frequency from the rising zero crossings (interpolated) of a signal.
inline double MeasureFrequency(const std::vector<float>& s) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * kChipRate / (last - first);
}

inline double Peak(const std::vector<float>& s) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::abs(v));
  return peak;
}

inline double NoteFrequency(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }

// Cents between a measured and an expected frequency.
inline double CentsOff(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// Total level register of operator n on a slot's channel.
inline int TotalLevel(const SingleEngine& engine, int slot, int op) {
  constexpr uint8_t base[4] = {0x78, 0x68, 0x70, 0x60};
  return engine.Chip(slot / 8).Shadow(static_cast<uint8_t>(base[op - 1] + slot % 8));
}

inline int KeyCodeRegister(const SingleEngine& engine, int slot) {
  return engine.Chip(slot / 8).Shadow(static_cast<uint8_t>(0x28 + slot % 8));
}

// The chip LFO 1 depths as last written (AM in 0x19, PM in the extended 0x189).
inline int AmDepthRegister(const SingleEngine& engine, int chip = 0) {
  return engine.Chip(chip).Engine().GetRegisters().Byte(0x19) & 0x7F;
}
inline int PmDepthRegister(const SingleEngine& engine, int chip = 0) {
  return engine.Chip(chip).Engine().GetRegisters().Byte(0x189) & 0x7F;
}

}  // namespace tarn::test
