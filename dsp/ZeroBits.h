#pragma once

#include <cstdint>
#include <cstring>

namespace tarn::dsp {

// Whether `count` samples from `samples` on are all +0.0, bit for bit (a
// -0.0 or anything else fails). Idle skipping compares signal and state
// this way: a skipped stage leaves exactly these bits where processing would
// have left them.
// Looked at in runs of eight, so that sounding audio is told apart at its
// first run.
inline bool AllZeroBits(const double* samples, std::int64_t count) {
  constexpr std::int64_t kRun = 8;
  std::int64_t i = 0;
  for (; i < count; i += kRun) {
    const std::int64_t end = count - i < kRun ? count : i + kRun;
    std::uint64_t any = 0;
    for (std::int64_t k = i; k < end; ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, samples + k, sizeof bits);
      any |= bits;
    }
    if (any != 0) return false;
  }
  return true;
}

// The same for a handful of scalar states.
template <typename... Values>
bool ZeroBits(Values... values) {
  return (AllZeroBits(&values, 1) && ...);
}

}  // namespace tarn::dsp
