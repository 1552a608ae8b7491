// The JACK MIDI output's periods on a buffer of a chosen size: whole
// messages leave in order, one that does not fit the rest of a period waits
// for the next, and one longer than a whole period can take is dropped,
// counted, and told in one log line on the UI thread's side.
#include <gtest/gtest.h>

#include <jack/ringbuffer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/JackMidiDelivery.h"

namespace tarn::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// A period's buffer that takes messages until room bytes are used.
class FakePeriod final : public MidiPeriod {
 public:
  explicit FakePeriod(std::size_t room) : mRoom(room), mData(room) {}

  uint8_t* Reserve(std::size_t size) override {
    if (mUsed + size > mRoom) return nullptr;
    uint8_t* at = mData.data() + mUsed;
    mUsed += size;
    return at;
  }
  std::size_t Room() const override { return mRoom; }
  void Written(const uint8_t* bytes, std::size_t size) override { messages.emplace_back(bytes, bytes + size); }

  std::vector<Bytes> messages;

 private:
  std::size_t mRoom;
  std::size_t mUsed = 0;
  std::vector<uint8_t> mData;
};

struct RingFree {
  void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};

void Queue(jack_ringbuffer_t& queue, const Bytes& message) {
  const auto length = static_cast<QueuedLength>(message.size());
  jack_ringbuffer_write(&queue, reinterpret_cast<const char*>(&length), sizeof length);
  jack_ringbuffer_write(&queue, reinterpret_cast<const char*>(message.data()), message.size());
}

Bytes SysEx(std::size_t size) {
  Bytes bytes(size, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

TEST(JackMidiDelivery, AMessageLongerThanAWholePeriodIsDroppedAndToldTheRestLeaveInOrder) {
  const Bytes noteOn{0x90, 69, 100};
  const Bytes noteOff{0x80, 69, 0};
  const Bytes fits = SysEx(40);
  const Bytes tooLong = SysEx(100);
  std::unique_ptr<jack_ringbuffer_t, RingFree> queue(jack_ringbuffer_create(4096));
  for (const Bytes& message : {noteOn, fits, tooLong, noteOff}) Queue(*queue, message);
  MidiLengthDrops drops;

  // 3 + 40 bytes fill most of a 64-byte period; the next waits for a period
  // of its own, in which it can never fit.
  FakePeriod first(64);
  DeliverQueued(*queue, first, drops);
  EXPECT_EQ(first.messages, (std::vector<Bytes>{noteOn, fits}));
  EXPECT_EQ(drops.TakeReport(), "");
  FakePeriod second(64);
  DeliverQueued(*queue, second, drops);
  EXPECT_EQ(second.messages, (std::vector<Bytes>{noteOff}));
  EXPECT_EQ(jack_ringbuffer_read_space(queue.get()), 0u);

  EXPECT_EQ(drops.TakeReport(),
            "JACK MIDI output: dropped a message longer than a period of the JACK server takes (the last 100 bytes, "
            "a period takes 64; 1 dropped so far)");
  EXPECT_EQ(drops.TakeReport(), "") << "told once";

  // Two more in one period are told in one line, which differs from the first.
  Queue(*queue, tooLong);
  Queue(*queue, SysEx(70));
  FakePeriod third(64);
  DeliverQueued(*queue, third, drops);
  EXPECT_TRUE(third.messages.empty());
  EXPECT_EQ(drops.TakeReport(),
            "JACK MIDI output: dropped 2 messages longer than a period of the JACK server takes (the last 70 bytes, "
            "a period takes 64; 3 dropped so far)");
}

}  // namespace
}  // namespace tarn::platform
