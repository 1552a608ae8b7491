// JACK's client library runs threads of its own for every client (one
// hears the server's news, one runs the process callback) and ends them
// with an asynchronous cancel when the client is closed: a thread may be
// stopped at any instruction. Code of ours that those threads run is never
// cut short: the message function that takes the library's complaints to
// the log or to the function that had them before (a client's thread
// reports that its server went away), and the audio output's render
// function. Closing the client waits for them.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/JackAudioOutput.h"
#include "platform/JackMidiOutput.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/JackDummyServer.h"

namespace tarn::platform {
namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 60s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A piece of work on a JACK thread that the test holds up until it lets go:
// whether it ran to its end.
struct HeldWork {
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::atomic<bool> finished{false};

  void Run() {
    entered = true;
    // Sleeping, a point where a deferred cancel would strike too.
    while (!released) std::this_thread::sleep_for(1ms);
    finished = true;
  }
  // Lets go after a while, from another thread: the closing thread is then
  // inside jack_client_close.
  std::thread ReleaseLater() {
    return std::thread([this] {
      std::this_thread::sleep_for(300ms);
      released = true;
    });
  }
};

TEST(JackClientThreadsJack, TheLogOfAClientsThreadIsNotCutShortWhenTheClientCloses) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  HeldWork work;
  std::atomic<bool> holding{false};
  SetMidiStackLog([&](const std::string& line) {
    // The first complaint of the client's thread about its server, held.
    if (line.find("socket") == std::string::npos || holding.exchange(true)) return;
    work.Run();
  });
  KeepJackMessagesInLog();
  jack_client_t* client = jack_client_open("held", JackNoStartServer, nullptr);
  ASSERT_NE(client, nullptr);

  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return work.entered.load(); })) << "the client's thread reported nothing";
  std::thread releaser = work.ReleaseLater();
  jack_client_close(client);
  releaser.join();
  EXPECT_TRUE(work.finished) << "the message was cut short by the close";
  SetMidiStackLog({});
}

// Where no log takes JACK's complaints (a test program, a host with a
// function of its own) they go to the function that was there before;
// cut short, JACK's own would keep the standard error stream locked for
// good, and the next complaint and the close that waits for it would hang.
HeldWork* gHostsWork = nullptr;
std::atomic<bool> gHostHolding{false};
void HostsMessageFunction(const char* text) {
  if (gHostsWork == nullptr || std::string(text).find("socket") == std::string::npos) return;
  if (!gHostHolding.exchange(true)) gHostsWork->Run();
}

TEST(JackClientThreadsJack, TheHostsMessageFunctionOnAClientsThreadIsNotCutShortWhenTheClientCloses) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  SetMidiStackLog({});
  HeldWork work;
  // The host's function goes with the test, also when an assertion ends it.
  struct HostsFunction {
    void (*const before)(const char*) = jack_error_callback;
    explicit HostsFunction(HeldWork& held) {
      gHostsWork = &held;
      jack_set_error_function(HostsMessageFunction);
    }
    ~HostsFunction() {
      jack_set_error_function(before);
      gHostsWork = nullptr;
    }
  } hostsFunction(work);
  JackMidiOutput output;
  std::string error;
  ASSERT_TRUE(output.Open("held", "out", error)) << error;

  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return work.entered.load(); })) << "the client's thread reported nothing";
  std::thread releaser = work.ReleaseLater();
  output.Close();
  releaser.join();
  EXPECT_TRUE(work.finished) << "the message was cut short by the close";
}

TEST(JackClientThreadsJack, ARenderInProgressIsNotCutShortWhenTheServerGoesAndTheOutputStops) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  SetMidiStackLog([](const std::string&) {});
  HeldWork work;
  std::atomic<bool> hold{false};
  struct Renderer {
    HeldWork* work;
    std::atomic<bool>* hold;
  } renderer{&work, &hold};
  const auto render = [](float* const* channels, int channelCount, int frames, void* user) {
    auto* r = static_cast<Renderer*>(user);
    for (int c = 0; c < channelCount; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
    if (r->hold->exchange(false)) r->work->Run();
  };
  JackAudioOutput output;
  unsigned rate = 0;
  ASSERT_FALSE(output.Devices(rate).empty());
  unsigned frames = 256;
  std::string error;
  ASSERT_TRUE(output.Start("Tarnwick test", "system", 2, rate, render, &renderer, frames, error)) << error;
  EXPECT_TRUE(output.Running());

  // The next period is held, and the server goes while it is.
  hold = true;
  ASSERT_TRUE(WaitFor([&] { return work.entered.load(); })) << "no period was rendered";
  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return !output.Running(); })) << "the output did not hear that its server went";
  std::thread releaser = work.ReleaseLater();
  output.Stop();
  releaser.join();
  EXPECT_TRUE(work.finished) << "the render was cut short by the stop";
  EXPECT_FALSE(output.Open());
  SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn::platform
