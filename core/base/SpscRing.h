#pragma once
// A fixed ring of N records from exactly one producer thread to exactly one
// consumer thread. Holds at most N - 1 records; never allocates, locks or waits.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarn {

template <typename Record, size_t N, typename Index = uint64_t>
class SpscRing {
  static_assert(N >= 2, "a ring needs at least two slots");

 public:
  // Producer only. False (nothing stored) when the ring is full.
  bool Push(const Record& record) {
    const Index write = mWrite.load(std::memory_order_relaxed);
    const Index next = Next(write);
    if (next == mRead.load(std::memory_order_acquire)) return false;
    mRecords[write] = record;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer only: the front record without taking it, or null when empty.
  // The pointer stays valid until Pop.
  const Record* Peek() const {
    const Index read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return nullptr;
    return &mRecords[read];
  }

  // Consumer only: takes the front record.
  std::optional<Record> Pop() {
    const Record* front = Peek();
    if (front == nullptr) return std::nullopt;
    std::optional<Record> record(*front);
    Drop();
    return record;
  }

  // Consumer only: copies the front record into out and takes it; for large
  // records where an optional copy would be wasteful.
  bool PopInto(Record& out) {
    const Record* front = Peek();
    if (front == nullptr) return false;
    out = *front;
    Drop();
    return true;
  }

  // Consumer only: takes the front record after Peek has handled it.
  void Drop() {
    const Index read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return;
    mRead.store(Next(read), std::memory_order_release);
  }

  bool Empty() const { return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire); }

  // Consumer only: forgets everything queued.
  void Clear() { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

  static constexpr size_t Capacity() { return N - 1; }

 private:
  static Index Next(Index index) { return static_cast<Index>((index + 1) % N); }

  std::array<Record, N> mRecords{};
  alignas(64) std::atomic<Index> mWrite{0};
  alignas(64) std::atomic<Index> mRead{0};
};

}  // namespace tarn
