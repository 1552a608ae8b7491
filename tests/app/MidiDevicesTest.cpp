// MIDI device selection over a fake MIDI system: the forms of the input
// choice, the output's fall-back to "off" (saved), merged inputs that stay
// open across selections, and messages from every open input in the intake.
#include "app/MidiDevices.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarn::app
