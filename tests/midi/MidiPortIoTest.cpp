// The hardware link's MIDI ports over a fake MIDI system: opening by exact
// and by base name, what is logged and kept when the MIDI system fails, and
// that no failure escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MidiPortIo.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using Failure = platform::FakeMidiSystem::Failure;
using test::LogCapture;
using Lines = std::vector<std::string>;

// The fake keeps the arguments of its most recent creation, so these checks read what the
// constructor asked for before any port is opened.
TEST(MidiPortIo, CreatesBothSidesAsTheLinkNeedsThem) {
  platform::FakeMidiSystem system;
  MidiPortIo io(system);
  EXPECT_TRUE(io.HasInput());
  EXPECT_TRUE(io.HasOutput());
  EXPECT_EQ(system.lastClientName, "Tarnwick link out");
  // 100 is the input's queue limit, the bound past which a burst is counted as dropped instead of
  // kept.
  EXPECT_EQ(system.lastQueueLimit, 100u);
  // System Exclusive kept; timing and active sensing dropped.
  EXPECT_FALSE(system.lastIgnoreSysEx);
  EXPECT_TRUE(system.lastIgnoreTiming);
  EXPECT_TRUE(system.lastIgnoreActiveSensing);
  EXPECT_FALSE(io.IsInOpen());
  EXPECT_FALSE(io.IsOutOpen());
  EXPECT_EQ(io.InName(), "");
  EXPECT_EQ(io.OutName(), "");
}

// Each side's creation fails in turn, either with an error that has a message or with an unknown
// exception, while the other side is created normally.
TEST(MidiPortIo, AFailedCreationLeavesThatSideAbsentAndTheOtherWorking) {
  struct Case {
    Failure input, output;
    Lines expected;
  };
  const Case cases[] = {
      {Failure::kError, Failure::kNone,
       {"MidiPortIo: RtMidiIn creation FAILED: fake MIDI error",
        "MidiPortIo[in]: open 'Dev' skipped (RtMidiIn unavailable)", "MidiPortIo[out]: opened 'Dev' (port 0)"}},
      {Failure::kUnknown, Failure::kNone,
       {"MidiPortIo: RtMidiIn creation FAILED (unknown exception)",
        "MidiPortIo[in]: open 'Dev' skipped (RtMidiIn unavailable)", "MidiPortIo[out]: opened 'Dev' (port 0)"}},
      {Failure::kNone, Failure::kError,
       {"MidiPortIo: RtMidiOut creation FAILED: fake MIDI error", "MidiPortIo[in]: opened 'Dev' (port 0)",
        "MidiPortIo[out]: open 'Dev' skipped (RtMidiOut unavailable)"}},
      {Failure::kNone, Failure::kUnknown,
       {"MidiPortIo: RtMidiOut creation FAILED (unknown exception)", "MidiPortIo[in]: opened 'Dev' (port 0)",
        "MidiPortIo[out]: open 'Dev' skipped (RtMidiOut unavailable)"}},
  };
  for (const Case& c : cases) {
    platform::FakeMidiSystem system;
    system.inputs = {"Dev"};
    system.outputs = {"Dev"};
    system.failures.createInput = c.input;
    system.failures.createOutput = c.output;
    // The capture starts before the object is built, so the creation failure, logged by the
    // constructor, comes first in the expected lines.
    const LogCapture log;
    {
      MidiPortIo io(system);
      const bool inOpened = io.OpenIn("Dev");
      const bool outOpened = io.OpenOut("Dev");
      EXPECT_EQ(inOpened, c.input == Failure::kNone);
      EXPECT_EQ(outOpened, c.output == Failure::kNone);
      EXPECT_EQ(io.HasInput(), c.input == Failure::kNone);
      EXPECT_EQ(io.HasOutput(), c.output == Failure::kNone);
      // A side that was never created lists nothing and refuses to poll or send, instead of
      // throwing.
      if (!io.HasInput()) {
        EXPECT_TRUE(io.ListInputs().empty());
        // The buffer starts non-empty to show that a failed poll still clears it.
        std::vector<uint8_t> bytes{1};
        EXPECT_FALSE(io.PollIn(bytes));
        EXPECT_TRUE(bytes.empty());
      }
      if (!io.HasOutput()) {
        EXPECT_TRUE(io.ListOutputs().empty());
        const uint8_t note[] = {0x90, 60, 100};
        EXPECT_FALSE(io.SendOut(note, 3));
      }
    }
    // The inner block has ended, so the destructor's closing lines are also captured; only the
    // first three lines are compared.
    Lines lines = log.Lines("MidiPortIo");
    lines.resize(std::min<std::size_t>(lines.size(), 3));  // the closing lines follow
    EXPECT_EQ(lines, c.expected);
  }
}

// A base-name match counts only when exactly one port has that base. Example: "USB MIDI 2" fails
// as an exact name, its base "USB MIDI" matches only "USB MIDI 3", and so opens port 1. With both
// "USB MIDI 3" and "USB MIDI 4" present, the match is ambiguous and nothing opens.
TEST(MidiPortIo, FindsThePortByExactNameElseByAUniqueBaseName) {
  struct Case {
    Lines ports;
    std::string requested;
    std::string opened;  // empty: not opened
    std::string logged;
  };
  const Case cases[] = {
      {{"Other", "USB MIDI 3"}, "USB MIDI 2", "USB MIDI 3", "MidiPortIo: 'USB MIDI 2' not found, matched by base name -> port 1"},
      {{"USB MIDI 3", "USB MIDI 4"}, "USB MIDI 2", "", "MidiPortIo[in]: open 'USB MIDI 2' FAILED (port not found)"},
      {{"USB MIDI 2", "USB MIDI 3"}, "USB MIDI 3", "USB MIDI 3", "MidiPortIo[in]: opened 'USB MIDI 3' (port 1)"},
      {{"USB MIDI"}, "USB MIDI 7", "USB MIDI", "MidiPortIo: 'USB MIDI 7' not found, matched by base name -> port 0"},
      {{"Port A"}, "Port B", "", "MidiPortIo[in]: open 'Port B' FAILED (port not found)"},
      {{"Port 2a"}, "Port 3a", "", "MidiPortIo[in]: open 'Port 3a' FAILED (port not found)"},
  };
  for (const Case& c : cases) {
    platform::FakeMidiSystem system;
    system.inputs = c.ports;
    MidiPortIo io(system);
    // The capture starts after construction, so the first line is the open's own line, or the
    // base-name line that comes before it.
    const LogCapture log;
    EXPECT_EQ(io.OpenIn(c.requested), !c.opened.empty()) << c.requested;
    EXPECT_EQ(io.InName(), c.opened);
    // The process-wide name follows the port actually opened, not the one requested.
    EXPECT_EQ(GetLinkInPortName(), c.opened);
    EXPECT_EQ(io.IsInOpen(), !c.opened.empty());
    const Lines lines = log.Lines("MidiPortIo");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.logged);
    // The link's own end is named after it, whatever it connects to.
    if (!c.opened.empty()) {
      EXPECT_EQ(system.lastOwnName, "in");
    }
  }
}

// Only digits that follow a space are dropped, together with that space: "a 0099" gives "a" and "
// 5" gives "". "12" and "Port 2a" stay whole, and "MIDI 1 2" loses only its last number.
TEST(MidiPortIo, PortBaseNameDropsOnlyATrailingNumber) {
  const std::pair<std::string, std::string> cases[] = {
      {"USB MIDI 2", "USB MIDI"}, {"MIDI 1 2", "MIDI 1"}, {"Port A", "Port A"}, {"Port 2a", "Port 2a"},
      {"Port ", "Port "},         {"12", "12"},           {" 5", ""},           {"a 0099", "a"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(PortBaseName(name), base) << name;
}

// Reopening the port that is already open logs nothing. Switching to another port logs the close
// of the current one, then the new opening.
TEST(MidiPortIo, ReopeningAndSwitchingAndClosing) {
  platform::FakeMidiSystem system;
  system.outputs = {"A", "B"};
  MidiPortIo io(system);
  const LogCapture log;

  EXPECT_TRUE(io.OpenOut("A"));
  EXPECT_TRUE(io.OpenOut("A"));  // already open: nothing reopened
  EXPECT_TRUE(io.OpenOut("B"));  // the current port closes first
  EXPECT_EQ(GetLinkOutPortName(), "B");
  EXPECT_FALSE(io.OpenOut(""));  // an empty name closes
  EXPECT_FALSE(io.IsOutOpen());
  EXPECT_EQ(io.OutName(), "");
  EXPECT_EQ(GetLinkOutPortName(), "");
  // The expected log has one close per opened port, so this call adds no line.
  io.CloseOut();  // nothing open: nothing changes, nothing logged

  EXPECT_EQ(log.Lines("MidiPortIo"), (Lines{"MidiPortIo[out]: opened 'A' (port 0)", "MidiPortIo[out]: closed 'A'",
                                            "MidiPortIo[out]: opened 'B' (port 1)", "MidiPortIo[out]: closed 'B'"}));
}

// Every case first closes 'Free' and logs it, even when opening 'Held' then fails. A failed close
// is logged but does not stop the new port from opening.
TEST(MidiPortIo, OpeningAndClosingFailuresAreLoggedAndThrowNothing) {
  struct Case {
    std::string what;
    Failure open, close;
    bool busy;
    bool opened;
    Lines expected;
  };
  const Case cases[] = {
      {"busy port", Failure::kNone, Failure::kNone, true, false,
       {"MidiPortIo[in]: closed 'Free'",
        "MidiPortIo[in]: open 'Held' FAILED: port is held by another program (port busy? held by DAW/other app?)"}},
      {"unknown open failure", Failure::kUnknown, Failure::kNone, false, false,
       {"MidiPortIo[in]: closed 'Free'", "MidiPortIo[in]: open 'Held' FAILED (unknown exception)"}},
      {"close fails", Failure::kNone, Failure::kError, false, true,
       {"MidiPortIo[in]: close 'Free' FAILED: fake MIDI error (handle may leak!)",
        "MidiPortIo[in]: opened 'Held' (port 1)"}},
      {"close fails unknown", Failure::kNone, Failure::kUnknown, false, true,
       {"MidiPortIo[in]: close 'Free' FAILED (unknown exception, handle may leak!)",
        "MidiPortIo[in]: opened 'Held' (port 1)"}},
  };
  for (const Case& c : cases) {
    platform::FakeMidiSystem system;
    system.inputs = {"Free", "Held"};
    // Listing 'Held' as busy makes the fake refuse to open it, and that refusal yields the "held
    // by another program" line.
    if (c.busy) system.busy = {"Held"};
    MidiPortIo io(system);
    ASSERT_TRUE(io.OpenIn("Free"));
    const LogCapture log;
    // The failures are set only after 'Free' is open, so they affect only the switch to 'Held'.
    system.failures.open = c.open;
    system.failures.close = c.close;
    EXPECT_EQ(io.OpenIn("Held"), c.opened) << c.what;
    EXPECT_EQ(io.InName(), c.opened ? "Held" : "");
    EXPECT_EQ(GetLinkInPortName(), c.opened ? "Held" : "");
    EXPECT_EQ(log.Lines("MidiPortIo"), c.expected) << c.what;
    // This clears the injected failures before the iteration ends and io is destroyed.
    system.failures = {};
  }
}

// Each side logs its first failure and then stays silent. Three rounds of failing calls produce
// one poll line and one send line.
TEST(MidiPortIo, PollAndSendFailuresAreLoggedOncePerOpening) {
  platform::FakeMidiSystem system;
  system.inputs = {"Dev"};
  system.outputs = {"Dev"};
  MidiPortIo io(system);
  ASSERT_TRUE(io.OpenIn("Dev"));
  ASSERT_TRUE(io.OpenOut("Dev"));
  const LogCapture log;
  system.failures.poll = Failure::kError;
  system.failures.send = Failure::kUnknown;
  std::vector<uint8_t> bytes;
  const uint8_t note[] = {0x90, 60, 100};
  for (int i = 0; i < 3; ++i) {
    // The buffer is refilled each round to show that every failing poll empties it.
    bytes = {1, 2};
    EXPECT_FALSE(io.PollIn(bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(io.SendOut(note, 3));
  }
  // Reopening the same name keeps the port (and the silence); a new opening
  // logs the next failure again.
  EXPECT_TRUE(io.OpenIn("Dev"));
  // OpenIn with the same name keeps the port open, so its suppression stays in force and no new
  // line is logged.
  EXPECT_FALSE(io.PollIn(bytes));
  io.CloseIn();
  // A close followed by a fresh opening resets the suppression, so the next poll failure is logged
  // again.
  EXPECT_TRUE(io.OpenIn("Dev"));
  EXPECT_FALSE(io.PollIn(bytes));

  EXPECT_EQ(log.Lines("MidiPortIo"),
            (Lines{"MidiPortIo[in]: poll FAILED on 'Dev': fake MIDI error (further errors suppressed)",
                   "MidiPortIo[out]: send FAILED on 'Dev' (unknown exception, suppressed)",
                   "MidiPortIo[in]: closed 'Dev'", "MidiPortIo[in]: opened 'Dev' (port 0)",
                   "MidiPortIo[in]: poll FAILED on 'Dev': fake MIDI error (further errors suppressed)"}));
}

TEST(MidiPortIo, SendsAndPollsOnlyThroughAnOpenPort) {
  platform::FakeMidiSystem system;
  system.inputs = {"Dev"};
  system.outputs = {"Dev"};
  MidiPortIo io(system);
  const uint8_t note[] = {0x90, 60, 100};
  // A send with no open port, or with a null pointer or a length of zero or less, is refused
  // before it reaches the system: sendCalls stays at 0.
  EXPECT_FALSE(io.SendOut(note, 3));  // closed
  ASSERT_TRUE(io.OpenOut("Dev"));
  EXPECT_FALSE(io.SendOut(note, 0));
  EXPECT_FALSE(io.SendOut(note, -1));
  EXPECT_FALSE(io.SendOut(nullptr, 3));
  EXPECT_EQ(system.sendCalls, 0);
  EXPECT_TRUE(io.SendOut(note, 3));
  ASSERT_EQ(system.sent.size(), 1u);
  EXPECT_EQ(system.sent[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));

  std::vector<uint8_t> bytes;
  // Bytes delivered before the input is open are lost and are not kept for later.
  system.Deliver("Dev", {0xF0, 0x43});  // nobody listens yet: dropped
  EXPECT_FALSE(io.PollIn(bytes));
  ASSERT_TRUE(io.OpenIn("Dev"));
  system.Deliver("Dev", {0xF0, 0x43});
  system.Deliver("Dev", {0x10, 0xF7});
  // Each delivered piece is returned by its own poll, in arrival order. The two halves of the
  // SysEx are not joined.
  EXPECT_TRUE(io.PollIn(bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xF0, 0x43}));
  EXPECT_TRUE(io.PollIn(bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x10, 0xF7}));
  EXPECT_FALSE(io.PollIn(bytes));
}

TEST(MidiPortIo, APortThatVanishesWhileOpen) {
  platform::FakeMidiSystem system;
  system.inputs = {"USB MIDI 1"};
  system.outputs = {"USB MIDI 1"};
  MidiPortIo io(system);
  ASSERT_TRUE(io.OpenIn("USB MIDI 1"));
  ASSERT_TRUE(io.OpenOut("USB MIDI 1"));
  const LogCapture log;
  // Removing the open ports makes both poll and send fail, each logged once with the removal
  // reason.
  system.RemovePort("USB MIDI 1");
  std::vector<uint8_t> bytes;
  const uint8_t note[] = {0x90, 60, 100};
  EXPECT_FALSE(io.PollIn(bytes));
  EXPECT_FALSE(io.SendOut(note, 3));
  EXPECT_TRUE(io.ListInputs().empty());
  io.CloseIn();
  // The exact name is gone and no port shares its base, so the open fails and no base-name line is
  // logged.
  EXPECT_FALSE(io.OpenIn("USB MIDI 1"));
  // Plugged in again under the next number: found by its base name.
  system.inputs = {"USB MIDI 2"};
  // The remembered name "USB MIDI 1" reaches "USB MIDI 2" through the shared base "USB MIDI".
  EXPECT_TRUE(io.OpenIn("USB MIDI 1"));
  EXPECT_EQ(io.InName(), "USB MIDI 2");
  EXPECT_EQ(log.Lines("MidiPortIo"),
            (Lines{"MidiPortIo[in]: poll FAILED on 'USB MIDI 1': the device was removed (further errors suppressed)",
                   "MidiPortIo[out]: send FAILED on 'USB MIDI 1': the device was removed (further errors suppressed)",
                   "MidiPortIo[in]: closed 'USB MIDI 1'", "MidiPortIo[in]: open 'USB MIDI 1' FAILED (port not found)",
                   "MidiPortIo: 'USB MIDI 1' not found, matched by base name -> port 0",
                   "MidiPortIo[in]: opened 'USB MIDI 2' (port 0)"}));
}

TEST(MidiPortIo, ListsPortsInTheSystemsOrderAndNothingWhenListingFails) {
  platform::FakeMidiSystem system;
  system.inputs = {"b", "a"};
  system.outputs = {"z"};
  MidiPortIo io(system);
  // The order is the system's own ("b" before "a"), not sorted.
  EXPECT_EQ(io.ListInputs(), (Lines{"b", "a"}));
  EXPECT_EQ(io.ListOutputs(), (Lines{"z"}));
  system.failures.list = Failure::kError;
  EXPECT_TRUE(io.ListInputs().empty());
  // A failed listing looks like an empty system, so the open fails as not found and does not
  // throw.
  EXPECT_FALSE(io.OpenIn("a"));  // the lookup fails as not found
}

// The link's port names are held once per process, not per object. The last opening or closing
// sets them, whichever object makes it.
TEST(MidiPortIo, TheProcessWideNamesFollowTheLastOpeningOrClosing) {
  platform::FakeMidiSystem system;
  system.inputs = {"One", "Two"};
  auto first = std::make_unique<MidiPortIo>(system);
  MidiPortIo second(system);
  ASSERT_TRUE(first->OpenIn("One"));
  ASSERT_TRUE(second.OpenIn("Two"));
  EXPECT_EQ(GetLinkInPortName(), "Two");
  // Destroying first closes "One" and empties the name, although second never closed "Two".
  first.reset();  // closing in the first object clears the name
  EXPECT_EQ(GetLinkInPortName(), "");
}

}  // namespace
}  // namespace tarn
