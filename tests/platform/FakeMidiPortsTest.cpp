// The fake MIDI system's output delivers a message only while it is joined
// to its port, as a JACK output does: an output left connected to nothing
// (its port came back anew, another program removed the connection) sends
// without an error and nobody gets it, until it joins again.
#include "platform/fakes/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarn::platform {
namespace {

TEST(FakeMidiPorts, AnOutputJoinedToNothingDeliversNothingUntilItJoinsAgain) {
  struct Case {
    const char* what;
    std::function<void(FakeMidiSystem&)> unjoin;
  };
  const Case cases[] = {
      {"its port came back anew", [](FakeMidiSystem& s) {
         s.RemovePort("Synth");
         s.ReturnOutput("Synth");
       }},
      {"its connection removed by another program", [](FakeMidiSystem& s) { s.Disconnect("Synth"); }},
  };
  const uint8_t note[] = {0x90, 60, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMidiSystem system;
    system.outputs = {"Synth"};
    std::unique_ptr<MidiOutput> output = system.CreateOutput("Tarnwick MIDI out");
    output->OpenPort(0, "out");
    c.unjoin(system);
    EXPECT_FALSE(output->IsConnected());
    EXPECT_NO_THROW(output->SendMessage(note, 3));
    EXPECT_TRUE(system.sent.empty());
    EXPECT_TRUE(output->EnsureConnected());
    output->SendMessage(note, 3);
    EXPECT_EQ(system.sent.size(), 1u);
  }
}

}  // namespace
}  // namespace tarn::platform
