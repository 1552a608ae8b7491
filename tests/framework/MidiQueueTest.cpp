// The framework's MIDI queue: order by offset, fixed room, block flush.
#include <gtest/gtest.h>

#include "framework/MidiQueue.h"

namespace tarn {
namespace {

MidiMessage At(int offset, uint8_t tag) {
  MidiMessage message;
  message.offset = offset;
  message.status = 0x90;
  message.data1 = tag;
  return message;
}

TEST(MidiQueue, KeepsOffsetOrderAndArrivalOrderAtOneOffset) {
  MidiQueue queue(16);
  const int offsets[] = {50, 10, 50, 0, 10, 50};
  for (uint8_t i = 0; i < 6; ++i) ASSERT_TRUE(queue.Add(At(offsets[i], i)));
  const uint8_t expected[] = {3, 1, 4, 0, 2, 5};
  for (uint8_t tag : expected) {
    ASSERT_FALSE(queue.Empty());
    EXPECT_EQ(queue.Peek().data1, tag);
    queue.Remove();
  }
  EXPECT_TRUE(queue.Empty());
}

TEST(MidiQueue, DropsWhatDoesNotFitAndReusesTakenRoom) {
  MidiQueue queue(4);
  for (uint8_t i = 0; i < 4; ++i) EXPECT_TRUE(queue.Add(At(i, i)));
  EXPECT_FALSE(queue.Add(At(9, 9)));
  EXPECT_EQ(queue.Size(), 4);
  queue.Remove();
  queue.Remove();
  EXPECT_TRUE(queue.Add(At(2, 20)));  // after the message already at 2
  EXPECT_TRUE(queue.Add(At(1, 10)));  // before it
  const uint8_t expected[] = {10, 2, 20, 3};
  for (uint8_t tag : expected) {
    EXPECT_EQ(queue.Peek().data1, tag);
    queue.Remove();
  }
}

TEST(MidiQueue, FlushMovesTheRestIntoTheNextBlock) {
  MidiQueue queue;
  EXPECT_EQ(queue.Capacity(), 512);
  queue.Add(At(100, 1));
  queue.Add(At(700, 2));
  queue.Remove();
  queue.Flush(512);
  EXPECT_EQ(queue.Peek().offset, 188);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace tarn
