#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/LinePlacer.h"
#include "dsp/ZeroBits.h"

namespace tarn::dsp {

// A delay line of at most a fixed power-of-two size. It allocates only when
// it is given a longer reach (SetReach, never on the audio thread); an
// owner that holds memory for it moves it there (Place).
//
// Clearing is O(1): instead of zeroing the memory, the line counts how many
// samples were written since it was cleared and reads anything older as 0.
// A reverb holds megabytes of lines, and a reset may happen on the audio
// thread (a bypass, a change of effect type), so zeroing them there would
// stall a block; with the count a reset costs a few stores and sounds
// exactly like a zeroed line.
//
// The same count means the memory never needs zeroing, not even when it is
// allocated or handed over: nothing older than the last clear is ever read.
//
// A line may also be told how far back it will ever be read; it then
// cycles through only the smallest power of two that covers that reach,
// and needs only that much memory.
template <std::size_t Size>
class FixedDelayLine {
  static_assert(Size > 1 && (Size & (Size - 1)) == 0, "size must be a power of two");

 public:
  static constexpr std::size_t kSize = Size;

  // Memory of its own for the whole size; none of it written, so it costs
  // address space until the line runs or is placed elsewhere.
  FixedDelayLine() : mOwn(new double[Size]), mLine(mOwn.get()) {}
  FixedDelayLine(const FixedDelayLine&) = delete;
  FixedDelayLine& operator=(const FixedDelayLine&) = delete;

  void Clear() {
    mWriteIndex = 0;
    mWritten = 0;
  }

  // Reads will never go further back than `maxAge` samples (clamped to
  // the size). Clears the line, and allocates when the memory it has is
  // too short for the new cycle: not on the audio thread.
  void SetReach(std::int64_t maxAge) {
    std::size_t cycle = 2;
    while (cycle < Size && static_cast<std::int64_t>(cycle) < maxAge) cycle *= 2;
    mMask = cycle - 1;
    if (mRoom < cycle) {
      mOwn.reset(new double[cycle]);
      mLine = mOwn.get();
      mRoom = cycle;
    }
    Clear();
  }

  // Moves the line into the next Cycle() samples the placer hands out
  // (freeing memory of its own); a counting placer only counts them. What
  // the line held is lost: clear it before it runs again.
  void Place(LinePlacer& placer) {
    if (double* memory = placer.Take(Cycle())) {
      mLine = memory;
      mRoom = Cycle();
      mOwn.reset();
    }
  }

  void Write(double x) {
    mLine[mWriteIndex] = x;
    mWriteIndex = (mWriteIndex + 1) & mMask;
    if (mWritten <= mMask) ++mWritten;
  }

  // The sample written `age` writes ago: 1 is the latest write. Ages are
  // taken modulo the cycle (the size unless a reach was set) into
  // 1..cycle, so 0 means the whole cycle.
  double Tap(std::int64_t age) const {
    const std::size_t wrapped = static_cast<std::size_t>(age - 1) & mMask;
    if (wrapped >= mWritten) return 0.0;
    return mLine[(mWriteIndex - 1 - wrapped) & mMask];
  }

  // Written all round its cycle since the last clear: every age reads a
  // stored sample, so the Full variants below skip the check for ages
  // older than the clear. A full line stays full until the next clear.
  bool Full() const { return mWritten > mMask; }
  // Samples written since the last clear, at most the cycle.
  std::size_t Written() const { return mWritten; }

  // Tap and TapBetween of a full line: the same values without the check.
  // (The position is Tap's, (write index - 1 - (age - 1)) modulo the
  // cycle, in fewer steps.)
  double TapFull(std::int64_t age) const { return mLine[(mWriteIndex - static_cast<std::size_t>(age)) & mMask]; }
  double TapBetweenFull(std::int64_t age, double fraction) const {
    const std::size_t at = (mWriteIndex - static_cast<std::size_t>(age)) & mMask;
    const double newer = mLine[at];
    if (fraction == 0.0) return newer;
    return newer + (mLine[(at - 1) & mMask] - newer) * fraction;
  }

  // TapInterpolated of a full line: the same value without the check.
  double TapInterpolatedFull(double age) const {
    const SplitAge split = Split(age);
    return TapBetweenFull(split.whole, split.fraction);
  }

  // Samples the line cycles through: the writes a read can reach back to.
  std::size_t Cycle() const { return mMask + 1; }

  // How many of a run of up to `limit` writes can come before reads at
  // `age` and `age` + 1 without reaching them (see AddTapsOfLastWrites).
  int RunClearOf(std::int64_t age, int limit) const {
    const auto room = static_cast<std::int64_t>(Cycle()) - (age + 1);
    return static_cast<int>(std::clamp<std::int64_t>(room, 0, limit));
  }

  // Whether the last `count` writes (those since the last clear, if fewer)
  // all stored +0.0. After Cycle() such writes in a row the line reads
  // +0.0 at every age.
  bool LastWritesZero(std::size_t count) const {
    if (count > mWritten) count = mWritten;
    // The newest writes sit just below the write index, wrapping round to
    // the top of the cycle.
    if (count <= mWriteIndex) return AllZeroBits(mLine + (mWriteIndex - count), static_cast<std::int64_t>(count));
    const std::size_t wrapped = count - mWriteIndex;
    return AllZeroBits(mLine, static_cast<std::int64_t>(mWriteIndex)) &&
           AllZeroBits(mLine + (mMask + 1 - wrapped), static_cast<std::int64_t>(wrapped));
  }

  // How AddTapsOfLastWrites puts a read into its sum: added, subtracted,
  // or as the sum's first term.
  enum class Into { kAdd, kSubtract, kFirst };

  // For a full line: sums[i] += what TapBetweenFull(age, fraction) gave
  // right after the i-th of the last `count` writes (oldest first), for
  // ages whose reads those writes did not reach (age + count <= Cycle()).
  // Frames side by side in SSE2 registers, each lane with the operations
  // of TapBetweenFull and the sum in their order.
  template <Into kInto = Into::kAdd>
  void AddTapsOfLastWrites(std::int64_t age, double fraction, double* sums, int count) const {
    // Right after write i the write index stood count - 1 - i short of now,
    // so age `age` sat at position now - (count - 1 - i) - age.
    const std::size_t first = (mWriteIndex - static_cast<std::size_t>(count - 1) - static_cast<std::size_t>(age)) & mMask;
    int i = 0;
#if defined(__SSE2__)
    const __m128d split = _mm_set1_pd(fraction);
    for (; i + 1 < count; i += 2) {
      const std::size_t at = (first + static_cast<std::size_t>(i)) & mMask;
      // Both frames' samples side by side unless the cycle wraps between.
      if (at == mMask || at == 0) break;
      const __m128d newer = _mm_loadu_pd(&mLine[at]);
      __m128d tap = newer;
      if (fraction != 0.0) tap = _mm_add_pd(newer, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&mLine[at - 1]), newer), split));
      if constexpr (kInto == Into::kAdd) {
        _mm_storeu_pd(sums + i, _mm_add_pd(_mm_loadu_pd(sums + i), tap));
      } else if constexpr (kInto == Into::kSubtract) {
        _mm_storeu_pd(sums + i, _mm_sub_pd(_mm_loadu_pd(sums + i), tap));
      } else {
        _mm_storeu_pd(sums + i, tap);
      }
    }
#endif
    for (; i < count; ++i) {
      const std::size_t at = (first + static_cast<std::size_t>(i)) & mMask;
      const double newer = mLine[at];
      IntoSum<kInto>(sums[i], fraction == 0.0 ? newer : newer + (mLine[(at - 1) & mMask] - newer) * fraction);
    }
  }

  // AddTapsOfLastWrites for a line that may not be full yet: the `count`
  // writes began when it held `writtenBefore` samples since its last clear.
  // A read of a sample older than the clear gives +0, as TapBetween's does;
  // ages (and age + 1 with a fraction) stay within the cycle. Frame i holds
  // writtenBefore + i + 1 samples, so it reads age from frame
  // age - writtenBefore - 1 on and age + 1 a frame later: +0 before, the
  // newer sample alone at that frame, the full reads after it.
  template <Into kInto = Into::kAdd>
  void AddTapsOfLastWritesSince(std::int64_t age, double fraction, double* sums, int count,
                                std::size_t writtenBefore) const {
    const std::int64_t firstStored = age - static_cast<std::int64_t>(writtenBefore) - 1;
    if (firstStored + (fraction != 0.0 ? 1 : 0) <= 0) {
      AddTapsOfLastWrites<kInto>(age, fraction, sums, count);
      return;
    }
    const int silent = static_cast<int>(std::clamp<std::int64_t>(firstStored, 0, count));
    for (int i = 0; i < silent; ++i) IntoSum<kInto>(sums[i], 0.0);
    if (silent == count) return;
    const std::size_t at =
        (mWriteIndex - static_cast<std::size_t>(count - 1 - silent) - static_cast<std::size_t>(age)) & mMask;
    const double newer = mLine[at];
    IntoSum<kInto>(sums[silent], fraction == 0.0 ? newer : newer + (0.0 - newer) * fraction);
    AddTapsOfLastWrites<kInto>(age, fraction, sums + silent + 1, count - silent - 1);
  }

  // An age as the interpolated reads split it: floor(age), and the
  // fraction beyond it.
  struct SplitAge {
    std::int64_t whole;
    double fraction;
  };
  static SplitAge Split(double age) {
    auto whole = static_cast<std::int64_t>(age);  // truncates toward zero
    if (static_cast<double>(whole) > age) --whole;
    return {whole, age - static_cast<double>(whole)};
  }

  // Linear interpolation between the neighbouring ages floor(age) and
  // floor(age) + 1.
  double TapInterpolated(double age) const {
    const SplitAge split = Split(age);
    return TapBetween(split.whole, split.fraction);
  }

  // Interpolation between ages `age` and `age` + 1 by `fraction` (0..1),
  // for reads whose split is known in advance.
  double TapBetween(std::int64_t age, double fraction) const {
    const double newer = Tap(age);
    if (fraction == 0.0) return newer;
    return newer + (Tap(age + 1) - newer) * fraction;
  }

 private:
  template <Into kInto>
  static void IntoSum(double& sum, double tap) {
    if constexpr (kInto == Into::kAdd) {
      sum += tap;
    } else if constexpr (kInto == Into::kSubtract) {
      sum -= tap;
    } else {
      sum = tap;
    }
  }

  // Left uninitialised on purpose, see above.
  std::unique_ptr<double[]> mOwn;  // null while the line sits in memory placed by its owner
  double* mLine;
  std::size_t mRoom = Size;  // samples at mLine
  std::size_t mMask = Size - 1;
  std::size_t mWriteIndex = 0;
  std::size_t mWritten = 0;
};

}  // namespace tarn::dsp
