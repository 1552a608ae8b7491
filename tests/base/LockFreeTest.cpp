/*
 * Tests the single-producer ring and the triple buffer. First, on one thread, they check the
 * ring's capacity, peeking and that only the newest record is read. Then a second thread writes
 * while the test thread reads. Each record carries enough redundancy that a torn, lost or
 * reordered copy fails an assertion.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/base/SpscRing.h"
#include "core/base/TripleBuffer.h"

namespace tarn {
namespace {

// With 65 slots, 64 pushes fit. One pop frees room for exactly one more push, and then 1 to 64
// come out in push order before Pop returns nullopt.
TEST(SpscRing, HoldsOneLessThanItsSlots) {
  SpscRing<int, 65> ring;
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(ring.Push(i)) << i;
  EXPECT_FALSE(ring.Push(64));
  EXPECT_EQ(ring.Pop(), 0);
  EXPECT_TRUE(ring.Push(64));
  EXPECT_FALSE(ring.Push(65));
  for (int i = 1; i <= 64; ++i) EXPECT_EQ(ring.Pop(), i);
  EXPECT_EQ(ring.Pop(), std::nullopt);
}

TEST(SpscRing, PeekLeavesTheRecordInPlace) {
  SpscRing<int, 4, uint32_t> ring;
  EXPECT_EQ(ring.Peek(), nullptr);
  ring.Push(7);
  ASSERT_NE(ring.Peek(), nullptr);
  EXPECT_EQ(*ring.Peek(), 7);
  EXPECT_EQ(*ring.Peek(), 7);
  ring.Drop();
  EXPECT_TRUE(ring.Empty());
}

// A ring of 17 slots is far smaller than 200000 records, so the producer often meets a full ring
// and the consumer an empty one. The check word ~i shows a record read half written.
TEST(SpscRing, TwoThreadsPassEveryRecordInOrder) {
  struct Record {
    uint64_t value;
    uint64_t check;
  };
  SpscRing<Record, 17> ring;
  constexpr uint64_t kCount = 200000;
  std::thread producer([&ring] {
    for (uint64_t i = 0; i < kCount;) {
      if (ring.Push({i, ~i})) ++i;
    }
  });
  uint64_t expected = 0;
  while (expected < kCount) {
    if (auto record = ring.Pop()) {
      ASSERT_EQ(record->value, expected);
      ASSERT_EQ(record->check, ~expected);
      ++expected;
    }
  }
  producer.join();
}

// Three publishes before any take: only 3 is seen, a second Take finds nothing new, and Sequence
// still counts all three publishes.
TEST(TripleBuffer, ReaderGetsOnlyTheNewest) {
  TripleBuffer<int> buffer;
  EXPECT_EQ(buffer.Take(), nullptr);
  buffer.Publish(1);
  buffer.Publish(2);
  buffer.Publish(3);
  const int* taken = buffer.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 3);
  EXPECT_EQ(buffer.Take(), nullptr);
  EXPECT_EQ(buffer.Sequence(), 3u);
}

// Every word of a record holds the same number, so a record mixed from two writes has unequal
// words. The rising check refuses an older record read after a newer one.
TEST(TripleBuffer, TwoThreadsNeverSeeATornOrOlderRecord) {
  struct Record {
    uint64_t words[16];
  };
  TripleBuffer<Record> buffer;
  constexpr uint64_t kCount = 100000;
  std::thread writer([&buffer] {
    for (uint64_t i = 1; i <= kCount; ++i) {
      Record& slot = buffer.WriteSlot();
      for (auto& word : slot.words) word = i;
      buffer.PublishWriteSlot();
    }
  });
  uint64_t last = 0;
  while (last < kCount) {
    if (const Record* record = buffer.Take()) {
      const uint64_t value = record->words[0];
      for (auto word : record->words) ASSERT_EQ(word, value);
      ASSERT_GT(value, last);
      last = value;
    }
  }
  writer.join();
}

}  // namespace
}  // namespace tarn
