/*
 * Two lock-free single-producer, single-consumer rings, one of fixed-size MIDI messages and one of
 * variable-length System Exclusive records. The writer fills a slot and then publishes it with a
 * release store of its index. The reader's acquire load then sees the filled bytes, and the reader
 * frees room the same way.
 */
#include "framework/UiMidiQueues.h"

#include <cstring>

namespace tarn {

bool UiMidiQueue::Push(const MidiMessage& message) {
  const std::size_t write = mWrite.load(std::memory_order_relaxed);
  // One slot always stays empty, so equal indices mean empty and at most 255 messages wait.
  const std::size_t next = (write + 1) % kCapacity;
  if (next == mRead.load(std::memory_order_acquire)) return false;
  mMessages[write] = message;
  mWrite.store(next, std::memory_order_release);
  return true;
}

bool UiMidiQueue::Pop(MidiMessage& message) {
  const std::size_t read = mRead.load(std::memory_order_relaxed);
  if (read == mWrite.load(std::memory_order_acquire)) return false;
  message = mMessages[read];
  mRead.store((read + 1) % kCapacity, std::memory_order_release);
  return true;
}

SysExOutQueue::SysExOutQueue() : mRing(new uint8_t[kCapacity]()) {}

namespace {

void WriteLength(uint8_t* at, int32_t length) { std::memcpy(at, &length, sizeof length); }

int32_t ReadLength(const uint8_t* at) {
  int32_t length = 0;
  std::memcpy(&length, at, sizeof length);
  return length;
}

}  // namespace

bool SysExOutQueue::Push(const uint8_t* bytes, int size) {
  if (bytes == nullptr || size <= 0) return false;
  const std::size_t need = kHeader + static_cast<std::size_t>(size);
  const std::size_t write = mWrite.load(std::memory_order_relaxed);
  const std::size_t read = mRead.load(std::memory_order_acquire);
  // One byte stays free so that a full ring differs from an empty one; the
  // header of a wrap marker must fit before the end.
  std::size_t at = write;
  // With write 65000, read 2000 and a 1000-byte message, need is 1004. The 536 bytes left cannot
  // hold it plus a wrap header, and 2000 exceeds 1004. So the record goes at 0 and a -1 marks
  // 65000.
  if (write >= read) {
    if (kCapacity - write >= need + kHeader) {
      at = write;
    } else if (read > need) {
      at = 0;  // wrap: the reader is sent back to the start
    } else {
      return false;
    }
  } else if (read - write <= need) {
    return false;
  }
  WriteLength(&mRing[at], size);
  std::memcpy(&mRing[at + kHeader], bytes, static_cast<std::size_t>(size));
  if (at != write) WriteLength(&mRing[write], -1);
  mWrite.store(at + need, std::memory_order_release);
  return true;
}

const uint8_t* SysExOutQueue::Peek(int& size) const {
  std::size_t read = mRead.load(std::memory_order_relaxed);
  if (read == mWrite.load(std::memory_order_acquire)) return nullptr;
  int32_t length = ReadLength(&mRing[read]);
  if (length < 0) {
    read = 0;
    length = ReadLength(&mRing[0]);
  }
  size = length;
  return &mRing[read + kHeader];
}

void SysExOutQueue::Drop() {
  std::size_t read = mRead.load(std::memory_order_relaxed);
  if (read == mWrite.load(std::memory_order_acquire)) return;
  // A wrap marker is skipped as in Peek, so read moves past the message stored at the start.
  int32_t length = ReadLength(&mRing[read]);
  if (length < 0) {
    read = 0;
    length = ReadLength(&mRing[0]);
  }
  mRead.store(read + kHeader + static_cast<std::size_t>(length), std::memory_order_release);
}

}  // namespace tarn
