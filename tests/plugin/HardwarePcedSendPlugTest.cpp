// The active Performance's PCED sent to a simulated TX81Z's edit buffer
// through the plug-in object: after a load and after a switch back from the
// Single (the unit brought into performance mode first), once 400 ms after
// max-notes edits that the unit's eight notes share out anew, and not at
// all without an output port or with nothing to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "patch/PerformanceFile.h"
#include "tests/patch/BulkMessages.h"
#include "tests/plugin/LinkedUnitRig.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

using nlohmann::json;
using test::Bytes;
using Lines = std::vector<std::string>;

constexpr const char* kFile = "Tests/PCED Test.twp";
constexpr int kUnitChannel = 2;

// Part 1 plays the unit's voice 3 with its own LFO, part 2 the same voice on
// channel 2 from output I, part 3 voice 4 on a narrower range.
Performance TestPerformance() {
  Performance performance;
  performance.partVoices.fill(test::SimulatedTx81z::MemoryVoice(3));
  performance.partVoices[2] = test::SimulatedTx81z::MemoryVoice(4);
  PerformanceCommon& common = performance.common;
  common.parts[0].maxNotes = 4;
  performance.lfoOwn[0] = true;
  common.parts[1].maxNotes = 2;
  common.parts[1].receiveChannel = 1;
  common.parts[1].outputAssign = 1;
  performance.pan[1] = -80;
  common.parts[2].maxNotes = 2;
  common.parts[2].lowNote = 36;
  common.parts[2].highNote = 96;
  common.parts[2].detune = 9;
  common.parts[2].noteShift = 36;
  common.parts[2].volume = 80;
  const std::string name = "PCED TEST ";
  std::copy(name.begin(), name.end(), common.name.begin());
  return performance;
}

// The 110 PCED bytes the unit must hold for TestPerformance with the first
// three parts' max notes as given: part voices in slots from I01 (part 2
// shares part 1's), part 1's own LFO sent as LFO 1.
Bytes ExpectedPced(int notes1, int notes2, int notes3) {
  const uint8_t n1 = static_cast<uint8_t>(notes1);
  const uint8_t n2 = static_cast<uint8_t>(notes2);
  const uint8_t n3 = static_cast<uint8_t>(notes3);
  Bytes pced = test::Concat({{n1, 0, 0, 0, 0, 127, 7, 24, 99, 3, 1, 0},
                             {n2, 0, 0, 1, 0, 127, 7, 24, 99, 1, 3, 0},
                             {n3, 0, 1, 0, 36, 96, 9, 36, 80, 3, 3, 0}});
  for (int part = 3; part < 8; ++part) pced = test::Concat({pced, {0, 0, 0, 0, 0, 127, 7, 24, 99, 3, 3, 0}});
  return test::Concat({pced, {0, 0, 0, 0}, {'P', 'C', 'E', 'D', ' ', 'T', 'E', 'S', 'T', ' '}});
}

Bytes PcedBulkOnUnitChannel(const Bytes& pced) { return test::UniversalBulk(0x02, "LM  8976PE", 0x00, 0x78, pced); }

void WritePerformanceFile(test::LinkedUnitRig& rig, const Performance& performance) {
  json document;
  ASSERT_TRUE(WritePerformanceJson(performance, document));
  const std::filesystem::path file = rig.PerformanceFolder("Tests") / "PCED Test.twp";
  std::filesystem::create_directories(file.parent_path());
  std::string error;
  ASSERT_TRUE(WriteJsonFile(file, document, error)) << error;
}

std::vector<Bytes> HeardSince(const test::SimulatedTx81z& unit, std::size_t from) {
  return {unit.heard.begin() + static_cast<std::ptrdiff_t>(from), unit.heard.end()};
}

Bytes UnitPced(const test::SimulatedTx81z& unit) { return {unit.Pced().begin(), unit.Pced().end()}; }

std::string Generation(test::LinkedUnitRig& rig) {
  std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
  return std::to_string(rig.Plug().PerformanceUi().mPendingGeneration);
}

TEST(HardwarePcedSendPlug, ALoadedOrReselectedPerformanceReachesTheEditBufferInPerformanceMode) {
  test::LinkedUnitRig rig;
  rig.unit.basicChannel = kUnitChannel;
  WritePerformanceFile(rig, TestPerformance());
  rig.Connect();
  ASSERT_EQ(rig.unit.mode, test::SimulatedTx81z::Mode::kSingle);

  struct Step {
    const char* name;
    json request;
    Lines log;
  };
  const Step steps[] = {
      {"loaded",
       {{"operation", "loadPerformance"}, {"path", kFile}},
       {"HardwareLink: Performance loaded -> the PCED goes to the TX81Z edit buffer",
        "HardwareLink: Performance loaded -> the TX81Z is in single mode, pressing PLAY until it is in performance "
        "mode",
        "HardwareLink: the TX81Z announced performance mode (press 1)",
        "HardwareLink: Performance loaded -> the TX81Z announced performance mode; sending the edit buffer"}},
      {"selected again after the Single",
       {{"operation", "selectPerformance"}},
       {"HardwareLink: Performance selected -> the PCED goes to the TX81Z edit buffer",
        "HardwareLink: Performance selected -> the TX81Z is in single mode, pressing PLAY until it is in "
        "performance mode",
        "HardwareLink: the TX81Z announced performance mode (press 1)",
        "HardwareLink: Performance selected -> the TX81Z announced performance mode; sending the edit buffer"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (rig.unit.mode == test::SimulatedTx81z::Mode::kPerformance) {
      ASSERT_EQ(rig.Ask({{"operation", "selectSingle"}}).at(0)["status"], "ok");
      rig.Idle(3000);
      ASSERT_EQ(rig.unit.mode, test::SimulatedTx81z::Mode::kSingle);
      rig.unit.SetPced(PerformanceCommon{});
    }
    const test::LogCapture log;
    const std::size_t heard = rig.unit.heard.size();
    ASSERT_EQ(rig.Ask(step.request).at(0)["status"], "ok");
    rig.Idle(3000);
    EXPECT_EQ(log.Lines("HardwareLink:"), step.log);
    EXPECT_EQ(rig.unit.mode, test::SimulatedTx81z::Mode::kPerformance);
    EXPECT_EQ(UnitPced(rig.unit), ExpectedPced(4, 2, 2));
    // The PLAY press (announced before its release was due, which then
    // follows at once: the key is not left held), then the PCED alone.
    EXPECT_EQ(HeardSince(rig.unit, heard), (std::vector<Bytes>{{0xF0, 0x43, 0x12, 0x13, 0x44, 0x7F, 0xF7},
                                                               {0xF0, 0x43, 0x12, 0x13, 0x44, 0x00, 0xF7},
                                                               PcedBulkOnUnitChannel(ExpectedPced(4, 2, 2))}));
    EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kPerformance);
  }
}

TEST(HardwarePcedSendPlug, MaxNotesTheUnitSharesOutAnewGoOutAsOnePced400MsAfterTheLastEdit) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> edits;  // part, max notes, 100 ms apart
    Bytes pced;
  };
  // 4 + 4 + 2 notes share the unit's eight as 3, 3, 2; 9 + 2 + 2 as 6, 1, 1.
  const Case cases[] = {
      {"part 2 raised twice", {{1, 3}, {1, 4}}, ExpectedPced(3, 3, 2)},
      {"part 1 raised past eight", {{0, 9}}, ExpectedPced(6, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.basicChannel = kUnitChannel;
    WritePerformanceFile(rig, TestPerformance());
    rig.Connect();
    ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", kFile}}).at(0)["status"], "ok");
    rig.Idle(3000);
    ASSERT_EQ(UnitPced(rig.unit), ExpectedPced(4, 2, 2));

    const test::LogCapture log;
    const std::size_t heard = rig.unit.heard.size();
    for (std::size_t i = 0; i < c.edits.size(); ++i) {
      if (i > 0) rig.Idle(100);
      const json request = {{"operation", "editPerformancePart"}, {"part", c.edits[i].first},  {"field", "maxNotes"},
                            {"value", c.edits[i].second},         {"generation", Generation(rig)}};
      ASSERT_EQ(rig.Ask(request).at(0)["status"], "ok");
    }
    rig.Idle(380);
    EXPECT_TRUE(HeardSince(rig.unit, heard).empty());
    rig.Idle(100);
    EXPECT_EQ(HeardSince(rig.unit, heard), std::vector<Bytes>{PcedBulkOnUnitChannel(c.pced)});
    EXPECT_EQ(UnitPced(rig.unit), c.pced);
    EXPECT_EQ(log.Lines("HardwareLink:"),
              Lines{"HardwareLink: max notes edited (hardware projection) -> the PCED goes to the TX81Z edit buffer"});
  }
}

TEST(HardwarePcedSendPlug, NoOutputPortNothingToPlayOrASilentUnit) {
  Performance silent = TestPerformance();
  for (PerformancePart& part : silent.common.parts) part.maxNotes = 0;
  struct Case {
    const char* name;
    Performance performance;
    bool connected;
    bool unitSilent;
    Lines log;
    std::vector<Bytes> heardLast;  // the end of what the unit heard
  };
  const Case cases[] = {
      {"no output port", TestPerformance(), false, false, {}, {}},
      {"no part plays",
       silent,
       true,
       false,
       {"HardwareLink: Performance loaded -> PCED not sent (No part has voices assigned (Max Notes are all 0))"},
       {}},
      // The press goes unanswered and so does the SYS setup request asked
      // after it; a second press takes a unit that still hears back, and
      // the Program Change sequence then puts the unit into performance
      // mode and the PCED follows.
      {"a unit that does not announce its mode",
       TestPerformance(),
       true,
       true,
       {"HardwareLink: Performance loaded -> the PCED goes to the TX81Z edit buffer",
        "HardwareLink: Performance loaded -> the TX81Z is in single mode, pressing PLAY until it is in performance "
        "mode",
        "HardwareLink: Performance loaded -> no mode announcement after 2 PLAY presses; falling back to Program "
        "Change",
        "HardwareLink: Performance loaded -> Program Change 128 puts the TX81Z into performance mode"},
       {{0xF0, 0x43, 0x12, 0x10, 0x7B, 0x03, 0x01, 0xF7},
        {0xF0, 0x43, 0x12, 0x10, 0x7F, 0x7F, 0x01, 0x20, 0xF7},
        {0xF0, 0x43, 0x12, 0x13, 0x43, 0x7F, 0xF7},
        {0xF0, 0x43, 0x12, 0x13, 0x43, 0x00, 0xF7},
        {0xF0, 0x43, 0x12, 0x13, 0x44, 0x7F, 0xF7},
        {0xF0, 0x43, 0x12, 0x13, 0x44, 0x00, 0xF7},
        {0xC2, 0x7F},
        PcedBulkOnUnitChannel(ExpectedPced(4, 2, 2))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.basicChannel = kUnitChannel;
    WritePerformanceFile(rig, c.performance);
    if (c.connected) rig.Connect();
    rig.unit.answersNothing = c.unitSilent;
    const std::size_t heard = rig.unit.heard.size();
    const std::size_t sent = rig.system.sent.size();
    const test::LogCapture log;
    ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", kFile}}).at(0)["status"], "ok");
    rig.Idle(10000);
    EXPECT_EQ(log.Lines("HardwareLink:"), c.log);
    const std::vector<Bytes> since = HeardSince(rig.unit, heard);
    if (c.heardLast.empty()) {
      EXPECT_TRUE(since.empty());
      EXPECT_EQ(rig.system.sent.size(), sent);
    } else {
      ASSERT_GE(since.size(), c.heardLast.size());
      EXPECT_EQ(std::vector<Bytes>(since.end() - static_cast<std::ptrdiff_t>(c.heardLast.size()), since.end()),
                c.heardLast);
      EXPECT_EQ(UnitPced(rig.unit), ExpectedPced(4, 2, 2));
    }
  }
}

// The unit sends a PCED bulk it receives straight back. Taken as news, the
// echo would replace the Performance with the unit's copy (max notes shared
// out, voices named by bank slot and fetched from the internal bank).
TEST(HardwarePcedSendPlug, TheUnitsEchoOfThePcedLeavesThePerformanceAsItIs) {
  test::LinkedUnitRig rig;
  rig.unit.basicChannel = kUnitChannel;
  WritePerformanceFile(rig, TestPerformance());
  rig.Connect();
  ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "vmem"}}).at(0)["status"], "ok");
  rig.Idle(3000);
  ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", kFile}}).at(0)["status"], "ok");
  rig.Idle(3000);
  rig.unit.echoes = true;
  const test::LogCapture log;
  const json request = {{"operation", "editPerformancePart"}, {"part", 0},          {"field", "maxNotes"},
                        {"value", 9},                         {"generation", Generation(rig)}};
  ASSERT_EQ(rig.Ask(request).at(0)["status"], "ok");
  rig.Idle(3000);
  EXPECT_EQ(UnitPced(rig.unit), ExpectedPced(6, 1, 1));
  EXPECT_EQ(log.Lines("SysExIn:"), Lines{"SysExIn: Performance transfer PCED echo ignored (plugin state preserved)"});
  EXPECT_TRUE(rig.Results().empty());
  std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
  const PendingPerformance& pending = rig.Plug().PerformanceUi().mPendingPerformance;
  ASSERT_TRUE(pending.active);
  Performance expected = TestPerformance();
  expected.common.parts[0].maxNotes = 9;
  EXPECT_EQ(pending.performance.common, expected.common);
  EXPECT_EQ(pending.performance.partVoices, expected.partVoices);
}

}  // namespace
}  // namespace tarn
