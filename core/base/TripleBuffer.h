#pragma once
// Hands the newest version of a large record from one writer thread to one
// reader thread. The writer never waits; the reader sees only fresh data and
// always the newest of what was published since it last looked.

#include <array>
#include <atomic>
#include <cstdint>

namespace tarn {

template <typename Record>
class TripleBuffer {
 public:
  // Writer only: the slot to fill before Publish, for records too large to
  // build on the stack.
  Record& WriteSlot() { return mSlots[mWriterIndex]; }

  // Writer only: copies the record in and publishes it.
  void Publish(const Record& record) {
    mSlots[mWriterIndex] = record;
    PublishWriteSlot();
  }

  // Writer only: publishes what was written into WriteSlot().
  void PublishWriteSlot() {
    ++mSequence;
    const int32_t old = mShared.exchange(mWriterIndex | kFresh, std::memory_order_acq_rel);
    mWriterIndex = old & kSlotMask;
  }

  // Reader only: the newest record when one was published since the last
  // take, else null. The pointer stays valid until the next Take.
  const Record* Take() {
    if ((mShared.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
    const int32_t old = mShared.exchange(mReaderIndex, std::memory_order_acq_rel);
    mReaderIndex = old & kSlotMask;
    return &mSlots[mReaderIndex];
  }

  // Writer's count of publications.
  uint64_t Sequence() const { return mSequence; }

 private:
  static constexpr int32_t kSlotMask = 3;
  static constexpr int32_t kFresh = 4;

  std::array<Record, 3> mSlots{};
  alignas(64) std::atomic<int32_t> mShared{1};
  int32_t mWriterIndex = 2;
  int32_t mReaderIndex = 0;
  uint64_t mSequence = 0;
};

}  // namespace tarn
