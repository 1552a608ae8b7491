/*
 * Rebuilds a SysEx message that arrives over several input chunks. Add starts a message on a chunk
 * opening with F0, appends chunks of data bytes, and returns true once the buffer ends in F7.
 * DropIfStale discards a message whose F7 never arrives in time.
 */
#include "midi/HardwareSysExAssembler.h"

#include <cstdio>

#include "core/base/Log.h"

namespace tarn {

void HardwareSysExAssembler::DropIfStale(int64_t nowMs) {
  if (mMessage.empty() || nowMs - mStartMs <= kStaleAfterMs) return;
  Log("SysExIn: dropped an unfinished SysEx (%d bytes, no F7 within %lld ms; chunks %s)",
      static_cast<int>(mMessage.size()), static_cast<long long>(kStaleAfterMs), ChunkList().c_str());
  Clear();
}

bool HardwareSysExAssembler::Add(const std::vector<uint8_t>& chunk, int64_t nowMs) {
  if (chunk.empty()) return false;
  // A data-byte chunk continues only an open message; with none open it is refused below.
  if (!mMessage.empty() && chunk.front() < 0x80) {
    mMessage.insert(mMessage.end(), chunk.begin(), chunk.end());
  } else if (chunk.front() == 0xF0) {
    mMessage.assign(chunk.begin(), chunk.end());  // an unfinished one is replaced
    mStartMs = nowMs;
    mChunks.clear();
  } else {
    return false;  // a short message, or data while nothing is being assembled
  }
  if (mChunks.size() < kMaxChunksListed) {
    mChunks.push_back({static_cast<int32_t>(chunk.size()), chunk.front(), chunk.back()});
  }
  // Once cleared, following data chunks are refused until the next F0.
  if (mMessage.size() > kMaxMessage) {
    Log("SysExIn: dropped an oversized SysEx (> %d bytes)", static_cast<int>(kMaxMessage));
    mMessage.clear();
    return false;
  }
  return mMessage.back() == 0xF7;
}

void HardwareSysExAssembler::Clear() {
  mMessage.clear();
  mChunks.clear();
}

std::string HardwareSysExAssembler::ChunkList() const {
  std::string text;
  char item[32];
  for (const Chunk& chunk : mChunks) {
    std::snprintf(item, sizeof item, "%s%d[%02X..%02X]", text.empty() ? "" : "+", chunk.length, chunk.first, chunk.last);
    text += item;
  }
  return text;
}

}  // namespace tarn
