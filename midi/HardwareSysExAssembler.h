#pragma once
// Joins the chunks in which a MIDI driver delivers a long System Exclusive
// message into the whole message: an F0 chunk starts one, data chunks
// continue it, the chunk that ends with F7 completes it. A note or other
// status chunk between them is ignored; a message that grows past 65,536
// bytes or stays unfinished for 2 seconds is dropped with a log line that
// names its first chunks. UI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class HardwareSysExAssembler {
 public:
  static constexpr int64_t kStaleAfterMs = 2000;
  static constexpr std::size_t kMaxMessage = 65536;
  static constexpr std::size_t kMaxChunksListed = 16;

  // Drops an unfinished message started more than 2 seconds before nowMs.
  void DropIfStale(int64_t nowMs);
  // Takes one polled chunk; true when it completed a message, which then
  // stays in Message() until Clear().
  bool Add(const std::vector<uint8_t>& chunk, int64_t nowMs);
  const std::vector<uint8_t>& Message() const { return mMessage; }
  bool Assembling() const { return !mMessage.empty(); }
  void Clear();
  // The chunks of the message so far, as the log shows them: "3[F0..12]+1024[01..7F]".
  std::string ChunkList() const;

 private:
  struct Chunk {
    int32_t length;
    uint8_t first;
    uint8_t last;
  };
  std::vector<uint8_t> mMessage;
  int64_t mStartMs = 0;
  std::vector<Chunk> mChunks;
};

}  // namespace tarn
