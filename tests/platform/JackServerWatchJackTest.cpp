// The server watch on a private JACK dummy server: closing a client of
// ours waits for the word of that client's own end, not of any client's;
// a port is announced as come into use only once its program is active.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/JackServerWatch.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"

namespace tarn::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A private server, and the process's watch held open on it by an owner
// (the watch lets its client go with its last owner).
class WatchedServer final : public JackClientOwner {
 public:
  WatchedServer() { watch.Register(this); }
  ~WatchedServer() { watch.Unregister(this); }
  void ReleaseJackClients() override {}

  test::JackDummyServer server{256};
  JackServerWatch& watch = JackServerWatch::Instance();
};

// The close ends another client first ("other"), and ours ("ours") only a
// while later on a thread of its own: the wait lasts until ours has gone.
// Neither client is active, so neither is told of the other's end while it
// closes.
TEST(JackServerWatchJack, ClosingAClientOfOursWaitsForThatClientsOwnEnd) {
  WatchedServer watched;
  ASSERT_TRUE(watched.server.Running()) << watched.server.Error();
  JackServerWatch& watch = watched.watch;
  ASSERT_NE(watch.Life(), 0u);
  jack_client_t* other = jack_client_open("other", JackNoStartServer, nullptr);
  jack_client_t* ours = jack_client_open("ours", JackNoStartServer, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(ours, nullptr);

  std::atomic<Clock::rep> oursClosing{0};
  std::thread closer;
  watch.CloseOwnClient("ours", [&] {
    jack_client_close(other);
    closer = std::thread([&] {
      std::this_thread::sleep_for(100ms);
      oursClosing = Clock::now().time_since_epoch().count();
      jack_client_close(ours);
    });
  });
  const Clock::rep returned = Clock::now().time_since_epoch().count();
  closer.join();
  EXPECT_NE(oursClosing.load(), 0) << "the wait ended before our client began to close";
  EXPECT_GE(returned, oursClosing.load()) << "the wait ended at another client's end";
}

// JACK lists a port from its registration on, but joins it only once its
// program is active: the watch announces it then, and not before (word of
// a port of an active program, registered after it, has come meanwhile).
TEST(JackServerWatchJack, APortIsAnnouncedOnceItsProgramIsActive) {
  WatchedServer watched;
  ASSERT_TRUE(watched.server.Running()) << watched.server.Error();
  JackServerWatch& watch = watched.watch;
  ASSERT_NE(watch.Life(), 0u);
  const auto announced = [&](const char* port) {
    for (const auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(2ms)) {
      if (watch.PortArrival(port) != 0) return true;
    }
    return false;
  };

  test::JackKeyboardActivatedLater late("late");
  ASSERT_TRUE(late.Ok());
  test::JackKeyboard active("active");
  ASSERT_TRUE(active.Ok());
  ASSERT_TRUE(announced("active:out"));
  EXPECT_EQ(watch.PortArrival("late:out"), 0u) << "announced while its program is not active";

  const uint64_t before = watch.PortArrival("active:out");
  ASSERT_TRUE(late.Activate());
  EXPECT_TRUE(announced("late:out"));
  EXPECT_EQ(watch.PortArrival("active:out"), before);
}

}  // namespace
}  // namespace tarn::platform
