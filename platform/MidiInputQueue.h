#pragma once
// The messages an input keeps for its reader: handed in on the MIDI
// system's own thread as they arrive, taken on the reader's thread. It
// keeps at most a given number; a message that finds it full is dropped
// and counted, so that the reader can tell a message its own input dropped
// from one that never came.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace tarn::platform {

class MidiInputQueue {
 public:
  explicit MidiInputQueue(unsigned limit) : mLimit(limit) {}

  // The MIDI system's thread.
  void Push(const uint8_t* bytes, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mMessages.size() >= mLimit) {
      mDrops.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    mMessages.emplace_back(bytes, bytes + size);
  }

  // The oldest message into bytes; bytes is empty when none is kept.
  void Pop(std::vector<uint8_t>& bytes) {
    const std::lock_guard<std::mutex> lock(mMutex);
    bytes.clear();
    if (mMessages.empty()) return;
    bytes = std::move(mMessages.front());
    mMessages.pop_front();
  }

  void Clear() {
    const std::lock_guard<std::mutex> lock(mMutex);
    mMessages.clear();
  }

  // Messages dropped so far.
  uint64_t Drops() const { return mDrops.load(std::memory_order_relaxed); }

 private:
  const unsigned mLimit;
  std::mutex mMutex;
  std::deque<std::vector<uint8_t>> mMessages;
  std::atomic<uint64_t> mDrops{0};
};

}  // namespace tarn::platform
