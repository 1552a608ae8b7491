// The "MidiStack:" lines for each state of the machine's MIDI stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MidiStackLog.h"
#include "platform/fakes/FakeMidiStack.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

// Each case changes fields of a default FakeMidiStack and expects the exact, ordered "MidiStack:"
// lines LogMidiStack writes. The default stack already gives an OS line, an unreachable JACK
// server, no sequencer device and a library with two APIs.
TEST(MidiStackLog, LinesForEachStateOfTheStack) {
  struct Case {
    std::string what;
    platform::FakeMidiStack stack;
    Lines expected;
  };
  std::vector<Case> cases;
  {
    Case c{"nothing running", {}, {}};
    c.expected = {"MidiStack: Linux 6.1.0-test", "MidiStack: JACK server 'default': not reachable (status=0x11)",
                  "MidiStack: /dev/snd/seq: not present", "MidiStack: RtMidi 5.0.0, APIs: alsa, jack"};
    cases.push_back(c);
  }
  {
    Case c{"everything there", {}, {}};
    c.stack.jack = {"studio", true, 48000, 0};
    c.stack.sequencer = {"/dev/snd/seq", true, "k6.1.0"};
    c.expected = {"MidiStack: Linux 6.1.0-test", "MidiStack: JACK server 'studio': RUNNING (48000 Hz)",
                  "MidiStack: /dev/snd/seq: present, version k6.1.0", "MidiStack: RtMidi 5.0.0, APIs: alsa, jack"};
    cases.push_back(c);
  }
  {
    Case c{"unknowns", {}, {}};
    // With the OS reset, the expected lines begin at the JACK line, so no OS line is written at
    // all. An empty sequencer version and an empty library name show as "(unknown)", and an empty
    // API list shows as "none".
    c.stack.os.reset();
    c.stack.sequencer = {"/dev/snd/seq", true, ""};
    c.stack.library = {"", {}};
    c.expected = {"MidiStack: JACK server 'default': not reachable (status=0x11)",
                  "MidiStack: /dev/snd/seq: present, version (unknown)", "MidiStack: RtMidi (unknown), APIs: none"};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    // The capture is created inside the loop, so each case is compared against a capture of its
    // own.
    const test::LogCapture log;
    LogMidiStack(c.stack);
    EXPECT_EQ(log.Lines("MidiStack"), c.expected) << c.what;
  }
}

// The machine's own stack answers without failing; what it says depends on
// the machine, but the RtMidi line is always there.
TEST(MidiStackLog, TheMachinesStackIsLoggedWithoutFailing) {
  const test::LogCapture log;
  LogMidiStack(platform::SystemMidiStack());
  const Lines lines = log.Lines("MidiStack");
  // Only the count and the last line's prefix are checked, since the other lines vary by machine.
  // rfind with position 0 returning 0 is a prefix test.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back().rfind("MidiStack: RtMidi ", 0), 0u);
}

}  // namespace
}  // namespace tarn
