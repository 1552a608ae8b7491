#pragma once
// Include in exactly one file of a test program (with it ActiveJackClients.h,
// which no other file of the program may include then): it wraps JACK's
// ring buffer functions for the whole program, to tell whether a ring
// buffer is freed while the process thread of a client that reads it may
// still be in a period (the client was activated and its close has not
// returned). A period that meets such a free reads freed memory, and that
// happens only once in a while; here every such free counts.
#include <jack/ringbuffer.h>
#include <pthread.h>

#include <map>
#include <mutex>

#include "tests/support/ActiveJackClients.h"

namespace tarn::test {

struct RingBufferReaderTable {
  std::mutex mutex;
  // The process thread that last read each ring buffer.
  std::map<const jack_ringbuffer_t*, pthread_t> readers;
  int freedAfterReads = 0;   // ring buffers freed that a process thread had read
  int freedWhileRead = 0;    // of those, freed while that thread's client was open
};

inline RingBufferReaderTable& RingBufferReaders() {
  static RingBufferReaderTable table;
  return table;
}

// A read of rb: noted when a client's process thread makes it (the thread
// that writes the messages also asks how much is queued).
inline void NoteRingBufferRead(const jack_ringbuffer_t* rb) {
  const pthread_t self = pthread_self();
  if (!IsProcessThreadOfAnOpenClient(self)) return;
  RingBufferReaderTable& table = RingBufferReaders();
  const std::lock_guard<std::mutex> lock(table.mutex);
  table.readers[rb] = self;
}

}  // namespace tarn::test

extern "C" size_t jack_ringbuffer_read_space(const jack_ringbuffer_t* rb) {
  static const auto real = tarn::test::RealJackFunction<size_t (*)(const jack_ringbuffer_t*)>(
      "jack_ringbuffer_read_space");
  tarn::test::NoteRingBufferRead(rb);
  return real(rb);
}

extern "C" size_t jack_ringbuffer_peek(jack_ringbuffer_t* rb, char* dest, size_t cnt) {
  static const auto real = tarn::test::RealJackFunction<size_t (*)(jack_ringbuffer_t*, char*, size_t)>(
      "jack_ringbuffer_peek");
  tarn::test::NoteRingBufferRead(rb);
  return real(rb, dest, cnt);
}

extern "C" void jack_ringbuffer_free(jack_ringbuffer_t* rb) {
  static const auto real = tarn::test::RealJackFunction<void (*)(jack_ringbuffer_t*)>("jack_ringbuffer_free");
  tarn::test::RingBufferReaderTable& table = tarn::test::RingBufferReaders();
  pthread_t reader{};
  bool read = false;
  {
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.readers.find(rb);
    if (found != table.readers.end()) {
      reader = found->second;
      read = true;
      table.readers.erase(found);
    }
  }
  if (read) {
    const bool stillOpen = tarn::test::IsProcessThreadOfAnOpenClient(reader);
    const std::lock_guard<std::mutex> lock(table.mutex);
    ++table.freedAfterReads;
    if (stillOpen) ++table.freedWhileRead;
  }
  real(rb);
}
