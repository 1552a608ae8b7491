// The adapter's idle timer on a thread of its own (no host run loop): a
// tick that throws ends that tick only; the next ones run and the log says
// it once.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "vst3/Vst3IdleDriver.h"

namespace tarn {
namespace {

TEST(Vst3IdleDriver, ATickThatThrowsEndsThatTickOnly) {
  test::LogCapture log;
  std::atomic<int> ticks{0};
  vst3::Vst3IdleDriver driver([&] {
    ++ticks;
    throw std::runtime_error("the tick failed");
  });
  driver.Start(nullptr);
  ASSERT_TRUE(driver.OnOwnThread());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ticks < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  driver.Stop();
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(log.Lines("Vst3: idle tick:"),
            std::vector<std::string>{"Vst3: idle tick: the tick failed (the call was abandoned)"});
}

}  // namespace
}  // namespace tarn
