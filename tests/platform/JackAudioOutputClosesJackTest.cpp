// JACK's library, asked to close a second client of the process right
// after the first, now and then waits for ever on a lock that the second
// client's cancelled thread still held (about once in 2,300 such pairs at
// load 60 with nothing of ours in the process). A stop of the audio output
// therefore closes its own client only: the server watch's client stays
// until the output goes.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <string>

#include "platform/JackAudioOutput.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/JackDummyServer.h"

namespace tarn::platform {
namespace {

void Silence(float* const* channels, int channelCount, int frames, void* /*user*/) {
  for (int c = 0; c < channelCount; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
}

// Whether the server has a client of that name, asked by a client of the
// test's own.
bool ServerHasClient(jack_client_t* asker, const char* name) {
  char* uuid = jack_get_uuid_for_client_name(asker, name);
  if (uuid == nullptr) return false;
  jack_free(uuid);
  return true;
}

TEST(JackAudioOutputCloses, AStopClosesTheOutputsOwnClientOnlyAndTheWatchsGoesWithTheOutput) {
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  SetMidiStackLog([](const std::string&) {});
  jack_client_t* asker = jack_client_open("asker", JackNoStartServer, nullptr);
  ASSERT_NE(asker, nullptr);
  {
    JackAudioOutput output;
    unsigned rate = 0;
    ASSERT_FALSE(output.Devices(rate).empty());
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      unsigned frames = 256;
      std::string error;
      ASSERT_TRUE(output.Start("Tarnwick test", "system", 2, rate, &Silence, nullptr, frames, error)) << error;
      EXPECT_TRUE(ServerHasClient(asker, "Tarnwick test"));
      output.Stop();
      EXPECT_FALSE(output.Open());
      EXPECT_FALSE(ServerHasClient(asker, "Tarnwick test"));
      EXPECT_TRUE(ServerHasClient(asker, "Tarnwick watch")) << "the stop closed the watch's client as well";
    }
  }
  EXPECT_FALSE(ServerHasClient(asker, "Tarnwick watch")) << "the watch kept its client with no owner left";
  jack_client_close(asker);
  SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn::platform
