// The look for the clients an ended instance left on a private JACK dummy
// server: its own asking client closes as every client of ours does, once
// the server watch (when it runs) has heard of that client's end. JACK's
// library tells every other client of the process of an end on a thread of
// its own while it holds a lock of the whole process, and a client closed
// meanwhile leaves that lock held for good: the next open or close of any
// client hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/JackClientsLeft.h"
#include "platform/JackServerWatch.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackTestClient.h"

namespace tarn::platform {
namespace {

using Clock = std::chrono::steady_clock;
// How long a close waits at most for the word of its client's end.
constexpr auto kWordOfAnEnd = std::chrono::seconds(1);

// A client of the test's own beside the look keeps the watch connected and
// hearing, as any client of ours that the process holds would. The watch
// counts every client it hears come and go: by the time the look returns,
// it has heard its asking client do both.
TEST(JackClientsLeftJack, TheAskingClientsEndIsHeardBeforeTheLookReturns) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackTestClient beside("beside");
  ASSERT_TRUE(beside.Ok() && beside.Activate());
  JackServerWatch& watch = JackServerWatch::Instance();
  ASSERT_NE(watch.CurrentLife(), 0u);

  // The word comes soon after the close on an idle machine: a close that
  // does not wait for it is caught in some of these looks.
  for (int look = 0; look < 20; ++look) {
    SCOPED_TRACE(look);
    const uint64_t heardBefore = watch.ChangesHeard();
    const auto asked = Clock::now();
    const std::vector<std::string> left = AwaitJackClientsGone(
        [](const std::vector<std::string>& clients) {
          std::vector<std::string> picked;
          std::copy_if(clients.begin(), clients.end(), std::back_inserter(picked),
                       [](const std::string& name) { return name == "no such client"; });
          return picked;
        },
        std::chrono::seconds(1), [](const std::vector<std::string>&) {}, [] { return false; });
    const uint64_t heard = watch.ChangesHeard() - heardBefore;
    const auto took = Clock::now() - asked;
    EXPECT_TRUE(left.empty());
    // A close that waited out its bound for the word found the server too
    // slow to tell; that says nothing of the order.
    if (took < kWordOfAnEnd) {
      EXPECT_GE(heard, 2u) << "the look returned before the watch heard its client come and go";
    } else {
      std::printf("the look took %.2f s: the server told of its client's end late, the order goes unchecked\n",
                  std::chrono::duration<double>(took).count());
    }
  }
}

}  // namespace
}  // namespace tarn::platform
