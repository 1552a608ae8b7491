// What the host sees of the instrument before it plays: buses, units,
// parameters and the MIDI controller mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/vst3/Vst3TestSupport.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

// Shares one plugin instance across every test in the suite: it is created once before the first
// test and deleted after the last, so a parameter value a test changes stays changed for the tests
// that run after it.
class Vst3Controller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sFixture = new Vst3Fixture(); }
  static void TearDownTestSuite() {
    delete sFixture;
    sFixture = nullptr;
  }
  // Dereferences the fixture pointer and then the fixture itself to reach its instance; this works
  // only between SetUpTestSuite and TearDownTestSuite, since sFixture is null outside them.
  static vst3host::Vst3Instance& Instance() { return **sFixture; }
  static Vst::IEditController& Controller() { return *Instance().Controller(); }

  static Vst3Fixture* sFixture;
};

Vst3Fixture* Vst3Controller::sFixture = nullptr;

// The instrument has no audio input, one stereo main output and one MIDI bus in each direction,
// all active by default.
TEST_F(Vst3Controller, Buses) {
  Vst::IComponent& component = *Instance().Component();
  EXPECT_EQ(component.getBusCount(Vst::kAudio, Vst::kInput), 0);
  EXPECT_EQ(component.getBusCount(Vst::kAudio, Vst::kOutput), 1);
  EXPECT_EQ(component.getBusCount(Vst::kEvent, Vst::kInput), 1);
  EXPECT_EQ(component.getBusCount(Vst::kEvent, Vst::kOutput), 1);

  struct Row {
    Vst::MediaType type;
    Vst::BusDirection direction;
    const char* name;
    int channels;
  };
  for (const Row& row : {Row{Vst::kAudio, Vst::kOutput, "Output", 2}, Row{Vst::kEvent, Vst::kInput, "MIDI Input", 1},
                         Row{Vst::kEvent, Vst::kOutput, "MIDI Output", 1}}) {
    SCOPED_TRACE(row.name);
    Vst::BusInfo bus{};
    ASSERT_EQ(component.getBusInfo(row.type, row.direction, 0, bus), kResultOk);
    EXPECT_EQ(Ascii(bus.name), row.name);
    EXPECT_EQ(bus.channelCount, row.channels);
    EXPECT_EQ(bus.busType, Vst::kMain);
    EXPECT_EQ(bus.flags, static_cast<uint32>(Vst::BusInfo::kDefaultActive));
    // Each kind and direction has exactly one bus, so index 1 must be refused.
    EXPECT_NE(component.getBusInfo(row.type, row.direction, 1, bus), kResultOk);
  }
  Vst::BusInfo none{};
  // With no audio input bus, even index 0 is out of range.
  EXPECT_NE(component.getBusInfo(Vst::kAudio, Vst::kInput, 0, none), kResultOk);

  Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
  Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
  // Only zero inputs with one stereo output is accepted; a mono output or any input arrangement is
  // turned down.
  EXPECT_EQ(Instance().Processor()->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_NE(Instance().Processor()->setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
  EXPECT_NE(Instance().Processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
}

TEST_F(Vst3Controller, Units) {
  struct Row {
    int id;
    int parent;
    const char* name;
  };
  // Units come back in this order by index, and -1 marks the root's missing parent. Every unit but
  // the last hangs off the root. CH1 sits under MIDI CCs, and the controller parameters below live
  // in it.
  const std::vector<Row> expected = {
      {0, -1, "Root"},          {1, 0, "OP1"},           {2, 0, "OP2"},        {3, 0, "OP3"},
      {4, 0, "OP4"},            {5, 0, "Algorithm"},     {6, 0, "LFO"},        {7, 0, "Mod Wheel"},
      {8, 0, "Foot Control"},   {9, 0, "Breath Control"}, {10, 0, "Portamento"}, {11, 0, "Misc"},
      {12, 0, "Master"},        {13, 0, "Effects"},      {14, 0, "Settings"},  {15, 0, "MIDI Learn"},
      {16, 0, "MIDI CCs"},      {17, 16, "CH1"},
  };
  auto* units = Instance().Query<Vst::IUnitInfo>();
  ASSERT_NE(units, nullptr);
  ASSERT_EQ(units->getUnitCount(), static_cast<int32>(expected.size()));
  for (int32 i = 0; i < units->getUnitCount(); ++i) {
    Vst::UnitInfo info{};
    ASSERT_EQ(units->getUnitInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, expected[static_cast<std::size_t>(i)].id) << i;
    EXPECT_EQ(info.parentUnitId, expected[static_cast<std::size_t>(i)].parent) << i;
    EXPECT_EQ(Ascii(info.name), expected[static_cast<std::size_t>(i)].name) << i;
    // No unit has a program list, which matches the zero list count checked after the loop.
    EXPECT_EQ(info.programListId, Vst::kNoProgramListId) << i;
  }
  EXPECT_EQ(units->getProgramListCount(), 0);
}

TEST_F(Vst3Controller, ParameterTable) {
  // 320 instrument parameters come first, then 130 controller parameters at indices 320 to 449:
  // 128 controllers plus aftertouch and pitch bend.
  ASSERT_EQ(Controller().getParameterCount(), 320 + 130);
  struct Row {
    int index;
    uint32 id;
    const char* title;
    const char* units;
    int stepCount;
    double defaultNormalized;
    int unit;
    int32 flags;
  };
  const int32 automate = Vst::ParameterInfo::kCanAutomate;
  const int32 list = Vst::ParameterInfo::kIsList;
  // Below index 320 the id equals the index. Indices 160 to 319 are the CC Map entries in the MIDI
  // Learn unit, which cannot be automated; index 160 mirrors parameter 0 and 319 mirrors 159. From
  // 320 up, the id is 0x10002 plus the controller number, so index 384 is controller 64, id
  // 0x10042. Master Volume spans -30 to 12 dB in 84 steps of 0.5 dB, so its default 30/42 is 0 dB.
  const std::vector<Row> rows = {
      {0, 0, "OP1 On/Off", "", 1, 1.0, 1, automate},
      {19, 19, "OP2 On/Off", "", 1, 1.0, 2, automate},
      {76, 76, "Algorithm", "", 7, 0.0, 5, automate},
      {104, 104, "Master Volume", "dB", 84, 30.0 / 42.0, 0, automate},
      {105, 105, "Master Tune", "", 127, 64.0 / 127.0, 12, automate},
      {107, 107, "FX 1 Type", "", 15, 0.0, 13, automate | list},
      {108, 108, "FX 1 P0", "", 1000, 0.0, 13, automate},
      {159, 159, "Polyphony", "", 3, 1.0 / 3.0, 14, automate | list},
      {160, 160, "CC Map: OP1 On/Off", "", 128, 0.0, 15, 0},
      {319, 319, "CC Map: Polyphony", "", 128, 0.0, 15, 0},
      {320, 0x10002, "Bank Select MSB", "", 127, 0.0, 17, 0},
      {321, 0x10003, "Modulation Wheel", "", 127, 0.0, 17, 0},
      {384, 0x10042, "Sustain Pedal", "", 127, 0.0, 17, 0},
      {323, 0x10005, "Controller 3", "", 127, 0.0, 17, 0},
      {448, 0x10082, "Channel Aftertouch", "", 127, 0.0, 17, 0},
      {449, 0x10083, "Pitch Bend", "", 16383, 0.5, 17, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    Vst::ParameterInfo info{};
    ASSERT_EQ(Controller().getParameterInfo(row.index, info), kResultOk);
    EXPECT_EQ(info.id, row.id);
    EXPECT_EQ(Ascii(info.title), row.title);
    EXPECT_EQ(Ascii(info.units), row.units);
    EXPECT_EQ(info.stepCount, row.stepCount);
    EXPECT_NEAR(info.defaultNormalizedValue, row.defaultNormalized, 1e-12);
    EXPECT_EQ(info.unitId, row.unit);
    EXPECT_EQ(info.flags, row.flags);
  }
  Vst::ParameterInfo info{};
  // 450 is one past the last index, so both ends of the index range are checked.
  EXPECT_NE(Controller().getParameterInfo(450, info), kResultOk);
  EXPECT_NE(Controller().getParameterInfo(-1, info), kResultOk);
  // No bypass parameter: instruments get none.
  for (int32 i = 0; i < Controller().getParameterCount(); ++i) {
    ASSERT_EQ(Controller().getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.flags & Vst::ParameterInfo::kIsBypass, 0) << i;
  }
}

// Only event bus 0, channel 0 is mapped. There, controller n goes to parameter 0x10002 + n, so 64
// gives 0x10042 and 127 gives 0x10081. Aftertouch goes to 0x10082 and pitch bend to 0x10083.
// Program change has no parameter, and any other channel or bus gets kResultFalse.
TEST_F(Vst3Controller, MidiControllersMapToTheControllerParametersOfChannelOne) {
  auto* mapping = Instance().Query<Vst::IMidiMapping>();
  ASSERT_NE(mapping, nullptr);
  struct Row {
    int16 channel;
    Vst::CtrlNumber controller;
    tresult result;
    uint32 id;
  };
  for (const Row& row : {Row{0, 0, kResultOk, 0x10002}, Row{0, 64, kResultOk, 0x10042},
                         Row{0, 127, kResultOk, 0x10081}, Row{0, Vst::kAfterTouch, kResultOk, 0x10082},
                         Row{0, Vst::kPitchBend, kResultOk, 0x10083}, Row{0, Vst::kCtrlProgramChange, kResultFalse, 0},
                         Row{1, 1, kResultFalse, 0}}) {
    SCOPED_TRACE(row.controller);
    Vst::ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, row.channel, row.controller, id), row.result);
    if (row.result == kResultOk) {
      EXPECT_EQ(id, row.id);
    }
  }
  Vst::ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 1, id), kResultFalse);
}

TEST_F(Vst3Controller, ValuesAsTextAndBack) {
  struct Row {
    uint32 id;
    double normalized;
    const char* text;
  };
  // Each value is turned into text and the text back into a value, which must land within 1e-4 of
  // where it started. Pitch bend at 0.5 is 0.5 x 16383 = 8191.5, shown as 8192; 8192 / 16383 reads
  // back as about 0.50003. A null text means only the round trip is checked.
  for (const Row& row : {Row{107, 1.0 / 15.0, nullptr}, Row{159, 1.0, "32"}, Row{104, 30.0 / 42.0, "0.0 dB"},
                         Row{4, 10.0 / 63.0, "10"}, Row{0x10083, 0.5, "8192"}, Row{0x10003, 1.0, "127"}}) {
    SCOPED_TRACE(row.id);
    Vst::String128 text{};
    ASSERT_EQ(Controller().getParamStringByValue(row.id, row.normalized, text), kResultOk);
    if (row.text != nullptr) {
      EXPECT_EQ(Ascii(text), row.text);
    }
    Vst::ParamValue back = -1.0;
    ASSERT_EQ(Controller().getParamValueByString(row.id, text, back), kResultOk);
    EXPECT_NEAR(back, row.normalized, 1e-4);
  }
  // Master Tune at the default the host reads from the parameter's info.
  Vst::ParameterInfo tune{};
  for (int32 i = 0; i < Controller().getParameterCount(); ++i) {
    // Scans by index for id 105 because getParameterInfo takes an index. If no parameter matches,
    // tune keeps the last parameter's info and the assertion below fails.
    if (Controller().getParameterInfo(i, tune) == kResultOk && tune.id == 105) break;
  }
  ASSERT_EQ(tune.id, 105u);
  Vst::String128 tuneText{};
  ASSERT_EQ(Controller().getParamStringByValue(105, tune.defaultNormalizedValue, tuneText), kResultOk);
  // The default of 64/127 must read as a tuning of 0.
  EXPECT_EQ(Ascii(tuneText), "0");

  // A single non-numeric character followed by the terminator; parsing it as a volume must fail.
  Vst::String128 junk{'x', 0};
  Vst::ParamValue value = 0.0;
  EXPECT_NE(Controller().getParamValueByString(104, junk, value), kResultOk);
  // These pin the volume range: normalized 0 is -30 dB and 12 dB is normalized 1, so one
  // normalized unit spans 42 dB.
  EXPECT_DOUBLE_EQ(Controller().normalizedParamToPlain(104, 0.0), -30.0);
  EXPECT_DOUBLE_EQ(Controller().plainParamToNormalized(104, 12.0), 1.0);
  EXPECT_DOUBLE_EQ(Controller().normalizedParamToPlain(0x10083, 1.0), 16383.0);
}

TEST_F(Vst3Controller, HostSetsAndReadsParameters) {
  // Master Tune is set to the top and then back to its default 64/127, so later tests on the
  // shared instance see it unchanged.
  EXPECT_EQ(Controller().setParamNormalized(105, 1.0), kResultOk);
  EXPECT_DOUBLE_EQ(Controller().getParamNormalized(105), 1.0);
  EXPECT_EQ(Controller().setParamNormalized(105, 64.0 / 127.0), kResultOk);
  // Pitch bend starts at its centre 0.5. The 0.25 set next persists on the shared instance.
  EXPECT_DOUBLE_EQ(Controller().getParamNormalized(0x10083), 0.5);
  EXPECT_EQ(Controller().setParamNormalized(0x10083, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(Controller().getParamNormalized(0x10083), 0.25);
  // 5000 is not a parameter id, so the set is refused.
  EXPECT_NE(Controller().setParamNormalized(5000, 0.25), kResultOk);
}

}  // namespace
}  // namespace tarn::test
