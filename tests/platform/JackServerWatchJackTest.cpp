// The server watch on a private JACK dummy server: closing a client of
// ours waits for the word of that client's own end, not of any client's.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/JackServerWatch.h"
#include "tests/support/JackDummyServer.h"

namespace tarn::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Owner final : public JackClientOwner {
 public:
  void ReleaseJackClients() override {}
};

// The close ends another client first ("other"), and ours ("ours") only a
// while later on a thread of its own: the wait lasts until ours has gone.
// Neither client is active, so neither is told of the other's end while it
// closes.
TEST(JackServerWatchJack, ClosingAClientOfOursWaitsForThatClientsOwnEnd) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  JackServerWatch& watch = JackServerWatch::Instance();
  Owner owner;
  watch.Register(&owner);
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
  watch.Unregister(&owner);
}

}  // namespace
}  // namespace tarn::platform
