#pragma once
// What the program's JACK MIDI outputs in this process wrote into their
// periods, each message with the first frame of its period: a test that
// waits for a message tells one lost on the wire (written, then lost in an
// xrun of the server) from one that never left the program's port (refused
// by it, or dropped by the output). While it lives it is the outputs' tap:
// make it before the outputs it watches and let it go after them.
#include <jack/types.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/JackMidiOutput.h"

namespace tarn::test {

class JackMidiWrites final : public platform::JackMidiWriteTap {
 public:
  JackMidiWrites() : mRecords(std::make_unique<Record[]>(kRecords)) { platform::JackMidiOutput::SetWriteTap(this); }
  ~JackMidiWrites() { platform::JackMidiOutput::SetWriteTap(nullptr); }
  JackMidiWrites(const JackMidiWrites&) = delete;
  JackMidiWrites& operator=(const JackMidiWrites&) = delete;

  // JACK's threads of the outputs, side by side: each takes a slot of its
  // own; nothing blocks or allocates.
  void Written(const uint8_t* bytes, std::size_t size, jack_nframes_t periodFrame) override {
    const std::size_t slot = mTaken.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kRecords) return;
    Record& record = mRecords[slot];
    record.hash = Hash(bytes, size);
    record.size = size;
    record.frame = periodFrame;
    record.ready.store(true, std::memory_order_release);
  }

  // The first frames of the periods the message was written into, oldest
  // first, skipping its first `from` writes.
  std::vector<jack_nframes_t> Frames(const std::vector<uint8_t>& message, int from = 0) const {
    const uint64_t hash = Hash(message.data(), message.size());
    std::vector<jack_nframes_t> frames;
    int seen = 0;
    const std::size_t taken = std::min(mTaken.load(std::memory_order_acquire), kRecords);
    for (std::size_t i = 0; i < taken; ++i) {
      const Record& record = mRecords[i];
      if (!record.ready.load(std::memory_order_acquire)) continue;
      if (record.hash != hash || record.size != message.size()) continue;
      if (seen++ >= from) frames.push_back(record.frame);
    }
    return frames;
  }
  // How often the message was written into a period.
  int Count(const std::vector<uint8_t>& message) const { return static_cast<int>(Frames(message).size()); }
  // More messages were written than it keeps: the counts are no longer whole.
  bool Full() const { return mTaken.load(std::memory_order_acquire) >= kRecords; }

 private:
  static constexpr std::size_t kRecords = 1 << 16;
  struct Record {
    uint64_t hash = 0;
    std::size_t size = 0;
    jack_nframes_t frame = 0;
    std::atomic<bool> ready{false};
  };
  // FNV-1a over the whole message.
  static uint64_t Hash(const uint8_t* bytes, std::size_t size) {
    uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
  }

  std::unique_ptr<Record[]> mRecords;
  std::atomic<std::size_t> mTaken{0};
};

}  // namespace tarn::test
