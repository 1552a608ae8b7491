// MIDI device selection over a fake MIDI system: the forms of the input
// choice, the output that waits for its port and its fall-back to "off"
// (saved) when it refuses, the program's own ports left out, merged inputs that stay
// open across selections, messages from every open input in the intake, and
// what an input held down released when it goes.
#include "app/MidiDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/StandaloneProcessor.h"
#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/support/LogCapture.h"

namespace tarn::app {
namespace {

using Direction = MidiDevices::Direction;

struct Rig {
  explicit Rig(std::vector<std::string> inputs = {"Keys", "Pads", kVirtualInput},
               std::vector<std::string> outputs = {"Synth Out"}) {
    system.inputs = std::move(inputs);
    system.outputs = std::move(outputs);
    EXPECT_TRUE(devices.Init(false));
    devices.Probe();
  }
  // Moves the devices' clock on; until the first call it is the machine's.
  void Later(std::chrono::steady_clock::duration duration) {
    if (!now) now = std::chrono::steady_clock::now();
    *now += duration;
  }

  platform::FakeMidiSystem system;
  MidiIntake intake;
  HostSettings settings;
  int saves = 0;
  std::optional<std::chrono::steady_clock::time_point> now;
  MidiDevices devices{system, intake, settings, [this] { ++saves; },
                      [this] { return now ? *now : std::chrono::steady_clock::now(); }};
};

TEST(MidiDevices, JoinAndSplitPortNames) {
  EXPECT_EQ(JoinPortNames({}), "off");
  EXPECT_EQ(JoinPortNames({"a", "b c"}), "a\tb c");
  EXPECT_EQ(SplitPortNames("off"), std::vector<std::string>{});
  EXPECT_EQ(SplitPortNames(""), std::vector<std::string>{});
  EXPECT_EQ(SplitPortNames("a\t\tb c\t"), (std::vector<std::string>{"a", "b c"}));
}

TEST(MidiDevices, ListsStartWithTheirFixedChoices) {
  Rig rig;
  EXPECT_EQ(rig.devices.InputNames(), (std::vector<std::string>{"off", "all inputs (merged)", "Keys", "Pads", "virtual input"}));
  EXPECT_EQ(rig.devices.OutputNames(), (std::vector<std::string>{"off", "Synth Out"}));
  EXPECT_EQ(rig.devices.PortNumber(Direction::kOutput, "off"), 0);
  EXPECT_EQ(rig.devices.PortNumber(Direction::kOutput, "Synth Out"), 1);
  EXPECT_EQ(rig.devices.PortNumber(Direction::kInput, "Pads"), 2);
  EXPECT_EQ(rig.devices.PortNumber(Direction::kInput, "Gone"), -1);
}

TEST(MidiDevices, InputChoices) {
  struct Case {
    const char* what;
    std::vector<std::string> ports;
    std::set<std::string> busy;
    std::string choice;
    bool result;
    std::vector<std::string> open;
    std::string settingAfter;
    int saves;
  };
  const std::vector<std::string> three = {"Keys", "Pads", kVirtualInput};
  const Case cases[] = {
      {"all: every port but the reserved name", three, {}, "all inputs (merged)", true, {"Keys", "Pads"},
       "all inputs (merged)", 0},
      {"all without ports: true, the choice kept", {}, {}, "all inputs (merged)", true, {}, "all inputs (merged)", 0},
      {"all when every port fails: off, saved", {"Keys"}, {"Keys"}, "all inputs (merged)", false, {}, "off", 1},
      {"one port", three, {}, "Pads", true, {"Pads"}, "Pads", 0},
      {"one absent port: skipped, choice kept", three, {}, "Drums", false, {}, "Drums", 0},
      {"a list with one absent port", three, {}, "Drums\tKeys", true, {"Keys"}, "Drums\tKeys", 0},
      {"a busy port is skipped", three, {"Pads"}, "Keys\tPads", true, {"Keys"}, "Keys\tPads", 0},
      {"off", three, {}, "off", true, {}, "off", 0},
      {"the reserved name alone", three, {}, "virtual input", false, {}, "virtual input", 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.ports);
    rig.system.busy = c.busy;
    rig.settings.midiInDevices = c.choice;
    EXPECT_EQ(rig.devices.Select(Direction::kInput, c.choice), c.result) << c.what;
    EXPECT_EQ(rig.devices.OpenInputNames(), c.open) << c.what;
    EXPECT_EQ(rig.settings.midiInDevices, c.settingAfter) << c.what;
    EXPECT_EQ(rig.saves, c.saves) << c.what;
  }
}

TEST(MidiDevices, OutputChoices) {
  struct Case {
    const char* what;
    std::string choice;
    bool busy;
    bool result;
    std::string open;
    std::string settingAfter;
    int saves;
  };
  const Case cases[] = {
      {"a present port opens", "Synth Out", false, true, "Synth Out", "Synth Out", 0},
      {"an absent port: kept, waiting for it", "Synth In", false, true, "", "Synth In", 0},
      {"a file without the key: off, saved", "no output", false, true, "", "off", 1},
      {"a port in use: off, saved", "Synth Out", true, false, "", "off", 1},
      {"off closes", "off", false, true, "", "off", 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.busy) rig.system.busy = {"Synth Out"};
    rig.settings.midiOutDevice = c.choice;
    EXPECT_EQ(rig.devices.Select(Direction::kOutput, c.choice), c.result) << c.what;
    EXPECT_EQ(rig.devices.OpenOutputName(), c.open) << c.what;
    EXPECT_EQ(rig.settings.midiOutDevice, c.settingAfter) << c.what;
    EXPECT_EQ(rig.saves, c.saves) << c.what;
  }
}

// Without I/O (or objects) nothing opens, and no choice changes: the next
// start with devices finds them as they were.
TEST(MidiDevices, WithoutObjectsNothingOpensAndTheChoicesStay) {
  platform::FakeMidiSystem system;
  system.outputs = {"Synth Out"};
  MidiIntake intake;
  HostSettings settings;
  settings.midiOutDevice = "Synth Out";
  settings.midiInDevices = "Keys";
  int saves = 0;
  MidiDevices devices(system, intake, settings, [&] { ++saves; });
  EXPECT_TRUE(devices.Init(true));
  devices.Probe();
  EXPECT_TRUE(devices.InputNames().empty());
  EXPECT_FALSE(devices.Select(Direction::kInput, settings.midiInDevices));
  EXPECT_FALSE(devices.Select(Direction::kOutput, settings.midiOutDevice));
  EXPECT_EQ(settings.midiInDevices, "Keys");
  EXPECT_EQ(settings.midiOutDevice, "Synth Out");
  EXPECT_EQ(saves, 0);

  system.failures.createOutput = platform::FakeMidiSystem::Failure::kError;
  MidiDevices failing(system, intake, settings, [] {});
  EXPECT_FALSE(failing.Init(false));
  EXPECT_FALSE(failing.HasObjects());
}

TEST(MidiDevices, MergedInputsFeedTheIntakeAndStayOpenWhenSelectedAgain) {
  Rig rig;
  std::vector<std::string> opened;
  rig.devices.SelectInputs({"Keys", "Pads"}, opened);
  ASSERT_EQ(opened, (std::vector<std::string>{"Keys", "Pads"}));
  rig.system.Deliver("Keys", {0x90, 60, 100});
  rig.system.Deliver("Pads", {0xF0, 0x43, 0x10, 0x00, 0xF7});
  MidiMessage message;
  ASSERT_TRUE(rig.intake.PopShort(message));
  EXPECT_EQ(message.data1, 60);
  ASSERT_NE(rig.intake.PeekSysEx(), nullptr);
  EXPECT_EQ(rig.intake.PeekSysEx()->size, 5);
  rig.intake.DropSysEx();
  EXPECT_FALSE(rig.system.lastIgnoreSysEx);
  EXPECT_TRUE(rig.system.lastIgnoreTiming);

  // Pads stays open as it was (no new object made for it); Keys closes.
  rig.system.lastClientName.clear();
  rig.devices.SelectInputs({"Pads"}, opened);
  EXPECT_EQ(opened, std::vector<std::string>{"Pads"});
  EXPECT_TRUE(rig.system.lastClientName.empty());
  // The key Keys held down is released as it closes.
  ASSERT_TRUE(rig.intake.PopShort(message));
  EXPECT_EQ(message.status, 0x80);
  EXPECT_EQ(message.data1, 60);
  EXPECT_FALSE(rig.intake.PopShort(message));
  rig.system.Deliver("Keys", {0x90, 61, 100});
  EXPECT_FALSE(rig.intake.PopShort(message)) << "a closed input delivers nothing";

  rig.intake.BeginShutdown();
  rig.devices.Close();
  EXPECT_TRUE(rig.devices.OpenInputNames().empty());
  rig.system.Deliver("Pads", {0x90, 62, 100});
  EXPECT_FALSE(rig.intake.PopShort(message));
}

TEST(MidiDevices, AnInputUnpluggedAndPluggedInAgainPlaysAgain) {
  Rig rig;
  rig.settings.midiInDevices = "Keys";
  ASSERT_TRUE(rig.devices.Select(Direction::kInput, "Keys"));
  rig.system.RemovePort("Keys");
  rig.devices.Reconnect();
  EXPECT_TRUE(rig.devices.OpenInputNames().empty()) << "an input that went away is closed";
  rig.system.inputs.push_back("Keys");
  rig.devices.Reconnect();
  EXPECT_EQ(rig.devices.OpenInputNames(), std::vector<std::string>{"Keys"});
  rig.system.Deliver("Keys", {0x90, 60, 100});
  MidiMessage message;
  ASSERT_TRUE(rig.intake.PopShort(message)) << "the keyboard plays again";
  EXPECT_EQ(message.data1, 60);
  EXPECT_EQ(rig.settings.midiInDevices, "Keys");
  EXPECT_EQ(rig.saves, 0);
}

TEST(MidiDevices, ChosenInputsAreFoundByNameWhenTheyAppear) {
  const std::string at24 = "USB Keys:USB Keys MIDI 1 24:0";
  const std::string at28 = "USB Keys:USB Keys MIDI 1 28:0";
  struct Case {
    const char* what;
    std::vector<std::string> ports;
    std::string choice;
    std::function<void(platform::FakeMidiSystem&)> meanwhile;
    std::vector<std::string> open;
    std::string settingAfter;
    int saves;
  };
  const Case cases[] = {
      {"back under another sequencer address: the settings follow", {at24}, at24,
       [&](platform::FakeMidiSystem& s) { s.inputs = {at28}; }, {at28}, at28, 1},
      {"chosen but absent at the start, plugged in later", {}, "Keys",
       [](platform::FakeMidiSystem& s) { s.inputs = {"Keys"}; }, {"Keys"}, "Keys", 0},
      {"two ports of the device's name: neither is guessed", {at24}, at24,
       [&](platform::FakeMidiSystem& s) { s.inputs = {at28, "USB Keys:USB Keys MIDI 1 29:0"}; }, {}, at24, 0},
      {"all inputs: a new input is taken in, this program's own output is not", {"Keys"}, kAllMidiInputs,
       [](platform::FakeMidiSystem& s) { s.inputs = {"Keys", "Tarnwick link out:out", "Pads"}; }, {"Keys", "Pads"},
       kAllMidiInputs, 0},
      {"an input chosen off stays closed", {"Keys"}, "off",
       [](platform::FakeMidiSystem& s) { s.inputs = {"Keys", "Pads"}; }, {}, "off", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.ports);
    rig.settings.midiInDevices = c.choice;
    rig.devices.Select(Direction::kInput, c.choice);
    rig.devices.Reconnect();
    c.meanwhile(rig.system);
    rig.devices.Reconnect();
    EXPECT_EQ(rig.devices.OpenInputNames(), c.open);
    EXPECT_EQ(rig.settings.midiInDevices, c.settingAfter);
    EXPECT_EQ(rig.saves, c.saves);
  }
}

TEST(MidiDevices, AnInputThatComesBackButDoesNotOpenIsTriedAgainOnlyOnceItWasAway) {
  Rig rig;
  rig.settings.midiInDevices = "Keys";
  rig.devices.Select(Direction::kInput, "Keys");
  rig.system.RemovePort("Keys");
  rig.devices.Reconnect();
  rig.system.inputs.push_back("Keys");
  rig.system.busy = {"Keys"};
  rig.devices.Reconnect();
  rig.system.busy.clear();
  rig.devices.Reconnect();
  EXPECT_TRUE(rig.devices.OpenInputNames().empty()) << "not tried again while it stays";
  rig.system.RemovePort("Keys");
  rig.devices.Reconnect();
  rig.system.inputs.push_back("Keys");
  rig.devices.Reconnect();
  EXPECT_EQ(rig.devices.OpenInputNames(), std::vector<std::string>{"Keys"});
}

TEST(MidiDevices, AnOutputUnpluggedAndPluggedInAgainSendsAgain) {
  Rig rig;
  rig.settings.midiOutDevice = "Synth Out";
  ASSERT_TRUE(rig.devices.Select(Direction::kOutput, "Synth Out"));
  const uint8_t note[] = {0x90, 60, 100};
  rig.system.RemovePort("Synth Out");
  rig.devices.Reconnect();
  EXPECT_EQ(rig.devices.OpenOutputName(), "");
  rig.devices.Send(note, 3);
  EXPECT_TRUE(rig.system.sent.empty());
  rig.system.outputs.push_back("Synth Out");
  rig.devices.Reconnect();
  EXPECT_EQ(rig.devices.OpenOutputName(), "Synth Out");
  rig.devices.Send(note, 3);
  ASSERT_EQ(rig.system.sent.size(), 1u);
  EXPECT_EQ(rig.system.sent[0].port, "Synth Out");
  EXPECT_EQ(rig.settings.midiOutDevice, "Synth Out");
  EXPECT_EQ(rig.saves, 0);
}

// Everything the intake holds now, as bytes.
std::vector<std::vector<uint8_t>> Drain(MidiIntake& intake) {
  std::vector<std::vector<uint8_t>> messages;
  MidiMessage message;
  while (intake.PopShort(message)) messages.push_back({message.status, message.data1, message.data2});
  return messages;
}

TEST(MidiDevices, WhatAnInputHeldIsReleasedWhenItGoesOrIsDeselected) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> inputGoes;
    bool padsToo;  // Pads goes as well
  };
  const Case cases[] = {
      {"unplugged", [](Rig& rig) {
         rig.system.RemovePort("Keys");
         rig.devices.Reconnect();
       }, false},
      {"deselected", [](Rig& rig) {
         std::vector<std::string> opened;
         rig.devices.SelectInputs({"Pads"}, opened);
       }, false},
      {"all inputs off", [](Rig& rig) { rig.devices.Select(Direction::kInput, "off"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    std::vector<std::string> opened;
    rig.devices.SelectInputs({"Keys", "Pads"}, opened);
    ASSERT_EQ(opened.size(), 2u);
    const std::vector<std::vector<uint8_t>> played = {
        {0x90, 60, 100}, {0x90, 64, 100}, {0x91, 67, 90},   // C4, E4 on 1, G4 on 2
        {0x90, 60, 110},                                     // C4 struck again while down: a second voice
        {0x80, 64, 0},                                       // E4 let go
        {0x90, 62, 80},  {0x90, 62, 0},                      // D4, let go by velocity 0
        {0xB0, 64, 127},                                     // pedal down on 1
        {0xB2, 64, 127}, {0xB2, 64, 0},                      // pedal down and up on 3
        {0xB0, 7, 100},  {0xE0, 0, 64},                      // nothing to release
    };
    for (const std::vector<uint8_t>& message : played) rig.system.Deliver("Keys", message);
    rig.system.Deliver("Pads", {0x90, 72, 100});
    EXPECT_EQ(Drain(rig.intake).size(), played.size() + 1);

    c.inputGoes(rig);
    // Keys' notes end, each voice of it, then its pedal; Pads' note sounds
    // on while Pads stays.
    std::vector<std::vector<uint8_t>> released = {{0x80, 60, 64}, {0x80, 60, 64}, {0x81, 67, 64}, {0xB0, 64, 0}};
    if (c.padsToo) released.push_back({0x80, 72, 64});
    EXPECT_EQ(Drain(rig.intake), released);
    const std::vector<std::string> open = rig.devices.OpenInputNames();
    EXPECT_TRUE(std::find(open.begin(), open.end(), "Keys") == open.end());
  }
}

// A keyboard whose program restarts between two of the idle's looks: what
// it held is released and the keyboard that came back plays, also when no
// look saw its connection before it went, and a note that its old
// connection delivers after the release (on its way as the port went) is
// released as well: nothing stays held.
TEST(MidiDevices, AKeyboardWhoseProgramRestartsLeavesNothingHeldAndPlaysAgain) {
  struct Case {
    const char* what;
    bool lookedBefore;  // a look saw the connection before the port went
    bool late;          // the old connection delivers E4 after the release
  };
  const Case cases[] = {
      {"its connection seen before it went", true, false},
      {"no look before it went", false, false},
      {"a note of its old connection arrives after the release", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.settings.midiInDevices = "Keys";
    ASSERT_TRUE(rig.devices.Select(Direction::kInput, "Keys"));
    if (c.lookedBefore) rig.devices.HearPortChanges();
    rig.system.Deliver("Keys", {0x90, 60, 100});
    std::vector<std::vector<uint8_t>> heard = Drain(rig.intake);

    rig.system.RemovePort("Keys");
    if (c.late) {
      rig.devices.HearPortChanges();
      rig.system.DeliverLate("Keys", {0x90, 64, 100});
    }
    rig.system.ReturnInput("Keys");
    rig.devices.HearPortChanges();
    const std::vector<std::vector<uint8_t>> returned = Drain(rig.intake);
    heard.insert(heard.end(), returned.begin(), returned.end());
    rig.system.Deliver("Keys", {0x90, 62, 100});
    EXPECT_EQ(Drain(rig.intake), (std::vector<std::vector<uint8_t>>{{0x90, 62, 100}}))
        << "the keyboard that came back plays";

    // Every note the keyboard's first program started ended.
    for (const std::vector<uint8_t>& message : heard) {
      if (message[0] != 0x90) continue;
      const std::vector<uint8_t> release = {0x80, message[1], 64};
      EXPECT_NE(std::find(heard.begin(), heard.end(), release), heard.end()) << "note " << int{message[1]} << " held";
    }
    EXPECT_EQ(heard.size(), c.late ? 4u : 2u);
    EXPECT_EQ(rig.devices.OpenInputNames(), std::vector<std::string>{"Keys"});
  }
}

TEST(MidiDevices, ReleasesOfAnInputThatWentWaitForRoomAheadOfLaterMessages) {
  for (const bool idleTick : {false, true}) {
    SCOPED_TRACE(idleTick ? "put in by the idle tick" : "put in by the next message");
    Rig rig;
    std::vector<std::string> opened;
    rig.devices.SelectInputs({"Keys", "Pads"}, opened);
    rig.system.Deliver("Keys", {0x90, 60, 100});
    rig.system.Deliver("Keys", {0x90, 61, 100});
    // Pads fills the queue (no block took anything meanwhile): values 0 to
    // 29 enter.
    for (int i = 0; i < 40; ++i) rig.system.Deliver("Pads", {0xB0, 1, static_cast<uint8_t>(i)});
    rig.system.RemovePort("Keys");
    rig.devices.Reconnect();
    rig.system.Deliver("Pads", {0x90, 72, 100});  // still full: dropped, as ever

    MidiMessage message;
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(rig.intake.PopShort(message));  // a block takes them
    if (idleTick) rig.intake.FlushReleases();
    rig.system.Deliver("Pads", {0x90, 73, 100});
    EXPECT_EQ(Drain(rig.intake), (std::vector<std::vector<uint8_t>>{
                                     {0xB0, 1, 29}, {0x80, 60, 64}, {0x80, 61, 64}, {0x90, 73, 100}}));
  }
}

// The instrument itself behind the intake: a key held while its keyboard is
// unplugged (or held by the pedal, or a chord held under the pedal while
// another key was struck twice) ends exactly as its note-off (and the
// pedal's release) would have ended it, release tail and all, and is silent
// once its release has passed.
TEST(MidiDevices, AKeyHeldWhenItsInputGoesAwayEndsAsItsNoteOffWouldEndIt) {
  static const platform::FakeUserFolders folders(std::filesystem::temp_directory_path() / "tarnwick-app-tests");
  static const platform::FakeMidiStack stack;
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &folders;
  info.midiStack = &stack;
  // An instrument fed by one keyboard, rendered block by block.
  struct Instrument {
    explicit Instrument(const InstanceInfo& instance) : host(instance), processor(host.Plug(), rig.intake) {
      processor.Reset(48000.0);
      rig.settings.midiInDevices = "Keys";
      EXPECT_TRUE(rig.devices.Select(Direction::kInput, "Keys"));
    }
    std::vector<double> Play(int blocks) {
      std::vector<double> left;
      double l[StandaloneProcessor::kBlockFrames], r[StandaloneProcessor::kBlockFrames];
      for (int b = 0; b < blocks; ++b) {
        processor.ProcessBlock(l, r);
        left.insert(left.end(), l, l + StandaloneProcessor::kBlockFrames);
      }
      return left;
    }
    Rig rig;
    HeadlessHost host;
    StandaloneProcessor processor;
  };
  const auto peak = [](const std::vector<double>& s, std::size_t from) {
    double p = 0.0;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
  };
  constexpr int kHeldBlocks = 375;     // half a second
  constexpr int kAfterBlocks = 3000;   // four seconds
  using Messages = std::vector<std::vector<uint8_t>>;
  struct Case {
    const char* what;
    Messages played;
    Messages keyboardsOwnRelease;
  };
  const Case cases[] = {
      {"held", {{0x90, 69, 110}}, {{0x80, 69, 64}}},
      {"let go under the held pedal", {{0xB0, 64, 127}, {0x90, 69, 110}, {0x80, 69, 64}},
       {{0x80, 69, 64}, {0xB0, 64, 0}}},
      {"C-E-G held under the pedal, C5 struck twice",
       {{0xB0, 64, 127}, {0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100},
        {0x90, 72, 100}, {0x80, 72, 64}, {0x90, 72, 100}, {0x80, 72, 64}},
       {{0x80, 60, 64}, {0x80, 64, 64}, {0x80, 67, 64}, {0xB0, 64, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instrument unplugged(info), letGo(info);
    for (Instrument* instrument : {&unplugged, &letGo}) {
      for (const std::vector<uint8_t>& message : c.played) instrument->rig.system.Deliver("Keys", message);
    }
    const std::vector<double> held = unplugged.Play(kHeldBlocks);
    EXPECT_EQ(held, letGo.Play(kHeldBlocks));
    EXPECT_GT(peak(held, 0), 0.05) << "the keys sound";

    unplugged.rig.system.RemovePort("Keys");
    unplugged.rig.devices.Reconnect();
    for (const std::vector<uint8_t>& message : c.keyboardsOwnRelease) letGo.rig.system.Deliver("Keys", message);
    const std::vector<double> after = unplugged.Play(kAfterBlocks);
    EXPECT_EQ(after, letGo.Play(kAfterBlocks)) << "ended as the keyboard's own release ends it";
    EXPECT_GT(peak(after, 0), 0.001) << "the release tail plays";
    EXPECT_LT(peak(after, after.size() - 48000), 1e-5) << "silent once the release has passed";
  }
}

long CountStarting(const std::vector<std::string>& lines, const std::string& start) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// The output's destination (a MIDI bridge, a software instrument) goes and
// comes back under the same name: the next message after it is back reaches
// it, however the looks and the device check fell meanwhile; what is sent
// while nothing is joined goes nowhere, and the log says so once for each
// time it is away.
TEST(MidiDevices, TheOutputFollowsItsPortAndSaysOnceWhenItIsJoinedToNothing) {
  struct Case {
    const char* what;
    bool lookWhileAway;         // an idle look while the port is away
    bool deviceCheckWhileAway;  // the device check too (the output closes)
  };
  const Case cases[] = {
      {"back before any look", false, false},
      {"away at a look", true, false},
      {"away at the device check", true, true},
  };
  const uint8_t before[] = {0x90, 60, 100};
  const uint8_t away[] = {0x90, 62, 100};
  const uint8_t after[] = {0x90, 64, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    Rig rig;
    rig.settings.midiOutDevice = "Synth Out";
    ASSERT_TRUE(rig.devices.Select(Direction::kOutput, "Synth Out"));
    rig.devices.HearPortChanges();
    for (int outage = 0; outage < 2; ++outage) {
      rig.system.sent.clear();
      rig.devices.Send(before, 3);
      rig.system.RemovePort("Synth Out");
      if (c.lookWhileAway) {
        rig.devices.HearPortChanges();
        rig.devices.Send(away, 3);
        rig.devices.Send(away, 3);
      }
      if (c.deviceCheckWhileAway) {
        rig.devices.Reconnect();
        EXPECT_EQ(rig.devices.OpenOutputName(), "");
        rig.devices.Send(away, 3);
      }
      rig.system.ReturnOutput("Synth Out");
      rig.devices.Send(after, 3);
      ASSERT_EQ(rig.system.sent.size(), 2u) << "outage " << outage;
      EXPECT_EQ(rig.system.sent[0].bytes, std::vector<uint8_t>(before, before + 3));
      EXPECT_EQ(rig.system.sent[1].bytes, std::vector<uint8_t>(after, after + 3)) << "outage " << outage;
    }
    EXPECT_EQ(rig.devices.OpenOutputName(), "Synth Out");
    EXPECT_EQ(rig.settings.midiOutDevice, "Synth Out");
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(CountStarting(lines, "MIDI output 'Synth Out' is joined to no port"), c.lookWhileAway ? 2 : 0)
        << "once for each time it was away and sent to";
    EXPECT_EQ(CountStarting(lines, "MIDI output 'Synth Out': send FAILED"), 0);
  }
}

// A keyboard's connection removed by another program (a patchbay, a session
// manager) while both ports stay: what the keyboard held is released, the
// connection stays removed through the looks and device checks that follow,
// the settings keep the choice, and the keyboard plays again only when its
// port comes into use anew, it is chosen again, or the other program
// connects it again.
TEST(MidiDevices, AConnectionRemovedByAnotherProgramStaysRemovedWithNothingHeld) {
  using Messages = std::vector<std::vector<uint8_t>>;
  struct Case {
    const char* what;
    Messages played;    // before the connection is removed
    Messages released;  // at once
    std::function<void(Rig&)> then;
    bool playsAgain;
  };
  const auto nothing = [](Rig&) {};
  const Case cases[] = {
      {"keys held", {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}},
       {{0x80, 60, 64}, {0x80, 64, 64}, {0x80, 67, 64}}, nothing, false},
      {"the sustain pedal down", {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}}, {{0xB0, 64, 0}}, nothing, false},
      {"then its port goes and comes back", {{0x90, 60, 100}}, {{0x80, 60, 64}},
       [](Rig& rig) {
         rig.system.RemovePort("Keys");
         rig.devices.HearPortChanges();
         rig.system.ReturnInput("Keys");
         rig.devices.HearPortChanges();
       },
       true},
      {"then it comes back between two looks", {{0x90, 60, 100}}, {{0x80, 60, 64}},
       [](Rig& rig) {
         rig.system.RemovePort("Keys");
         rig.system.ReturnInput("Keys");
         rig.devices.HearPortChanges();
       },
       true},
      {"then chosen again", {{0x90, 60, 100}}, {{0x80, 60, 64}},
       [](Rig& rig) {
         std::vector<std::string> opened;
         rig.devices.SelectInputs({"Keys", "Pads"}, opened);
         EXPECT_EQ(opened, (std::vector<std::string>{"Keys", "Pads"}));
       },
       true},
      {"then connected again by the other program", {{0x90, 60, 100}}, {{0x80, 60, 64}},
       [](Rig& rig) {
         rig.system.ConnectAgain("Keys");
         rig.devices.HearPortChanges();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    Rig rig;
    rig.settings.midiInDevices = "Keys\tPads";
    ASSERT_TRUE(rig.devices.Select(Direction::kInput, rig.settings.midiInDevices));
    rig.devices.HearPortChanges();
    for (const std::vector<uint8_t>& message : c.played) rig.system.Deliver("Keys", message);
    rig.system.Deliver("Pads", {0x91, 72, 100});
    Drain(rig.intake);

    rig.system.Disconnect("Keys");
    rig.devices.HearPortChanges();
    EXPECT_EQ(Drain(rig.intake), c.released) << "released at once, Pads' note left sounding";
    // A note on its way as the connection went arrives late: released too.
    rig.system.DeliverLate("Keys", {0x90, 62, 100});
    // Said once the port has stayed a while (a program that ends takes its
    // ports a moment after its connections).
    rig.Later(PortLink::kRemovalSettles);
    rig.devices.Reconnect();
    EXPECT_EQ(Drain(rig.intake), (Messages{{0x90, 62, 100}, {0x80, 62, 64}}));
    EXPECT_EQ(rig.devices.DisconnectedInputNames(), std::vector<std::string>{"Keys"});
    EXPECT_EQ(rig.devices.OpenInputNames(), std::vector<std::string>{"Pads"});

    c.then(rig);
    for (int check = 0; check < 3; ++check) rig.devices.Reconnect();
    rig.system.Deliver("Keys", {0x90, 65, 100});
    EXPECT_EQ(Drain(rig.intake), (c.playsAgain ? Messages{{0x90, 65, 100}} : Messages{}))
        << (c.playsAgain ? "the keyboard is never heard again" : "the removed connection was made again");
    EXPECT_EQ(rig.devices.DisconnectedInputNames().empty(), c.playsAgain);
    EXPECT_EQ(rig.settings.midiInDevices, "Keys\tPads");
    EXPECT_EQ(rig.saves, 0);
    EXPECT_EQ(CountStarting(log.Lines(), "MIDI input 'Keys' was disconnected by another program"), 1);
  }
}

// A keyboard's (or a synthesizer's) program that ends takes its connections
// first and its ports a moment later (JACK: 0.01-0.1 s, more on a busy
// machine), so a look may find the connection gone while the port is still
// listed. What the keyboard held is released at once either way; the log
// says only what happened: that the port went away, not that another
// program disconnected it. A port that stays is said to have been
// disconnected by another program once it has stayed a while, once.
TEST(MidiDevices, AProgramThatEndsIsSaidToHaveGoneAwayNotToHaveBeenDisconnected) {
  using namespace std::chrono_literals;
  constexpr auto kLook = 20ms;  // the idle's pace
  const std::optional<std::chrono::milliseconds> offsets[] = {0ms, 20ms, 100ms, 400ms, 900ms, std::nullopt};
  for (const bool output : {false, true}) {
    for (const auto& offset : offsets) {
      const std::string name = output ? "Synth Out" : "Keys";
      SCOPED_TRACE((output ? "output, " : "input, ") +
                   (offset ? "its port gone " + std::to_string(offset->count()) + " ms later" : std::string("its port stays")));
      test::LogCapture log;
      Rig rig;
      rig.Later(0ms);
      if (output) {
        rig.settings.midiOutDevice = name;
        ASSERT_TRUE(rig.devices.Select(Direction::kOutput, name));
      } else {
        rig.settings.midiInDevices = name;
        ASSERT_TRUE(rig.devices.Select(Direction::kInput, name));
      }
      rig.devices.HearPortChanges();
      rig.system.Deliver("Keys", {0x90, 60, 100});
      Drain(rig.intake);

      rig.system.Disconnect(name);
      rig.devices.HearPortChanges();
      if (!output) {
        EXPECT_EQ(Drain(rig.intake), (std::vector<std::vector<uint8_t>>{{0x80, 60, 64}})) << "released at once";
      }
      // The idle's looks, and its device check once a second.
      bool removed = false;
      for (auto since = 0ms; since <= 3000ms; since += kLook) {
        if (offset && !removed && since >= *offset) {
          rig.system.RemovePort(name);
          removed = true;
        }
        rig.devices.HearPortChanges();
        if (since.count() % 1000 == 0) rig.devices.Reconnect();
        rig.Later(kLook);
      }
      const std::string what = output ? "MIDI output '" + name + "' " : "MIDI input '" + name + "' ";
      EXPECT_EQ(CountStarting(log.Lines(), what + "was disconnected by another program"), offset ? 0 : 1);
      EXPECT_EQ(CountStarting(log.Lines(), what + (output ? "lost its port" : "went away")), offset ? 1 : 0);
      // What Preferences shows.
      EXPECT_EQ(output ? rig.devices.OutputDisconnected() : !rig.devices.DisconnectedInputNames().empty(), !offset);
    }
  }
}

// The program's own ports as a MIDI system lists them (its output, its
// link's, under a taken name's number, with an ALSA address) are never
// listed, opened or kept as inputs, nor its own inputs as the output: either
// would feed the instrument what it plays.
TEST(MidiDevices, TheProgramsOwnPortsAreNeverListedOrChosen) {
  const std::vector<std::string> own = {"Tarnwick MIDI out:out", "Tarnwick MIDI out-01:out",
                                        "Tarnwick link out:out", "Tarnwick MIDI out:out 130:0"};
  std::vector<std::string> inputs = {"Keys"};
  inputs.insert(inputs.end(), own.begin(), own.end());
  struct Case {
    const char* what;
    std::string choice;
    std::vector<std::string> open;
    std::string settingAfter;
    int saves;
    long leftOut;  // log lines that say so
    // Of the ports it tried: those left out, and the reserved name, are none.
    const char* count;
  };
  const Case cases[] = {
      {"all inputs", "all inputs (merged)", {"Keys"}, "all inputs (merged)", 0, 0, "1/1"},
      {"named beside a keyboard", "Keys\tTarnwick MIDI out:out", {"Keys"}, "Keys", 1, 1, "1/1"},
      {"named alone", "Tarnwick link out:out", {}, "off", 1, 1, "0/0"},
      {"all four named", "Tarnwick MIDI out:out\tTarnwick MIDI out-01:out\tTarnwick link out:out\tTarnwick MIDI out:out 130:0",
       {}, "off", 1, 4, "0/0"},
      {"beside the reserved name", "Keys\tvirtual input\tTarnwick MIDI out:out", {"Keys"}, "Keys\tvirtual input", 1, 1,
       "1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    Rig rig(inputs, {"Synth In", "Tarnwick MIDI in:in", "Tarnwick link in-02:in"});
    EXPECT_EQ(rig.devices.InputNames(), (std::vector<std::string>{"off", "all inputs (merged)", "Keys"}));
    EXPECT_EQ(rig.devices.OutputNames(), (std::vector<std::string>{"off", "Synth In"}));
    rig.settings.midiInDevices = c.choice;
    rig.devices.Select(Direction::kInput, c.choice);
    EXPECT_EQ(rig.devices.OpenInputNames(), c.open);
    std::vector<std::string> counts;
    for (const std::string& line : log.Lines("SelectMIDIInputs: ")) {
      if (line.find(" ports open") != std::string::npos) counts.push_back(line);
    }
    EXPECT_EQ(counts, std::vector<std::string>{std::string("SelectMIDIInputs: ") + c.count + " ports open"});
    // Nor when they come again.
    for (const std::string& name : own) {
      rig.system.RemovePort(name);
      rig.system.ReturnInput(name);
    }
    rig.devices.HearPortChanges();
    rig.devices.Reconnect();
    EXPECT_EQ(rig.devices.OpenInputNames(), c.open);
    EXPECT_EQ(rig.settings.midiInDevices, c.settingAfter);
    EXPECT_EQ(rig.saves, c.saves);
    EXPECT_EQ(CountStarting(log.Lines(), "MIDI input 'Tarnwick "), c.leftOut);
  }
  Rig rig(inputs, {"Synth In", "Tarnwick MIDI in:in"});
  rig.settings.midiOutDevice = "Tarnwick MIDI in:in";
  EXPECT_FALSE(rig.devices.Select(Direction::kOutput, "Tarnwick MIDI in:in"));
  EXPECT_EQ(rig.devices.OpenOutputName(), "");
  EXPECT_EQ(rig.devices.WaitingOutputName(), "");
  EXPECT_EQ(rig.settings.midiOutDevice, "off");
}

// An output chosen before its destination exists (a synthesizer started
// after this program) keeps its choice and is opened and joined when the
// port appears, at the look that hears of it or at the device check, said
// once in the log; meanwhile what is sent goes nowhere, said once.
TEST(MidiDevices, AnOutputWhosePortIsNotThereWaitsForIt) {
  struct Case {
    const char* what;
    bool systemTells;  // the MIDI system tells of the port's arrival
  };
  const Case cases[] = {{"the system tells of its arrival", true}, {"found at the device check", false}};
  const uint8_t early[] = {0x90, 60, 100};
  const uint8_t later[] = {0x90, 64, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    Rig rig({"Keys"}, {});
    rig.settings.midiOutDevice = "Synth In";
    EXPECT_TRUE(rig.devices.Select(Direction::kOutput, "Synth In"));
    EXPECT_EQ(rig.devices.OpenOutputName(), "");
    EXPECT_EQ(rig.devices.WaitingOutputName(), "Synth In");
    for (int look = 0; look < 3; ++look) {
      rig.devices.Send(early, 3);
      rig.devices.HearPortChanges();
      rig.devices.Reconnect();
    }
    EXPECT_TRUE(rig.system.sent.empty());
    if (c.systemTells) {
      rig.system.ReturnOutput("Synth In");
    } else {
      rig.system.outputs.push_back("Synth In");
    }
    rig.devices.Send(later, 3);
    if (!c.systemTells) {
      EXPECT_TRUE(rig.system.sent.empty()) << "between device checks only once the system tells";
      rig.devices.Reconnect();
      rig.devices.Send(later, 3);
    }
    ASSERT_EQ(rig.system.sent.size(), 1u);
    EXPECT_EQ(rig.system.sent[0].port, "Synth In");
    EXPECT_EQ(rig.system.sent[0].bytes, std::vector<uint8_t>(later, later + 3));
    EXPECT_EQ(rig.devices.OpenOutputName(), "Synth In");
    EXPECT_EQ(rig.devices.WaitingOutputName(), "");
    EXPECT_EQ(rig.settings.midiOutDevice, "Synth In");
    EXPECT_EQ(rig.saves, 0);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(CountStarting(lines, "MIDI output 'Synth In' is not there"), 1);
    EXPECT_EQ(CountStarting(lines, "MIDI output 'Synth In' is joined to no port"), 1);
    EXPECT_EQ(CountStarting(lines, "MIDI output 'Synth In' appeared and is open"), 1);
  }
  // Another choice ends the wait.
  for (const char* other : {"off", "Synth Out"}) {
    Rig rig({}, {"Synth Out"});
    ASSERT_TRUE(rig.devices.Select(Direction::kOutput, "Synth In"));
    ASSERT_TRUE(rig.devices.Select(Direction::kOutput, other));
    rig.system.ReturnOutput("Synth In");
    rig.devices.HearPortChanges();
    rig.devices.Reconnect();
    EXPECT_EQ(rig.devices.WaitingOutputName(), "") << other;
    EXPECT_EQ(rig.devices.OpenOutputName(), std::string(other) == "off" ? "" : other);
  }
}

// An output whose connection another program removed is joined again when
// it is chosen again; an input kept as it is (still chosen, another input
// ticked) stays disconnected until it is chosen again itself.
TEST(MidiDevices, ADisconnectedPortIsJoinedAgainOnlyWhenItIsChosenAgain) {
  const uint8_t note[] = {0x90, 60, 100};
  Rig rig;
  rig.settings.midiOutDevice = "Synth Out";
  ASSERT_TRUE(rig.devices.Select(Direction::kOutput, "Synth Out"));
  rig.devices.HearPortChanges();
  rig.system.Disconnect("Synth Out");
  rig.devices.HearPortChanges();
  rig.Later(PortLink::kRemovalSettles);
  rig.devices.Reconnect();
  EXPECT_TRUE(rig.devices.OutputDisconnected());
  rig.devices.Send(note, 3);
  EXPECT_TRUE(rig.system.sent.empty());
  EXPECT_TRUE(rig.devices.Select(Direction::kOutput, "Synth Out"));
  EXPECT_FALSE(rig.devices.OutputDisconnected());
  rig.devices.Send(note, 3);
  EXPECT_EQ(rig.system.sent.size(), 1u);

  Rig inputs;
  ASSERT_TRUE(inputs.devices.Select(Direction::kInput, "Keys"));
  inputs.devices.HearPortChanges();
  inputs.system.Disconnect("Keys");
  inputs.devices.HearPortChanges();
  inputs.Later(PortLink::kRemovalSettles);
  inputs.devices.Reconnect();
  ASSERT_EQ(inputs.devices.DisconnectedInputNames(), std::vector<std::string>{"Keys"});
  std::vector<std::string> opened;
  inputs.devices.SelectInputs({"Keys", "Pads"}, opened, {"Keys"});
  EXPECT_EQ(opened, (std::vector<std::string>{"Keys", "Pads"}));
  EXPECT_EQ(inputs.devices.ChosenInputNames(), (std::vector<std::string>{"Keys", "Pads"}));
  EXPECT_EQ(inputs.devices.DisconnectedInputNames(), std::vector<std::string>{"Keys"});
  inputs.devices.SelectInputs({"Keys", "Pads"}, opened);
  EXPECT_EQ(inputs.devices.DisconnectedInputNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarn::app
