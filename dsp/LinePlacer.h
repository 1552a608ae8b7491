#pragma once

#include <cstddef>

namespace tarn::dsp {

// Hands out the memory of delay lines. An effect lays its lines out by
// calling Place on each of them with one placer, in a fixed order; a placer
// without memory only counts what they take, so the same function first
// sizes the memory and then hands it out.
//
// An effect slot uses this to put the lines of all its instances into one
// block: only the instance the slot shows runs, and every instance is reset
// when the slot shows it, so what a hidden one wrote is never read again.
class LinePlacer {
 public:
  // A counting placer.
  LinePlacer() = default;
  // Hands out `memory`, which must hold what a counting pass took.
  explicit LinePlacer(double* memory) : mMemory(memory) {}

  // Room for `samples` doubles, or null while counting. Each run starts on
  // a 64-byte boundary of the memory.
  double* Take(std::size_t samples) {
    double* at = mMemory != nullptr ? mMemory + mTaken : nullptr;
    mTaken += (samples + kAlignment - 1) / kAlignment * kAlignment;
    return at;
  }

  std::size_t Taken() const { return mTaken; }

 private:
  static constexpr std::size_t kAlignment = 8;  // doubles

  double* mMemory = nullptr;
  std::size_t mTaken = 0;
};

}  // namespace tarn::dsp
