// Work run uncancelled on a thread that is cancelled asynchronously, as
// JACK's library ends a client's threads: a cancel sent just before the
// work begins must still wait until it has returned.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "platform/Uncancelled.h"

namespace tarn::platform {
namespace {

struct Runs {
  std::atomic<bool> started{false};
  std::atomic<bool> insideWork{false};
};

void* RunWorkForever(void* argument) {
  auto* runs = static_cast<Runs*>(argument);
  ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
  runs->started.store(true);
  for (;;) {
    RunUncancelled([runs] {
      runs->insideWork.store(true);
      std::atomic<int> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < 200) {
      }
      runs->insideWork.store(false);
    });
  }
  return nullptr;
}

TEST(Uncancelled, AnAsynchronousCancelNeverCutsTheWorkShort) {
  int cutShort = 0;
  for (int round = 0; round < 3000; ++round) {
    Runs runs;
    pthread_t thread{};
    ASSERT_EQ(::pthread_create(&thread, nullptr, &RunWorkForever, &runs), 0);
    while (!runs.started.load()) {
    }
    ::pthread_cancel(thread);
    ::pthread_join(thread, nullptr);
    cutShort += runs.insideWork.load() ? 1 : 0;
  }
  EXPECT_EQ(cutShort, 0);
}

}  // namespace
}  // namespace tarn::platform
