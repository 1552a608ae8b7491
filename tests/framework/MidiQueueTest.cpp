// The framework's MIDI queue: order by offset, fixed room, block flush.
#include <vector>

#include <gtest/gtest.h>

#include "framework/MidiQueue.h"

namespace tarn {
namespace {

// The tag goes into data1 so that each message can be told apart after the queue has reordered it.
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
  // The queue sorts by offset and keeps arrival order within one offset. Offset 0 gives tag 3,
  // offset 10 gives tags 1 then 4, and offset 50 gives tags 0, 2 and 5.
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
  // Offsets 0 to 3 fill all four places, so a fifth plain note on is refused and the queue is left
  // as it was.
  EXPECT_FALSE(queue.Add(At(9, 9)));
  EXPECT_EQ(queue.Size(), 4);
  // Removing the messages at offsets 0 and 1 frees two places, and the next Adds sort into them
  // among the messages still at offsets 2 and 3.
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
  // A queue built with no argument gets a capacity of 8192 messages.
  MidiQueue queue;
  EXPECT_EQ(queue.Capacity(), 8192);
  queue.Add(At(100, 1));
  queue.Add(At(700, 2));
  queue.Remove();
  // After Remove took the message at 100, only the one at 700 is left. Flush(512) moves it into
  // the next block by subtracting the block length: 700 - 512 = 188.
  queue.Flush(512);
  EXPECT_EQ(queue.Peek().offset, 188);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

// Unlike At, Msg sets every field, because whether a message ends a sound depends on the status
// byte and both data bytes.
MidiMessage Msg(int offset, uint8_t status, uint8_t data1, uint8_t data2) {
  MidiMessage message;
  message.offset = offset;
  message.status = status;
  message.data1 = data1;
  message.data2 = data2;
  return message;
}

// These cases cover what a full queue does. A message that ends sound arrives when the queue is
// full: a note off, a note on at velocity 0, controller 120, 123 or 124, or controller 64 at 0. It
// takes the room of the newest note on. With no note on queued, it takes the room of the newest
// controller or bend instead. If only messages that end sound are queued, the newcomer is refused.
// Any other message that finds the queue full is refused.
TEST(MidiQueue, AFullQueueDropsNoteOnsBeforeWhatEndsSound) {
  const MidiMessage on1 = Msg(0, 0x90, 60, 100);
  const MidiMessage on2 = Msg(1, 0x91, 62, 100);
  const MidiMessage on3 = Msg(3, 0x90, 64, 100);
  const MidiMessage off1 = Msg(0, 0x80, 60, 0);
  const MidiMessage off2 = Msg(1, 0x90, 62, 0);  // a note on at velocity 0
  const MidiMessage modWheel = Msg(2, 0xB0, 1, 90);
  const MidiMessage bend = Msg(2, 0xE0, 0, 70);
  // Controller 64 at 127 does not end a sound, so it can be evicted, while the same controller at
  // 0 is kept.
  const MidiMessage sustainOn = Msg(2, 0xB0, 64, 127);
  struct Case {
    const char* name;
    std::vector<MidiMessage> queued;  // fills the queue of four
    MidiMessage incoming;
    bool accepted;
    std::vector<MidiMessage> after;  // in the order they come out
  };
  // The "after" lists also show the sorting. An incoming note off at offset 0 comes out after on1,
  // which was already at offset 0. In the same way, off1 comes out after on1 even though off1 was
  // queued last.
  const Case cases[] = {
      {"note off takes the newest note on's room", {on1, on2, modWheel, on3}, Msg(5, 0x80, 99, 0), true,
       {on1, on2, modWheel, Msg(5, 0x80, 99, 0)}},
      {"note off at an earlier offset", {on1, on2, modWheel, on3}, Msg(0, 0x80, 60, 0), true,
       {on1, Msg(0, 0x80, 60, 0), on2, modWheel}},
      {"velocity 0 is a note off", {on1, on2, on3, bend}, Msg(4, 0x90, 60, 0), true,
       {on1, on2, bend, Msg(4, 0x90, 60, 0)}},
      {"all notes off", {on1, off1, off2, on3}, Msg(4, 0xB0, 123, 0), true, {on1, off1, off2, Msg(4, 0xB0, 123, 0)}},
      {"all sound off", {on1, off1, off2, on3}, Msg(4, 0xB0, 120, 0), true, {on1, off1, off2, Msg(4, 0xB0, 120, 0)}},
      {"omni off", {on1, off1, off2, on3}, Msg(4, 0xB0, 124, 0), true, {on1, off1, off2, Msg(4, 0xB0, 124, 0)}},
      {"sustain off", {on1, off1, off2, on3}, Msg(4, 0xB0, 64, 0), true, {on1, off1, off2, Msg(4, 0xB0, 64, 0)}},
      {"no note on: the newest controller goes", {off1, off2, modWheel, sustainOn}, Msg(4, 0xB0, 64, 0), true,
       {off1, off2, modWheel, Msg(4, 0xB0, 64, 0)}},
      {"no note on: a bend goes", {off1, off2, bend, Msg(3, 0x80, 70, 0)}, Msg(4, 0x80, 71, 0), true,
       {off1, off2, Msg(3, 0x80, 70, 0), Msg(4, 0x80, 71, 0)}},
      {"only sound endings: the newcomer is dropped", {off1, off2, Msg(2, 0x80, 70, 0), Msg(3, 0xB0, 123, 0)},
       Msg(4, 0x80, 71, 0), false, {off1, off2, Msg(2, 0x80, 70, 0), Msg(3, 0xB0, 123, 0)}},
      {"a note on finds no room", {on1, on2, on3, off1}, Msg(4, 0x90, 72, 100), false, {on1, off1, on2, on3}},
      {"sustain on finds no room", {on1, on2, on3, off1}, Msg(4, 0xB0, 64, 127), false, {on1, off1, on2, on3}},
      {"a controller finds no room", {on1, on2, on3, off1}, Msg(4, 0xB0, 7, 100), false, {on1, off1, on2, on3}},
      {"a bend finds no room", {on1, on2, on3, off1}, Msg(4, 0xE0, 0, 0), false, {on1, off1, on2, on3}},
  };
  for (const Case& c : cases) {
    MidiQueue queue(4);
    for (const MidiMessage& message : c.queued) ASSERT_TRUE(queue.Add(message)) << c.name;
    EXPECT_EQ(queue.Add(c.incoming), c.accepted) << c.name;
    // Exactly one message is counted as dropped in every case. When the newcomer is accepted, it
    // is the evicted message; when the newcomer is refused, it is the newcomer itself.
    EXPECT_EQ(queue.Dropped(), 1u) << c.name;
    ASSERT_EQ(queue.Size(), 4) << c.name;
    for (const MidiMessage& expected : c.after) {
      const MidiMessage got = queue.Peek();
      queue.Remove();
      EXPECT_EQ(got.offset, expected.offset) << c.name;
      EXPECT_EQ(got.status, expected.status) << c.name;
      EXPECT_EQ(got.data1, expected.data1) << c.name;
      EXPECT_EQ(got.data2, expected.data2) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarn
