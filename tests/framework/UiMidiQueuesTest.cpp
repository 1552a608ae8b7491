// The queues from the UI side to the audio thread: messages come out whole
// and in order, across the ring's end, and a full queue refuses instead of
// overwriting.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/UiMidiQueues.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Message(std::size_t size, int seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + static_cast<std::size_t>(seed)) & 0x7F);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

TEST(SysExOutQueue, MessagesComeOutWholeAndInOrderAcrossTheRingsEnd) {
  SysExOutQueue queue;
  std::deque<Bytes> expected;
  const std::size_t sizes[] = {4104, 2, 119, 3000, 4104, 7, 2450};
  int pushed = 0;
  // Keep a few messages in flight so that writes and reads wrap many times.
  for (int round = 0; round < 400; ++round) {
    const Bytes message = Message(sizes[round % 7], round);
    if (queue.Push(message.data(), static_cast<int>(message.size()))) {
      expected.push_back(message);
      ++pushed;
    }
    if (round % 3 != 0) {
      int size = 0;
      const uint8_t* front = queue.Peek(size);
      ASSERT_NE(front, nullptr);
      ASSERT_EQ(Bytes(front, front + size), expected.front()) << round;
      expected.pop_front();
      queue.Drop();
    }
  }
  while (!expected.empty()) {
    int size = 0;
    const uint8_t* front = queue.Peek(size);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Bytes(front, front + size), expected.front());
    expected.pop_front();
    queue.Drop();
  }
  int size = 0;
  EXPECT_EQ(queue.Peek(size), nullptr);
  EXPECT_GT(pushed, 300);
}

TEST(SysExOutQueue, AFullQueueRefusesAndKeepsWhatItHolds) {
  SysExOutQueue queue;
  const Bytes bulk = Message(4104, 1);
  int accepted = 0;
  while (queue.Push(bulk.data(), static_cast<int>(bulk.size()))) ++accepted;
  EXPECT_EQ(accepted, 15);  // 65,536 bytes hold fifteen 4,104-byte bulks with their lengths
  EXPECT_FALSE(queue.Push(nullptr, 3));
  EXPECT_FALSE(queue.Push(bulk.data(), 0));
  for (int i = 0; i < accepted; ++i) {
    int size = 0;
    const uint8_t* front = queue.Peek(size);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Bytes(front, front + size), bulk);
    queue.Drop();
  }
  // Room again once the audio thread has taken them.
  EXPECT_TRUE(queue.Push(bulk.data(), static_cast<int>(bulk.size())));
}

TEST(UiMidiQueue, KeepsOrderAndRefusesWhenFull) {
  UiMidiQueue queue;
  int accepted = 0;
  while (queue.Push(MidiMessage{0, 0x90, static_cast<uint8_t>(accepted % 128), 100})) ++accepted;
  EXPECT_EQ(accepted, static_cast<int>(UiMidiQueue::kCapacity) - 1);
  MidiMessage message;
  for (int i = 0; i < accepted; ++i) {
    ASSERT_TRUE(queue.Pop(message));
    EXPECT_EQ(message.data1, i % 128);
  }
  EXPECT_FALSE(queue.Pop(message));
}

}  // namespace
}  // namespace tarn
