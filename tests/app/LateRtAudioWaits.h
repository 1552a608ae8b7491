#pragma once
// Include in exactly one file of a test program: it replaces the system's
// pthread_cond_wait for the whole program.
//
// RtAudio's JACK stop waits on a condition variable for its callback to
// signal, without holding the lock that would keep the signal from coming
// before the wait: a stopping thread that is slow to get there waits for
// ever. While gLateRtAudioWaits is set, every wait that RtAudio starts comes
// 50 ms late, so that the race goes the bad way every time instead of once
// in a long while.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tarn::test {

inline std::atomic<bool> gLateRtAudioWaits{false};

inline bool CalledFromRtAudio(void* returnAddress) {
  Dl_info info;
  return dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr &&
         std::string(info.dli_fname).find("librtaudio") != std::string::npos;
}

}  // namespace tarn::test

extern "C" int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  using Wait = int (*)(pthread_cond_t*, pthread_mutex_t*);
  static const Wait real = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "pthread_cond_wait"));
  if (tarn::test::gLateRtAudioWaits.load() && tarn::test::CalledFromRtAudio(__builtin_return_address(0))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return real(condition, mutex);
}
