#pragma once
// The last complete message the unit sent, remembered so that the same
// bytes merged back in by the host a moment later (a host that routes every
// MIDI input to the plug-in) are not taken a second time.

#include <cstddef>
#include <cstdint>

namespace tarn {

// A 64-bit FNV-1a hash over every byte of the message, F0 and F7 included.
inline uint64_t SysExHash(const uint8_t* bytes, std::size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

struct SysExFingerprint {
  static constexpr int64_t kEchoWindowMs = 1000;

  uint64_t hash = 0;
  int32_t length = 0;
  int64_t timeMs = 0;

  void Remember(const uint8_t* bytes, int size, int64_t nowMs) {
    hash = SysExHash(bytes, static_cast<std::size_t>(size));
    length = size;
    timeMs = nowMs;
  }

  // The same bytes within the echo window.
  bool Matches(const uint8_t* bytes, int size, int64_t nowMs) const {
    return size == length && nowMs - timeMs < kEchoWindowMs &&
           SysExHash(bytes, static_cast<std::size_t>(size)) == hash;
  }
};

}  // namespace tarn
