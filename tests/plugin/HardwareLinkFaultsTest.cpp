// The hardware link's work against a simulated TX81Z on a wire that loses 3 %
// and doubles 1 % of all messages, both ways, in ten seeded runs each: the
// probe, the voice import, the Performance send, the "pced" read, the
// Performance-memory import and a table dump. Each ends either "ok" with the
// unit's data equal to the plug-in's, or with an error that says what
// failed and the unit left as it was. The Performance-memory import (some
// 150 exchanges) completes in at least 9 runs of 10.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/JsonIo.h"
#include "patch/PerformanceFile.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"
#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Mode = test::SimulatedTx81z::Mode;

constexpr int kSeeds = 10;
constexpr double kLoss = 0.03;
constexpr double kDoubling = 0.01;

// What the unit holds that an operation may change or must restore.
struct UnitState {
  Mode mode;
  bool programChangeSwitchCom;
  int programTable128;
  std::array<uint8_t, kVmemImageSize> vmem;
  std::array<uint8_t, kPmemImageSize> pmem;
  std::array<uint8_t, kProgramTableSize> programTable;
  std::array<uint8_t, kVcedSize> vced;
  std::array<uint8_t, kAcedSize> aced;
  std::array<uint8_t, kPcedSize> pced;
  bool operator==(const UnitState&) const = default;
};
UnitState StateOf(const test::SimulatedTx81z& unit) {
  return {unit.mode, unit.programChangeSwitchCom, unit.programTable128, unit.vmem, unit.pmem, unit.programTable,
          unit.Vced(), unit.Aced(), unit.Pced()};
}

using test::UnitPerformance;

std::optional<Performance> ReadPerformanceFile(const fs::path& file) {
  json document;
  std::string error;
  Performance performance;
  if (!ReadJsonFile(file, document, error) || !ReadPerformanceJson(document, performance)) return std::nullopt;
  return performance;
}

// One run: the rig linked to the unit over the faulty wire, then the
// operation; its result (null when none came).
struct FaultyRun {
  explicit FaultyRun(uint32_t seed, bool playsPerformance = false) {
    rig.unit.Seed(seed);
    rig.unit.lossRate = kLoss;
    rig.unit.doublingRate = kDoubling;
    rig.unit.SetPced(UnitPerformance());
    if (playsPerformance) {
      EXPECT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    rig.SelectPort("in", test::LinkedUnitRig::kPort);
    rig.SelectPort("out", test::LinkedUnitRig::kPort);
    for (const int64_t end = rig.now + 120000; rig.now < end && !Settled();) rig.Tick();
    rig.Results();
  }
  // The unit found, its mode known and nothing left to send.
  bool Settled() {
    HardwareLink& link = rig.Plug().Link();
    return link.LearnedChannel() >= 0 && link.Mode() != UnitMode::kUnknown && link.ModeSwitch() == nullptr &&
           link.QueuedCount() == 0;
  }
  json Do(const json& request, const std::string& answer, int64_t limitMs) {
    for (const json& result : rig.Ask(request)) {
      if (result.value("operation", "") == answer && !result.value("reading", false)) return result;
    }
    return rig.IdleUntilResult(answer, limitMs);
  }

  test::LinkedUnitRig rig;
};

// The outcome of one run: ok with the data equal, or an error with its
// reason and the unit as it was.
void ExpectSound(const json& result, bool dataEqual, const UnitState& before, const UnitState& after) {
  ASSERT_TRUE(result.is_object()) << "no result";
  if (result.value("status", "") == "ok") {
    EXPECT_TRUE(dataEqual) << result.dump();
    return;
  }
  EXPECT_EQ(result.value("status", ""), "error") << result.dump();
  EXPECT_FALSE(result.value("message", "").empty()) << result.dump();
  EXPECT_TRUE(after == before) << "an error left the unit changed: " << result.dump();
}

TEST(HardwareLinkFaults, TheProbeFindsTheUnitAndBothAgreeOnItsMode) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    for (const bool performance : {false, true}) {
      FaultyRun run(seed, performance);
      ASSERT_TRUE(run.Settled());
      EXPECT_EQ(run.rig.Plug().Link().LearnedChannel(), run.rig.unit.basicChannel);
      run.rig.Idle(2000);
      EXPECT_EQ(run.rig.unit.mode, performance ? Mode::kPerformance : Mode::kSingle);
      EXPECT_EQ(run.rig.Plug().Link().Mode(), performance ? UnitMode::kPerformance : UnitMode::kSingle);
    }
  }
}

TEST(HardwareLinkFaults, TheVoiceImportWritesTheUnitsVoicesOrSaysWhyNot) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    FaultyRun run(seed);
    const UnitState before = StateOf(run.rig.unit);
    const fs::path folder = run.rig.VoiceFolder("import");
    const json result =
        run.Do({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}},
               "importFromHardwareComplete", 30000);
    bool equal = result.value("written", 0) == 32;
    for (int slot = 0; slot < 32 && equal; ++slot) {
      char name[48];
      std::snprintf(name, sizeof name, "I%02d SIM %d.twv", slot + 1, slot + 1);
      json document;
      std::string error;
      equal = ReadJsonFile(folder / name, document, error) &&
              ReadVoiceJson(document["voice"]).values == test::SimulatedTx81z::MemoryVoice(slot).values;
    }
    ExpectSound(result, equal, before, StateOf(run.rig.unit));
  }
}

TEST(HardwareLinkFaults, APerformanceSendLeavesTheUnitHoldingItOrAsItWas) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    FaultyRun run(seed, true);
    const UnitState before = StateOf(run.rig.unit);
    const json result = run.Do({{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"pmemSlot", 2}},
                               "sendPerformanceToHardware", 120000);
    Performance sent;
    {
      std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
      sent = run.rig.Plug().PerformanceUi().mPendingPerformance.performance;
    }
    bool equal = false;
    VoiceParams inSlot;
    PerformanceCommon edit;
    PerformanceCommon stored;
    if (DecodeVmemVoice(run.rig.unit.vmem.data() + 4 * kVmemVoiceSize, kVmemVoiceSize, inSlot) &&
        DecodePced(run.rig.unit.Pced().data(), kPcedSize, edit) &&
        DecodePmemEntry(run.rig.unit.pmem.data() + 2 * kPmemEntrySize, kPmemEntrySize, stored)) {
      std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
      equal = inSlot.values == sent.partVoices[0].values && edit.parts[0].voiceNumber == 4 && stored == edit &&
              run.rig.Plug().EmulatedUnit().mVmemBank.image == run.rig.unit.vmem;
    }
    UnitState after = StateOf(run.rig.unit);
    after.mode = before.mode;  // the protect switches may drop it into single mode
    ExpectSound(result, equal, before, after);
  }
}

TEST(HardwareLinkFaults, APerformanceReadTakesTheUnitsPerformanceAndRestoresTheUnit) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    FaultyRun run(seed);
    const UnitState before = StateOf(run.rig.unit);
    const json result = run.Do({{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump", 300000);
    bool equal = false;
    {
      std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
      const PendingPerformance& pending = run.rig.Plug().PerformanceUi().mPendingPerformance;
      equal = pending.active && pending.performance.common == UnitPerformance() &&
              pending.performance.partVoices[0] == test::SimulatedTx81z::MemoryVoice(3) &&
              pending.performance.partVoices[1] == test::SimulatedTx81z::MemoryVoice(40);
    }
    // Read or not, the unit is left as it was, or the result says it may not be.
    const bool restored = StateOf(run.rig.unit) == before;
    const std::string message = result.value("message", "");
    EXPECT_TRUE(restored || message.find("Hardware restoration could not be confirmed") != std::string::npos)
        << result.dump();
    if (result.value("status", "") == "ok") {
      EXPECT_TRUE(equal && restored) << result.dump();
    }
    EXPECT_EQ(run.rig.Plug().Link().Mode() == UnitMode::kPerformance, run.rig.unit.mode == Mode::kPerformance);
  }
}

TEST(HardwareLinkFaults, ThePerformanceMemoryImportCompletesInNineRunsOfTen) {
  int completed = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    FaultyRun run(seed);
    const UnitState before = StateOf(run.rig.unit);
    const fs::path folder = run.rig.PerformanceFolder("memories");
    const json result = run.Do({{"operation", "importFromHardware"}, {"kind", "pmem"}, {"folder", folder.string()}},
                               "importFromHardwareComplete", 900000);
    bool equal = result.value("written", 0) == 24;
    for (int i = 0; i < 24 && equal; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "PF%02d TARN PERF.twp", i + 1);
      const std::optional<Performance> read = ReadPerformanceFile(folder / name);
      equal = read && read->common.parts[0].voiceNumber == i &&
              read->partVoices[0] == test::SimulatedTx81z::MemoryVoice(i) &&
              read->partVoices[1] == test::SimulatedTx81z::MemoryVoice(0);
    }
    if (result.value("status", "") == "ok" && equal) ++completed;
    const bool restored = StateOf(run.rig.unit) == before;
    EXPECT_TRUE(restored || result.value("message", "").find("restoration could not be confirmed") != std::string::npos)
        << result.dump();
    if (result.value("status", "") == "ok") {
      EXPECT_TRUE(equal && restored) << result.dump();
    }
  }
  EXPECT_GE(completed, 9);
}

TEST(HardwareLinkFaults, ATableDumpLeavesTheUnitHoldingTheTableOrAsItWas) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    FaultyRun run(seed, true);
    // The unit's table differs from the Performance's (the identity).
    run.rig.unit.programTable[3] = 99;
    const UnitState before = StateOf(run.rig.unit);
    const json result =
        run.Do({{"operation", "dumpTableToHardware"}, {"table", "program"}}, "dumpTableToHardware", 60000);
    bool equal = run.rig.unit.programTable128 == 127;
    for (int i = 0; i < 127; ++i) equal = equal && run.rig.unit.programTable[i] == i;
    UnitState after = StateOf(run.rig.unit);
    after.mode = before.mode;
    ExpectSound(result, equal, before, after);
  }
}

// A unit whose Memory Protect is stuck on takes nothing into its memories
// and says nothing: every write that the unit is asked about ends with an
// error naming what was not stored, and the unit is left as it was (the
// PCED of a Performance send never went out).
TEST(HardwareLinkFaults, AUnitWithMemoryProtectStuckOnIsLeftAsItWasAndTheErrorSaysWhat) {
  const std::string check = " Check that its Memory Protect can be switched off (SYS setup), then try again.";
  struct Case {
    const char* name;
    json request;
    std::string message;
  };
  const Case cases[] = {
      {"Performance send",
       {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}},
       "The TX81Z did not store the internal voice bank it was sent, so the Performance was not sent." + check},
      {"table dump",
       {{"operation", "dumpTableToHardware"}, {"table", "chord"}},
       "The TX81Z did not store the effect settings it was sent." + check},
      {"file dump", {{"operation", "dumpSysExFileToHardware"}}, "The TX81Z did not store the internal voice bank it was sent." + check},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.memoryProtectStuck = true;
    ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"], "ok");
    rig.Connect();
    rig.Idle(3000);
    // The Performance's chord table and a bank file differ from the unit's.
    rig.unit.effect[10] = 3;
    auto bank = rig.unit.vmem;
    bank[0] ^= 0x01;
    const fs::path file = rig.folder / "bank.syx";
    const std::vector<uint8_t> bulk = BuildVmemBulk(0, bank);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bulk.data()), static_cast<std::streamsize>(bulk.size()));
    json request = c.request;
    if (request["operation"] == "dumpSysExFileToHardware") request["path"] = file.string();
    const UnitState before = StateOf(rig.unit);
    const auto effectBefore = rig.unit.effect;
    EXPECT_TRUE(rig.Ask(request).empty());
    const json result = rig.IdleUntilResult(request["operation"], 60000);
    EXPECT_EQ(result, (json{{"operation", request["operation"]}, {"status", "error"}, {"message", c.message}}));
    UnitState after = StateOf(rig.unit);
    after.mode = before.mode;
    EXPECT_TRUE(after == before);
    EXPECT_EQ(rig.unit.effect, effectBefore);
    EXPECT_GE(rig.unit.bulksRefused, 3);  // written three times
  }
}

// A unit that answers late (700 ms, or now and then 2.5 s more): requests
// are asked again meanwhile, so answers come twice and out of step with
// them; the Performance read still takes the unit's Performance and leaves
// the unit as it was.
TEST(HardwareLinkFaults, ALateUnitIsReadAndRestored) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    test::LinkedUnitRig rig;
    rig.unit.Seed(seed);
    rig.unit.SetPced(UnitPerformance());
    rig.Connect();
    rig.unit.answerDelayMs = 700;
    rig.unit.lateRate = 0.05;
    rig.unit.lateByMs = 2500;
    const UnitState before = StateOf(rig.unit);
    ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    const json result = rig.IdleUntilResult("requestHardwareDump", 300000);
    EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
    {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      const Performance& read = rig.Plug().PerformanceUi().mPendingPerformance.performance;
      EXPECT_EQ(read.common, UnitPerformance());
      EXPECT_EQ(read.partVoices[0], test::SimulatedTx81z::MemoryVoice(3));
      EXPECT_EQ(read.partVoices[1], test::SimulatedTx81z::MemoryVoice(40));
    }
    rig.Idle(5000);
    EXPECT_TRUE(StateOf(rig.unit) == before);
    EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kSingle);
  }
}

}  // namespace
}  // namespace tarn
