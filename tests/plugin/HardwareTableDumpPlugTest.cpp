// One table of the active Performance dumped into a simulated TX81Z's
// memory through the plug-in object: the bulk of each table kind, the
// unit's copy asked for and compared, Memory Protect switched off before it
// unless the unit reported it off and on again as the batch's last message
// when the unit reported it on, the result once the transfer completes,
// the plug-in's own output when no port is open, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

constexpr const char* kFile = "Tests/Tables.twp";
constexpr int kUnitChannel = 1;
const Bytes kProtectOff{0xF0, 0x43, 0x11, 0x10, 0x7B, 0x08, 0x00, 0xF7};
const Bytes kProtectOn{0xF0, 0x43, 0x11, 0x10, 0x7B, 0x08, 0x01, 0xF7};

// A note of the full table for key k: within the unit's 13..108.
int FullNote(int key) { return std::clamp(key, 13, 108); }

// Every table off its default: an octave of C#4.. with fine steps, a full
// keyboard with fine = key mod 64, a delay with pan and a three-note chord
// on every key, and three program entries moved.
Performance TablesPerformance() {
  Performance performance;
  performance.common.parts[0].maxNotes = 4;
  for (int key = 0; key < kMicroTuneOctaveSize; ++key) {
    performance.tuning.microTuneOctave[static_cast<std::size_t>(key)] =
        static_cast<int16_t>((61 + key) * 64 + 2 * key);
  }
  performance.tuning.octaveValid = true;
  for (int key = 0; key < kMicroTuneFullSize; ++key) {
    performance.tuning.microTuneFull[static_cast<std::size_t>(key)] =
        static_cast<int16_t>(FullNote(key) * 64 + key % 64);
  }
  performance.tuning.fullValid = true;
  EffectData& effect = performance.effectData;
  effect.delayTime = 12;
  effect.delayPitchShift = 31;
  effect.delayFeedback = 6;
  effect.delayLevel = 80;
  effect.panDirection = 1;
  effect.panSelect = 2;
  effect.panRange = 50;
  for (auto& key : effect.chordNotes) key = {24, 28, 31, 49};
  performance.programTable[0] = 183;
  performance.programTable[5] = 160;
  performance.programTable[127] = 42;
  return performance;
}

// The data bytes the unit must hold, written from the table layouts: note
// and fine pairs; the effect block with pan select before pan direction; the
// program table as {value >> 7, value & 7F} pairs.
Bytes OctaveData() {
  Bytes data;
  for (int key = 0; key < 12; ++key) {
    data = test::Concat({data, {static_cast<uint8_t>(61 + key), static_cast<uint8_t>(2 * key)}});
  }
  return data;
}
Bytes FullData() {
  Bytes data;
  for (int key = 0; key < 128; ++key) {
    data = test::Concat({data, {static_cast<uint8_t>(FullNote(key)), static_cast<uint8_t>(key % 64)}});
  }
  return data;
}
Bytes EffectBytes() {
  Bytes data{12, 31, 6, 80, 2, 1, 50};
  for (int key = 0; key < 12; ++key) data = test::Concat({data, {24, 28, 31, 49}});
  return data;
}
Bytes ProgramData() {
  Bytes data;
  for (int entry = 0; entry < 128; ++entry) data = test::Concat({data, {0, static_cast<uint8_t>(entry)}});
  data[0] = 0x01;  // 183
  data[1] = 0x37;
  data[10] = 0x01;  // 160
  data[11] = 0x20;
  data[255] = 42;
  return data;
}

// The request for the unit's copy of a table, on the unit's channel.
Bytes Request(const std::string& header) {
  return test::Concat({{0xF0, 0x43, 0x21, 0x7E}, Bytes(header.begin(), header.end()), {0xF7}});
}

struct TableCase {
  const char* table;
  Bytes bulk;  // on the unit's channel
  Bytes data;
  Bytes request;  // for the unit's copy
};
std::vector<TableCase> TableCases() {
  return {{"octave", test::UniversalBulk(0x01, "LM  MCRTE0", 0x00, 0x22, OctaveData()), OctaveData(),
           Request("LM  MCRTE0")},
          {"full", test::UniversalBulk(0x01, "LM  MCRTE1", 0x02, 0x0A, FullData()), FullData(), Request("LM  MCRTE1")},
          {"chord", test::UniversalBulk(0x01, "LM  8976S2", 0x00, 0x41, EffectBytes()), EffectBytes(),
           Request("LM  8976S2")},
          {"program", test::UniversalBulk(0x01, "LM  8976S1", 0x02, 0x0A, ProgramData()), ProgramData(),
           Request("LM  8976S1")}};
}

Bytes UnitTable(const test::SimulatedTx81z& unit, const std::string& table) {
  if (table == "octave") return {unit.octaveTune.begin(), unit.octaveTune.end()};
  if (table == "full") return {unit.fullTune.begin(), unit.fullTune.end()};
  if (table == "chord") return {unit.effect.begin(), unit.effect.end()};
  Bytes pairs;
  for (int entry = 0; entry < 128; ++entry) {
    const int value = entry == 127 ? unit.programTable128 : unit.programTable[static_cast<std::size_t>(entry)];
    pairs = test::Concat({pairs, {static_cast<uint8_t>(value >> 7), static_cast<uint8_t>(value & 0x7F)}});
  }
  return pairs;
}

void LoadPerformance(test::LinkedUnitRig& rig, const Performance& performance) {
  json document;
  ASSERT_TRUE(WritePerformanceJson(performance, document));
  const std::filesystem::path file = rig.PerformanceFolder("Tests") / "Tables.twp";
  std::filesystem::create_directories(file.parent_path());
  std::string error;
  ASSERT_TRUE(WriteJsonFile(file, document, error)) << error;
  ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", kFile}}).at(0)["status"], "ok");
  rig.Idle(4000);  // the PCED and the unit's mode settle
}

std::vector<Bytes> HeardSince(const test::SimulatedTx81z& unit, std::size_t from) {
  return {unit.heard.begin() + static_cast<std::ptrdiff_t>(from), unit.heard.end()};
}

json DumpResult(const std::string& table, const std::string& transport, const std::string& port, bool lifted,
                bool restored, int messages) {
  json result = {{"operation", "dumpTableToHardware"}, {"status", "ok"},         {"table", table},
                 {"transport", transport},             {"portName", port},        {"memoryProtectOff", lifted},
                 {"memoryProtectRestored", restored},  {"sysexMessages", messages}};
  if (lifted && !restored) result["memoryProtectUnknown"] = true;
  // The unit's copy is asked for through the link's ports; what leaves
  // through the host cannot be.
  result["checked"] = transport == "port";
  return result;
}

TEST(HardwareTableDumpPlug, EachTableReachesTheUnitsMemoryWithMemoryProtectOnAgainAfterIt) {
  for (const bool protectOn : {true, false}) {
    for (const TableCase& c : TableCases()) {
      SCOPED_TRACE(std::string(c.table) + (protectOn ? ", protected unit" : ", unprotected unit"));
      test::LinkedUnitRig rig;
      rig.unit.basicChannel = kUnitChannel;
      rig.unit.memoryProtect = protectOn;
      rig.Connect();
      LoadPerformance(rig, TablesPerformance());
      ASSERT_NE(UnitTable(rig.unit, c.table), c.data);
      const std::size_t heard = rig.unit.heard.size();
      const test::LogCapture log;

      // The result comes when the transfer has completed, not at once.
      EXPECT_TRUE(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", c.table}}).empty());
      EXPECT_EQ(rig.IdleUntilResult("dumpTableToHardware", 3000),
                DumpResult(c.table, "port", "TX81Z", protectOn, protectOn, protectOn ? 3 : 1));
      EXPECT_EQ(log.Lines("SysEx: dumping"),
                Lines{std::string("SysEx: dumping the ") + c.table + " table to the TX81Z" +
                      (protectOn ? " (memory protect off first, on again after)" : "")});
      // The unit's copy is asked for after the bulk.
      const std::vector<Bytes> expected = protectOn ? std::vector<Bytes>{kProtectOff, c.bulk, c.request, kProtectOn}
                                                    : std::vector<Bytes>{c.bulk, c.request};
      EXPECT_EQ(HeardSince(rig.unit, heard), expected);
      EXPECT_EQ(UnitTable(rig.unit, c.table), c.data);
      EXPECT_EQ(rig.unit.memoryProtect, protectOn);
      EXPECT_EQ(rig.unit.bulksRefused, 0);
      EXPECT_EQ(rig.Plug().Link().UnitMemoryProtect(), protectOn ? 1 : 0);
      // The protect switches drop the unit into single mode; PLAY takes it
      // back to the Performance that plays.
      rig.Idle(4000);
      EXPECT_EQ(rig.unit.mode, test::SimulatedTx81z::Mode::kPerformance);
      EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kPerformance);
    }
  }
}

TEST(HardwareTableDumpPlug, WithoutAPortTheTableLeavesThroughThePluginsOwnOutput) {
  test::LinkedUnitRig rig;
  LoadPerformance(rig, TablesPerformance());
  const int before = rig.host->SysExOutCount();
  EXPECT_TRUE(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", "chord"}}).empty());
  // Nothing is known of the unit's Memory Protect: it is switched off for
  // the bulk and not guessed back on; the unit cannot be asked for its copy.
  EXPECT_EQ(rig.IdleUntilResult("dumpTableToHardware", 3000), DumpResult("chord", "host", "", true, false, 2));
  rig.host->Render(256);
  ASSERT_EQ(rig.host->SysExOutCount(), before + 2);
  // Without a port the unit is addressed on the system setup's channel (omni: 1).
  EXPECT_EQ(rig.host->SysExOut(before), (Bytes{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x08, 0x00, 0xF7}));
  EXPECT_EQ(rig.host->SysExOut(before + 1), test::UniversalBulk(0x00, "LM  8976S2", 0x00, 0x41, EffectBytes()));
  EXPECT_TRUE(rig.unit.heard.empty());
}

TEST(HardwareTableDumpPlug, RefusalsAreAnsweredAtOnceAndSendNothing) {
  struct Case {
    const char* name;
    bool performance;  // the tables' Performance plays (else the Single)
    bool octaveValid;
    std::string table;
    std::string message;
  };
  const Case cases[] = {
      {"an unknown table", true, true, "diagonal", "This table has not been received or edited yet"},
      {"an octave table never received or edited", true, false, "octave",
       "This table has not been received or edited yet"},
      {"the program table while the Single plays", false, true, "program", "No Performance is active"},
      {"the chord table while the Single plays", false, true, "chord",
       "This table has not been received or edited yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.Connect();
    if (c.performance) {
      Performance performance = TablesPerformance();
      performance.tuning.octaveValid = c.octaveValid;
      LoadPerformance(rig, performance);
    }
    const std::size_t heard = rig.unit.heard.size();
    EXPECT_EQ(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", c.table}}),
              (std::vector<json>{{{"operation", "dumpTableToHardware"}, {"status", "error"}, {"message", c.message}}}));
    rig.Idle(1000);
    EXPECT_TRUE(HeardSince(rig.unit, heard).empty());
    EXPECT_FALSE(rig.Plug().Link().TransferActive());
  }
}

TEST(HardwareTableDumpPlug, ASecondDumpWhileTheFirstIsSentIsRefused) {
  test::LinkedUnitRig rig;
  rig.unit.basicChannel = kUnitChannel;
  rig.Connect();
  LoadPerformance(rig, TablesPerformance());
  EXPECT_TRUE(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", "full"}}).empty());
  EXPECT_EQ(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", "octave"}}),
            (std::vector<json>{{{"operation", "dumpTableToHardware"},
                                {"status", "error"},
                                {"message", "A transfer to the TX81Z is still in progress"}}}));
  EXPECT_EQ(rig.IdleUntilResult("dumpTableToHardware", 3000), DumpResult("full", "port", "TX81Z", true, true, 3));
  EXPECT_EQ(UnitTable(rig.unit, "full"), FullData());
  EXPECT_NE(UnitTable(rig.unit, "octave"), OctaveData());
}

TEST(HardwareTableDumpPlug, AnOutputPortThatFailsAfterTheFirstMessageEndsTheDumpWithTheCount) {
  test::LinkedUnitRig rig;
  rig.unit.basicChannel = kUnitChannel;
  rig.Connect();
  LoadPerformance(rig, TablesPerformance());
  const std::size_t heard = rig.unit.heard.size();
  const test::LogCapture log;
  // Memory protect off leaves at once; the port fails before the bulk.
  EXPECT_TRUE(rig.Ask({{"operation", "dumpTableToHardware"}, {"table", "octave"}}).empty());
  rig.system.failures.send = platform::FakeMidiSystem::Failure::kError;
  const std::string message =
      "Sending to the MIDI OUT port failed after 1 of 3 messages. Check the MIDI OUT selection.";
  EXPECT_EQ(rig.IdleUntilResult("dumpTableToHardware", 3000),
            (json{{"operation", "dumpTableToHardware"}, {"status", "error"}, {"message", message}}));
  EXPECT_EQ(log.Lines("Performance: TX81Z"), Lines{"Performance: TX81Z transfer aborted (" + message + ")"});
  rig.unit.Step(rig.now);
  EXPECT_EQ(HeardSince(rig.unit, heard), std::vector<Bytes>{kProtectOff});
  EXPECT_FALSE(rig.Plug().Link().TransferActive());
}

}  // namespace
}  // namespace tarn
