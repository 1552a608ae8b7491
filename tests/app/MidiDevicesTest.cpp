// MIDI device selection over a fake MIDI system: the forms of the input
// choice, the output's fall-back to "off" (saved), merged inputs that stay
// open across selections, and messages from every open input in the intake.
#include "app/MidiDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/fakes/FakeMidiPorts.h"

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
  platform::FakeMidiSystem system;
  MidiIntake intake;
  HostSettings settings;
  int saves = 0;
  MidiDevices devices{system, intake, settings, [this] { ++saves; }};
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
      {"an absent port: off, saved", "no output", false, true, "", "off", 1},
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

TEST(MidiDevices, WithoutObjectsNothingOpensAndAnOutputChoiceTurnsOff) {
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
  EXPECT_EQ(settings.midiOutDevice, "off");
  EXPECT_EQ(saves, 1);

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

}  // namespace
}  // namespace tarn::app
