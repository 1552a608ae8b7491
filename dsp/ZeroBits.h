#pragma once

#include <cstdint>
#include <cstring>

namespace tarn::dsp {

// Whether `count` samples from `samples` on are all +0.0, bit for bit (a
// -0.0 or anything else fails). Idle skipping compares signal and state
// this way: a skipped stage leaves exactly these bits where processing would
// have left them.
inline bool AllZeroBits(const double* samples, std::int64_t count) {
  std::uint64_t any = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    any |= bits;
  }
  return any == 0;
}

// The same for a handful of scalar states.
template <typename... Values>
bool ZeroBits(Values... values) {
  return (AllZeroBits(&values, 1) && ...);
}

}  // namespace tarn::dsp
