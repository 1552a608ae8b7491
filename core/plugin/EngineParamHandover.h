#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tarn {

// Carries parameter changes made on other threads to the audio thread, which
// applies them at the start of a block: the tone generator is never called
// from two threads. A change is one dirty bit per parameter; the audio
// thread reads the parameter's current value when it applies, so the latest
// value always wins and nothing posted is lost. Posting and taking never
// allocate, lock or wait.
class EngineParamHandover {
 public:
  static constexpr int kParamCount = 320;

  void Post(int index) {
    if (index < 0 || index >= kParamCount) return;
    mDirty[static_cast<std::size_t>(index / 64)].fetch_or(uint64_t{1} << (index % 64), std::memory_order_release);
  }

  bool HasPending() const {
    for (const auto& word : mDirty) {
      if (word.load(std::memory_order_acquire) != 0) return true;
    }
    return false;
  }

  // Audio thread: apply(index) for every posted index, in index order.
  template <typename Apply>
  void TakePending(Apply&& apply) {
    for (std::size_t w = 0; w < mDirty.size(); ++w) {
      // Read before taken: most blocks have nothing to take, and a locked
      // exchange per word would cost them more than the check.
      if (mDirty[w].load(std::memory_order_relaxed) == 0) continue;
      uint64_t bits = mDirty[w].exchange(0, std::memory_order_acq_rel);
      while (bits != 0) {
        const int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        apply(static_cast<int>(w) * 64 + bit);
      }
    }
  }

 private:
  std::array<std::atomic<uint64_t>, (kParamCount + 63) / 64> mDirty{};
};

}  // namespace tarn
