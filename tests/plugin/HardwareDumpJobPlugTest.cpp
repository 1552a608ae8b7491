// Reading the unit's current Performance and its performance memory with
// the part voices, through the plug-in object against a simulated TX81Z:
// the Performance read becomes the active one, the memories become files,
// the unit is left as it was, and a unit that falls silent half way or
// from the start, a cancel and the refusals end the job cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/base/JsonIo.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformancePublishing.h"
#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A unit that stays silent confirms nothing the restoration put back.
constexpr const char* kRestoreNotConfirmed =
    " The TX81Z did not confirm its program change table entry 128, its PGM CHANGE SW setting, its single mode, its "
    "voice edit buffer and its Performance edit buffer.";

using test::UnitPerformance;

// What the job must leave as it found it.
struct UnitSnapshot {
  test::SimulatedTx81z::Mode mode;
  bool programChangeSwitchCom;
  int programTable128;
  std::array<uint8_t, kVcedSize> vced;
  std::array<uint8_t, kAcedSize> aced;
  std::array<uint8_t, kPcedSize> pced;
  bool operator==(const UnitSnapshot&) const = default;
};
UnitSnapshot Snapshot(const test::SimulatedTx81z& unit) {
  return {unit.mode, unit.programChangeSwitchCom, unit.programTable128, unit.Vced(), unit.Aced(), unit.Pced()};
}

bool Heard(const test::SimulatedTx81z& unit, const Bytes& message, std::size_t from = 0) {
  return std::find(unit.heard.begin() + static_cast<std::ptrdiff_t>(from), unit.heard.end(), message) !=
         unit.heard.end();
}

const json kReadStarted = {{"operation", "requestHardwareDump"}, {"status", "ok"},    {"kind", "pced"},
                           {"reading", true},                    {"transport", "port"}, {"portName", "TX81Z"},
                           {"inPort", "TX81Z"}};

TEST(HardwareDumpJobPlug, TheUnitsPerformanceBecomesTheActiveOneAndTheUnitIsRestored) {
  struct Case {
    const char* name;
    bool performanceMode;
  };
  for (const Case c : {Case{"single mode", false}, Case{"performance mode", true}}) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.SetPced(UnitPerformance());
    rig.unit.programTable128 = 7;
    if (c.performanceMode) {
      // Playing a Performance, the link brings the unit into performance mode.
      const std::vector<json> loaded =
          rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}});
      ASSERT_EQ(loaded.at(0)["status"], "ok");
    }
    rig.Connect();
    ASSERT_EQ(rig.Plug().Link().Mode(), c.performanceMode ? UnitMode::kPerformance : UnitMode::kSingle);
    rig.unit.SetPced(UnitPerformance());
    const UnitSnapshot before = Snapshot(rig.unit);

    EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}), std::vector<json>{kReadStarted});
    // While it reads, every other preset action waits.
    EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "vmem"}}).at(0)["status"], "error");
    const json done = rig.IdleUntilResult("requestHardwareDump", 120000);
    EXPECT_EQ(done, (json{{"operation", "requestHardwareDump"}, {"status", "ok"}, {"reading", false}, {"kind", "pced"}}));

    {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      const PerformanceUiState& ui = rig.Plug().PerformanceUi();
      ASSERT_TRUE(ui.mPendingPerformance.active);
      EXPECT_FALSE(ui.mDormantPerformance.held);
      EXPECT_TRUE(ui.mPerformancePath.empty());
      const Performance& read = ui.mPendingPerformance.performance;
      EXPECT_EQ(read.common, UnitPerformance());
      EXPECT_EQ(read.partVoices[0].values, test::SimulatedTx81z::MemoryVoice(3).values);
      EXPECT_EQ(read.partVoices[1].values, test::SimulatedTx81z::MemoryVoice(40).values);
      EXPECT_EQ(read.partVoices[2].values, test::SimulatedTx81z::MemoryVoice(3).values);
      EXPECT_EQ(read.pan[2], 100);  // output II
      EXPECT_EQ(read.programTable[127], 7);
    }
    EXPECT_EQ(Snapshot(rig.unit), before);
    EXPECT_EQ(rig.Plug().Link().Mode(), c.performanceMode ? UnitMode::kPerformance : UnitMode::kSingle);
    EXPECT_FALSE(rig.Plug().Link().DumpJobActive());
  }
}

TEST(HardwareDumpJobPlug, AUnitSilentFromTheStartOrCancelledWhileReadingIsLeftUntouched) {
  struct Case {
    const char* name;
    bool silent;
    bool cancel;
    json result;
    int64_t afterMs;
    std::size_t requests;  // of the first read
  };
  // A silent unit is asked three times, each time for two seconds and the
  // answer's 15 ms on the wire.
  const Case cases[] = {
      {"silent", true, false,
       {{"operation", "requestHardwareDump"}, {"status", "error"}, {"message", "The TX81Z did not return the requested dump."},
        {"reading", false}, {"kind", "pced"}},
       6060, 3},
      {"cancelled", false, true,
       {{"operation", "requestHardwareDump"}, {"status", "cancelled"}, {"message", "Performance import cancelled."},
        {"reading", false}, {"kind", "pced"}},
       20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.SetPced(UnitPerformance());
    rig.Connect();
    const std::size_t heardBefore = rig.unit.heard.size();
    rig.unit.answersNothing = c.silent;
    ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    if (c.cancel) {
      EXPECT_TRUE(rig.Ask({{"operation", "cancelHardwarePerformanceRead"}}).empty());
    }
    rig.Idle(c.afterMs - 20);
    EXPECT_EQ(rig.IdleUntilResult("requestHardwareDump", 40), c.result);
    // Only the first read request went out: nothing of the unit was changed.
    const Bytes firstRead = {0xF0, 0x43, 0x20, 0x7E, 'L', 'M', ' ', ' ', '8', '9', '7', '6', 'S', '0', 0xF7};
    EXPECT_EQ(std::vector<Bytes>(rig.unit.heard.begin() + static_cast<std::ptrdiff_t>(heardBefore), rig.unit.heard.end()),
              std::vector<Bytes>(c.requests, firstRead));
    EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kSingle);
    // The link is free again.
    EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "vmem"}}).at(0)["status"], "ok");
  }
}

TEST(HardwareDumpJobPlug, AUnitThatFallsSilentWhileItsVoicesAreFetchedIsRestoredWhenItCan) {
  struct Case {
    const char* name;
    bool answersAgainForTheRestore;
    std::string message;
    UnitMode modeAfter;
  };
  const Case cases[] = {
      {"back for the restore", true, "The TX81Z did not return the requested dump.", UnitMode::kSingle},
      {"silent for good", false, std::string("The TX81Z did not return the requested dump.") + kRestoreNotConfirmed,
       UnitMode::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.SetPced(UnitPerformance());
    rig.unit.programTable128 = 7;
    rig.Connect();
    const UnitSnapshot before = Snapshot(rig.unit);
    ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    // The first part voice is recalled with Program Change 128; the unit
    // falls silent then.
    const Bytes programChange128 = {0xC0, 0x7F};
    while (!Heard(rig.unit, programChange128) && rig.now < 100000) rig.Tick();
    rig.unit.answersNothing = true;
    // The restoration begins with the unit's own PGM CHANGE SW setting.
    const Bytes restorePgmChangeSw = {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x03, 0x00, 0xF7};
    const std::size_t silentFrom = rig.unit.heard.size();
    while (!Heard(rig.unit, restorePgmChangeSw, silentFrom) && rig.now < 100000) rig.Tick();
    ASSERT_TRUE(Heard(rig.unit, restorePgmChangeSw, silentFrom));
    rig.unit.answersNothing = !c.answersAgainForTheRestore;
    const json done = rig.IdleUntilResult("requestHardwareDump", 60000);
    EXPECT_EQ(done, (json{{"operation", "requestHardwareDump"},
                          {"status", "error"},
                          {"message", c.message},
                          {"reading", false},
                          {"kind", "pced"}}));
    EXPECT_EQ(rig.Plug().Link().Mode(), c.modeAfter);
    EXPECT_EQ(rig.unit.programTable128, before.programTable128);
    EXPECT_EQ(rig.unit.programChangeSwitchCom, before.programChangeSwitchCom);
    if (c.answersAgainForTheRestore) {
      EXPECT_EQ(Snapshot(rig.unit), before);
    }
    // Nothing of the unit's Performance was taken.
    std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
    EXPECT_FALSE(rig.Plug().PerformanceUi().mPendingPerformance.active);
  }
}

TEST(HardwareDumpJobPlug, AJobIsRefusedWithoutBothPortsOrBeforeTheUnitIsKnown) {
  const std::string portsMissing = "Select the TX81Z's direct MIDI IN and OUT ports to read Performance voices.";
  const std::string busy = "Wait for the current TX81Z connection or transfer to finish, then try again.";
  struct Case {
    const char* name;
    bool input;
    bool output;
    int64_t settleMs;  // after choosing the ports
    json request;
    std::string operation;
    std::string message;
  };
  const json read = {{"operation", "requestHardwareDump"}, {"kind", "pced"}};
  const Case cases[] = {
      {"no ports", false, false, 0, read, "requestHardwareDump", portsMissing},
      {"output only", false, true, 6000, read, "requestHardwareDump", portsMissing},
      {"probe still waiting", true, true, 20, read, "requestHardwareDump", busy},
      {"import, input only", true, false, 6000, {}, "importFromHardware", portsMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    if (c.input) rig.SelectPort("in", test::LinkedUnitRig::kPort);
    if (c.output) rig.SelectPort("out", test::LinkedUnitRig::kPort);
    rig.Idle(c.settleMs);
    rig.Results();
    const json request = c.request.is_null() ? json{{"operation", "importFromHardware"},
                                                    {"kind", "pmem"},
                                                    {"folder", (rig.PerformanceFolder("pmem")).string()}}
                                             : c.request;
    const std::vector<json> refused{{{"operation", c.operation}, {"status", "error"}, {"message", c.message}}};
    EXPECT_EQ(rig.Ask(request), refused);
    EXPECT_FALSE(rig.Plug().Link().DumpJobActive());
  }
}

// While a job talks to the unit, the unit's ports and what it hears are
// the job's: the page cannot change the ports, and what the host sends is
// neither applied nor passed on (its bulk could cross a reply, its changes
// would undo what the job set up).
TEST(HardwareDumpJobPlug, WhileAJobRunsThePortsStayAndTheHostsSysExReachesNeitherTheUnitNorThePlugin) {
  test::LinkedUnitRig rig;
  rig.unit.SetPced(UnitPerformance());
  rig.Connect();
  ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
  rig.Idle(2000);
  ASSERT_TRUE(rig.Plug().Link().DumpJobActive());

  rig.PortLists();
  rig.SelectPort("out", "");
  const std::vector<json> lists = rig.PortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["selectRefused"]["message"],
            "Wait for the Performance import and hardware restoration before changing MIDI ports.");
  EXPECT_TRUE(rig.Results().empty());
  EXPECT_TRUE(rig.Plug().MidiPorts().IsOutOpen());
  EXPECT_TRUE(rig.Plug().MidiPorts().IsInOpen());

  const Bytes algorithm5 = {0xF0, 0x43, 0x10, 0x12, 0x34, 0x04, 0xF7};  // VCED 52: algorithm 5 (raw 4)
  const double algorithmBefore = rig.Plug().Params().At(76).Value();
  rig.FromHost(algorithm5);
  ASSERT_TRUE(rig.Plug().Link().DumpJobActive());
  EXPECT_FALSE(Heard(rig.unit, algorithm5));
  EXPECT_EQ(rig.Plug().Params().At(76).Value(), algorithmBefore);

  // Once the job has ended, the same message reaches both.
  ASSERT_EQ(rig.IdleUntilResult("requestHardwareDump", 120000).value("status", ""), "ok");
  rig.FromHost(algorithm5);
  EXPECT_TRUE(Heard(rig.unit, algorithm5));
  EXPECT_EQ(rig.Plug().Params().At(76).Value(), 4.0);
}

TEST(HardwareDumpJobPlug, ThePerformanceMemoryBecomesFilesPF01ToPF24WithTheirPartVoices) {
  test::LinkedUnitRig rig;
  rig.unit.SetPced(UnitPerformance());
  rig.Connect();
  const UnitSnapshot before = Snapshot(rig.unit);
  const fs::path target = rig.PerformanceFolder("memories");
  const std::size_t heardBefore = rig.unit.heard.size();
  std::vector<json> started =
      rig.Ask({{"operation", "importFromHardware"}, {"kind", "pmem"}, {"folder", target.string()}});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["kind"], "pmem");
  EXPECT_EQ(started[0]["reading"], true);
  const json done = rig.IdleUntilResult("importFromHardwareComplete", 600000);
  EXPECT_EQ(done, (json{{"operation", "importFromHardwareComplete"},
                        {"status", "ok"},
                        {"reading", false},
                        {"kind", "pmem"},
                        {"written", 24},
                        {"unresolvedVoices", 0},
                        {"folder", target.string()}}));
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) files.insert(entry.path().filename().string());
  std::set<std::string> expected;
  for (int i = 1; i <= 24; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "PF%02d TARN PERF.twp", i);
    expected.insert(name);
  }
  EXPECT_EQ(files, expected);
  const Bytes voiceRequest = {0xF0, 0x43, 0x20, 0x7E, 'L', 'M', ' ', ' ', '8', '9', '7', '6', 'A', 'E', 0xF7};
  // Each voice the memories play fetched once (memory i plays voice i on
  // its first part, I01 on the others), between the voice edit buffer
  // read first and the one that verifies the restoration.
  EXPECT_EQ(std::count(rig.unit.heard.begin() + static_cast<std::ptrdiff_t>(heardBefore), rig.unit.heard.end(),
                       voiceRequest),
            1 + 24 + 1);
  // PF12's first part plays the unit's voice 12 (its memory entry names it).
  json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(target / "PF12 TARN PERF.twp", document, error)) << error;
  Performance performance;
  ASSERT_TRUE(ReadPerformanceJson(document, performance));
  EXPECT_EQ(performance.common.parts[0].voiceNumber, 11);
  EXPECT_EQ(performance.partVoices[0].values, test::SimulatedTx81z::MemoryVoice(11).values);
  EXPECT_EQ(Snapshot(rig.unit), before);
}

}  // namespace
}  // namespace tarn
