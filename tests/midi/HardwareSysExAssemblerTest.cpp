// Whole System Exclusive messages from the chunks a MIDI driver delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/HardwareSysExAssembler.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LogCapture;

// Builds count copies of value. The stale test overwrites its first and last bytes so the chunk
// list shows them.
Bytes Data(std::size_t count, uint8_t value) { return Bytes(count, value); }

// The second argument of Add is a time in ms. Add returns true only for the chunk whose F7 ends a
// message begun by F0.
TEST(HardwareSysExAssembler, JoinsChunksIntoOneMessageAndIgnoresShortMessagesBetween) {
  HardwareSysExAssembler input;
  EXPECT_FALSE(input.Add({0x90, 60, 100}, 0));  // nothing being assembled
  EXPECT_FALSE(input.Add({0x01, 0x02}, 0));     // data without a start
  EXPECT_FALSE(input.Add({0xF0, 0x43, 0x00}, 0));
  // The note is not appended: the finished message holds only the bytes of the three SysEx chunks.
  EXPECT_FALSE(input.Add({0x90, 60, 100}, 1));  // a note between chunks
  EXPECT_FALSE(input.Add({0x04, 0x20}, 2));
  ASSERT_TRUE(input.Add({0x00, 0x11, 0xF7}, 3));
  EXPECT_EQ(input.Message(), (Bytes{0xF0, 0x43, 0x00, 0x04, 0x20, 0x00, 0x11, 0xF7}));
  // Each chunk is listed as its size with its first and last byte in hex, joined by '+'.
  EXPECT_EQ(input.ChunkList(), "3[F0..00]+2[04..20]+3[00..F7]");
  input.Clear();
  EXPECT_FALSE(input.Assembling());
  // A new F0 replaces an unfinished message without a word.
  const LogCapture log;
  // This F0 01 start never ends; the next chunk starting with F0 discards it.
  EXPECT_FALSE(input.Add({0xF0, 0x01}, 4));
  ASSERT_TRUE(input.Add({0xF0, 0x02, 0xF7}, 5));
  EXPECT_EQ(input.Message(), (Bytes{0xF0, 0x02, 0xF7}));
  // Replacing an unfinished message writes nothing under the SysExIn tag.
  EXPECT_TRUE(log.Lines("SysExIn").empty());
}

TEST(HardwareSysExAssembler, AnUnfinishedMessageIsDroppedAfterTwoSecondsNamingItsChunks) {
  HardwareSysExAssembler input;
  // The wait counts from this first chunk, not from the last one at 1500. Dropping at 3001 means
  // more than 2000 ms after 1000, whereas 1500 + 2000 would still be waiting.
  input.Add({0xF0, 0x43, 0x12}, 1000);
  Bytes second = Data(1024, 0x55);
  second.front() = 0x01;
  second.back() = 0x7F;
  input.Add(second, 1500);
  const LogCapture log;
  input.DropIfStale(3000);  // exactly 2,000 ms: still waiting
  EXPECT_TRUE(input.Assembling());
  input.DropIfStale(3001);
  EXPECT_FALSE(input.Assembling());
  // The size is 3 + 1024 = 1027 bytes, and both chunks are named by size and end bytes.
  EXPECT_EQ(log.Lines("SysExIn"),
            (std::vector<std::string>{"SysExIn: dropped an unfinished SysEx (1027 bytes, no F7 within 2000 ms; chunks "
                                      "3[F0..12]+1024[01..7F])"}));
}

TEST(HardwareSysExAssembler, AcceptsUpTo65536BytesAndListsAtMost16Chunks) {
  for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    HardwareSysExAssembler input;
    const LogCapture log;
    input.Add({0xF0}, 0);
    std::size_t have = 1;
    bool complete = false;
    while (have < size) {
      // For 65536, the 65535 bytes after F0 arrive as 15 chunks of 4096 and one of 4095, so 17
      // chunks in all. For 65537, they arrive as 16 full chunks.
      const std::size_t n = std::min<std::size_t>(4096, size - have);
      Bytes chunk = Data(n, 0x10);
      have += n;
      if (have == size) chunk.back() = 0xF7;
      complete = input.Add(chunk, 0);
    }
    if (size == 65536) {
      EXPECT_TRUE(complete);
      EXPECT_EQ(input.Message().size(), 65536u);
      const std::string chunks = input.ChunkList();
      // Seventeen chunks were added, but 15 separators means the list names only 16.
      EXPECT_EQ(std::count(chunks.begin(), chunks.end(), '+'), 15);
    } else {
      EXPECT_FALSE(complete);
      // An oversized message is dropped outright, so even the chunk ending in F7 does not complete
      // it.
      EXPECT_FALSE(input.Assembling());
      EXPECT_EQ(log.Lines("SysExIn"), (std::vector<std::string>{"SysExIn: dropped an oversized SysEx (> 65536 bytes)"}));
    }
  }
}

}  // namespace
}  // namespace tarn
