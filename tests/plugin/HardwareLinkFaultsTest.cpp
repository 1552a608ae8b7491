// The hardware link's work against a simulated TX81Z on a wire that loses 3 %
// and doubles 1 % of all messages, both ways, in ten seeded runs each: the
// probe (the unit on channel 1 or 16), the voice import, the Performance
// send, the "pced" read from either mode, the Performance-memory import and
// a table dump. Each ends either "ok" with the unit's data equal to the
// plug-in's, or with an error that says what failed and the unit left as it
// was. Throughout, the instrument is watched: no answer of the unit's to the
// link may touch the Single voice (with an edit not saved), the Performance,
// this side's copy of the unit's banks (but for what a send confirmed) or
// the notes held down. The Performance-memory import (some 150 exchanges)
// completes in at least 9 runs of 10. Then the faults the seeded runs meet
// only now and then, aimed at once: every read-back answer doubled or late,
// the restoration's voice lost, a PLAY press that arrives twice, PLAY
// pressed on the unit as a read ends, work asked while the unit's mode
// is not known of a unit that does not answer, answers late or loses the
// first press (or falls silent at the restoration after it), sends asked
// while the link holds the other mode or none, with the unit's words up to
// 2 s late or the switch's first press lost, and the switch that opens the
// link with a press arriving twice or a word coming after its fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonIo.h"
#include "midi/UnitExchanges.h"
#include "patch/PerformanceFile.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"
#include "tests/plugin/InstrumentWatch.h"
#include "tests/plugin/LinkedUnitRig.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Mode = test::SimulatedTx81z::Mode;
using Leg = test::SimulatedTx81z::Leg;
using Lines = std::vector<std::string>;

constexpr int kSeeds = 10;
// What a result says when the unit's mode may not be the one it was in.
constexpr const char* kModeMayHaveChanged = "the TX81Z's mode may have changed; check its display.";
constexpr double kLoss = 0.03;
constexpr double kDoubling = 0.01;
// The held notes sound at about 0.4; a cut leaves nothing.
constexpr double kSounding = 0.01;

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
UnitMode ModeOf(Mode mode) { return mode == Mode::kPerformance ? UnitMode::kPerformance : UnitMode::kSingle; }

using test::UnitPerformance;

// A job that could not put the unit back names, in its error, each part of
// the unit it left changed (and it changes nothing else).
testing::AssertionResult NamesWhatItLeftChanged(const std::string& message, const UnitState& before,
                                                const UnitState& after) {
  struct Part {
    bool changed;
    std::string name;
  };
  const Part parts[] = {
      {after.programTable128 != before.programTable128, "its program change table entry 128"},
      {after.programChangeSwitchCom != before.programChangeSwitchCom, "its PGM CHANGE SW setting"},
      {after.mode != before.mode, before.mode == Mode::kPerformance ? "its performance mode" : "its single mode"},
      {after.vced != before.vced || after.aced != before.aced, "its voice edit buffer"},
      {after.pced != before.pced, "its Performance edit buffer"},
      {after.vmem != before.vmem || after.pmem != before.pmem || after.programTable != before.programTable,
       "(the unit's memories, which the job never changes)"},
  };
  for (const Part& part : parts) {
    if (part.changed && message.find(part.name) == std::string::npos) {
      return testing::AssertionFailure() << "left changed and not named: " << part.name;
    }
  }
  return testing::AssertionSuccess();
}

std::optional<Performance> ReadPerformanceFile(const fs::path& file) {
  json document;
  std::string error;
  Performance performance;
  if (!ReadJsonFile(file, document, error) || !ReadPerformanceJson(document, performance)) return std::nullopt;
  return performance;
}

// The log lines of bulks the receiver applied to the instrument.
Lines AppliedBulks(const test::LogCapture& log) {
  Lines applied;
  for (const char* prefix : {"SysExIn: VMEM stored", "SysExIn: PCED bulk applied", "SysExIn: VCED bulk applied",
                             "SysExIn: ACED bulk applied", "SysExIn: PMEM stored"}) {
    for (std::string& line : log.Lines(prefix)) applied.push_back(std::move(line));
  }
  return applied;
}

// The bulks the unit sends when asked (not its announcements).
bool IsReadBackAnswer(const std::vector<uint8_t>& bytes) {
  switch (ClassifySysEx(bytes.data(), bytes.size()).kind) {
    case SysExKind::kVmemBulk:
    case SysExKind::kPmemBulk:
    case SysExKind::kPcedBulk:
    case SysExKind::kProgramTableBulk:
    case SysExKind::kEffectBulk:
    case SysExKind::kMicroTuneOctaveBulk:
    case SysExKind::kMicroTuneFullBulk: return true;
    default: return false;
  }
}

// A PLAY press the link sent the unit.
bool IsPlayPress(const std::vector<uint8_t>& bytes) {
  const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
  return info.kind == SysExKind::kRemoteSwitch && info.address == 0x44 && info.value != 0;
}

// One run: the rig with a selected Single voice number (a bank the unit
// sends reloads the Single from it), a Single edit not saved and notes held;
// linked to the unit over the faulty wire (seed 0: a clean wire); then the
// operation and its result (null when none came).
struct FaultyRun {
  explicit FaultyRun(uint32_t seed, bool playsPerformance = false, int unitChannel = 0,
                     bool selectedVoice = true) {
    rig.unit.Seed(seed);
    if (seed != 0) {
      rig.unit.lossRate = kLoss;
      rig.unit.doublingRate = kDoubling;
    }
    rig.unit.basicChannel = unitChannel;
    rig.unit.SetPced(UnitPerformance());
    if (playsPerformance) {
      EXPECT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    if (selectedVoice) {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      rig.Plug().EmulatedUnit().mSelectedSingleVoiceNumber = 3;
    }
    test::InstrumentWatch::EditAndHold(rig);
    watch.emplace(rig);
    soundBefore = watch->Peak();
    EXPECT_GT(soundBefore, kSounding);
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
    json result = rig.IdleUntilResult(answer, limitMs);
    // Late answers and copies still arrive for a while.
    rig.Idle(8000);
    return result;
  }
  // Nothing the unit said reached the instrument: no bulk applied, the
  // Single's edit kept, the Performance and this side's banks unchanged
  // (but for the changes allowed) and, unless the operation itself replaces
  // what plays, the held notes still sounding.
  void ExpectInstrumentUntouched(const Lines& allowedChanges = {}, bool notes = true) {
    EXPECT_EQ(AppliedBulks(log), Lines{});
    Lines changes = watch->Changes();
    for (const std::string& allowed : allowedChanges) {
      const auto found = std::find_if(changes.begin(), changes.end(),
                                      [&](const std::string& c) { return c.rfind(allowed, 0) == 0; });
      if (found != changes.end()) changes.erase(found);
    }
    EXPECT_EQ(changes, Lines{});
    EXPECT_TRUE(watch->EditKept());
    if (notes) {
      EXPECT_GT(watch->Peak(), kSounding) << "the held notes were cut";
    }
  }

  test::LogCapture log;
  test::LinkedUnitRig rig;
  std::optional<test::InstrumentWatch> watch;
  double soundBefore = 0.0;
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
    for (const int channel : {0, 15}) {
      for (const bool performance : {false, true}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", channel " << channel + 1
                                        << (performance ? ", performance" : ", single"));
        FaultyRun run(seed, performance, channel);
        ASSERT_TRUE(run.Settled());
        EXPECT_EQ(run.rig.Plug().Link().LearnedChannel(), channel);
        run.rig.Idle(2000);
        EXPECT_EQ(run.rig.unit.mode, performance ? Mode::kPerformance : Mode::kSingle);
        EXPECT_EQ(run.rig.Plug().Link().Mode(), performance ? UnitMode::kPerformance : UnitMode::kSingle);
        run.ExpectInstrumentUntouched();
      }
    }
  }
}

TEST(HardwareLinkFaults, TheVoiceImportWritesTheUnitsVoicesOrSaysWhyNot) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    // The bank an import brings in is stored once; with no Single voice
    // number selected it leaves the Single as it is.
    FaultyRun run(seed, false, 0, false);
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
    const bool ok = result.value("status", "") == "ok";
    EXPECT_EQ(run.log.Lines("SysExIn: VMEM stored").size(), ok ? 1u : 0u) << "applied once, as the import says";
    EXPECT_EQ(run.watch->Count("this side's voice bank changed"), ok ? 1 : 0);
    EXPECT_TRUE(run.watch->EditKept());
    EXPECT_GT(run.watch->Peak(), kSounding);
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
              run.rig.Plug().EmulatedUnit().mVmemBank.image == run.rig.unit.vmem &&
              run.rig.Plug().EmulatedUnit().mPmemBank.image == run.rig.unit.pmem;
    }
    UnitState after = StateOf(run.rig.unit);
    after.mode = before.mode;  // the protect switches may drop it into single mode
    ExpectSound(result, equal, before, after);
    if (result.value("status", "") == "ok") {
      EXPECT_EQ(result.value("checked", false), true) << result.dump();
    }
    // This side's copy of the unit's banks changes once, to what the unit
    // was found to hold.
    run.ExpectInstrumentUntouched(
        {"this side's voice bank changed", "this side's performance memory changed"});
  }
}

TEST(HardwareLinkFaults, APerformanceReadTakesTheUnitsPerformanceAndRestoresTheUnit) {
  for (const bool performanceMode : {false, true}) {
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (performanceMode ? ", performance" : ", single"));
      FaultyRun run(seed, performanceMode);
      run.rig.unit.SetPced(UnitPerformance());
      const UnitState before = StateOf(run.rig.unit);
      const json result =
          run.Do({{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump", 300000);
      bool equal = false;
      {
        std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
        const PendingPerformance& pending = run.rig.Plug().PerformanceUi().mPendingPerformance;
        equal = pending.active && pending.performance.common == UnitPerformance() &&
                pending.performance.partVoices[0] == test::SimulatedTx81z::MemoryVoice(3) &&
                pending.performance.partVoices[1] == test::SimulatedTx81z::MemoryVoice(40);
      }
      // Read or not, the unit is left as it was, or the result names what it
      // is left without.
      const bool restored = StateOf(run.rig.unit) == before;
      const std::string message = result.value("message", "");
      EXPECT_TRUE(NamesWhatItLeftChanged(message, before, StateOf(run.rig.unit))) << result.dump();
      const bool ok = result.value("status", "") == "ok";
      if (ok) {
        EXPECT_TRUE(equal && restored) << result.dump();
      }
      EXPECT_EQ(run.rig.Plug().Link().Mode() == UnitMode::kPerformance, run.rig.unit.mode == Mode::kPerformance);
      // The read replaces the Performance once when it ends "ok", never after.
      EXPECT_EQ(run.watch->Count("the Performance was replaced"), ok ? 1 : 0);
      run.ExpectInstrumentUntouched({"the Performance was replaced"}, false);
    }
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
    EXPECT_TRUE(NamesWhatItLeftChanged(result.value("message", ""), before, StateOf(run.rig.unit))) << result.dump();
    if (result.value("status", "") == "ok") {
      EXPECT_TRUE(equal && restored) << result.dump();
    }
    run.ExpectInstrumentUntouched();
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
    run.ExpectInstrumentUntouched();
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

// Aimed at every answer a transfer asks for: each arrives twice at once, or
// 2.5 s late (after the link has asked again, so that the answer to the
// repeat comes too). The Performance send (the unit's banks read first) and
// a voice bank sent from a file end "ok" with the unit holding what they
// sent, and neither an answer nor a copy of one reaches the instrument.
TEST(HardwareLinkFaults, AnswersTheLinkAskedForNeverReachTheInstrument) {
  struct Case {
    const char* name;
    int copies;
    int64_t lateByMs;
  };
  for (const Case c : {Case{"doubled", 2, 0}, Case{"late", 1, 2500}}) {
    for (const bool bankFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (bankFile ? ", bank file" : ", Performance send"));
      FaultyRun run(0, true);
      std::array<uint8_t, kVmemImageSize> bank = run.rig.unit.vmem;
      bank[0] ^= 0x01;
      const fs::path file = run.rig.folder / "bank.syx";
      const std::vector<uint8_t> bulk = BuildVmemBulk(0, bank);
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bulk.data()), static_cast<std::streamsize>(bulk.size()));
      int aimed = 0;
      run.rig.unit.wireFault = [&aimed, c](const std::vector<uint8_t>& bytes, Leg leg) {
        if (leg != Leg::kAnswer || !IsReadBackAnswer(bytes)) return test::SimulatedTx81z::WireFault{};
        ++aimed;
        return test::SimulatedTx81z::WireFault{c.copies, c.lateByMs};
      };
      const json request =
          bankFile ? json{{"operation", "dumpSysExFileToHardware"}, {"path", file.string()}}
                   : json{{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"pmemSlot", 2}};
      const json result = run.Do(request, request["operation"], 120000);
      EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
      EXPECT_EQ(result.value("checked", false), true) << result.dump();
      EXPECT_GE(aimed, bankFile ? 1 : 4);
      if (bankFile) {
        EXPECT_EQ(run.rig.unit.vmem, bank);
      } else {
        PerformanceCommon edit;
        ASSERT_TRUE(DecodePced(run.rig.unit.Pced().data(), kPcedSize, edit));
        EXPECT_EQ(edit.parts[0].voiceNumber, 4);
        std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
        EXPECT_EQ(run.rig.Plug().EmulatedUnit().mVmemBank.image, run.rig.unit.vmem);
      }
      run.ExpectInstrumentUntouched(
          {"this side's voice bank changed", "this side's performance memory changed"});
    }
  }
}

// The same for the "pced" read from either mode, which asks for the unit's
// Performance, its voices one by one and its settings: with every answer
// doubled, or late after the read asked again, it ends "ok" only with the
// unit's Performance read and the unit as it was, and replaces the
// Performance once at most.
TEST(HardwareLinkFaults, APerformanceReadWithEveryAnswerDoubledOrLateReadsWhatTheUnitHolds) {
  struct Case {
    const char* name;
    int copies;
    int64_t lateByMs;
  };
  for (const Case c : {Case{"doubled", 2, 0}, Case{"late", 1, 2500}}) {
    for (const bool performanceMode : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (performanceMode ? ", performance" : ", single"));
      FaultyRun run(0, performanceMode);
      run.rig.unit.SetPced(UnitPerformance());
      const UnitState before = StateOf(run.rig.unit);
      int aimed = 0;
      run.rig.unit.wireFault = [&aimed, c](const std::vector<uint8_t>&, Leg leg) {
        if (leg != Leg::kAnswer) return test::SimulatedTx81z::WireFault{};
        ++aimed;
        return test::SimulatedTx81z::WireFault{c.copies, c.lateByMs};
      };
      const json result =
          run.Do({{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump", 300000);
      EXPECT_GE(aimed, 3);
      bool equal = false;
      {
        std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
        const PendingPerformance& pending = run.rig.Plug().PerformanceUi().mPendingPerformance;
        equal = pending.active && pending.performance.common == UnitPerformance() &&
                pending.performance.partVoices[0] == test::SimulatedTx81z::MemoryVoice(3) &&
                pending.performance.partVoices[1] == test::SimulatedTx81z::MemoryVoice(40);
      }
      const bool ok = result.value("status", "") == "ok";
      EXPECT_TRUE(ok) << result.dump();
      if (ok) {
        EXPECT_TRUE(equal);
        EXPECT_TRUE(StateOf(run.rig.unit) == before);
      }
      EXPECT_EQ(run.watch->Count("the Performance was replaced"), ok ? 1 : 0);
      run.ExpectInstrumentUntouched({"the Performance was replaced"}, false);
    }
  }
}

// A voice import brings the unit's bank in once: the bank arriving twice,
// or late after the import asked again, is stored and written once.
TEST(HardwareLinkFaults, AVoiceImportTakesTheUnitsBankOnce) {
  for (const int64_t late : {int64_t{0}, int64_t{2500}}) {
    SCOPED_TRACE(late);
    FaultyRun run(0, false, 0, false);
    run.rig.unit.wireFault = [late](const std::vector<uint8_t>& bytes, Leg leg) {
      if (leg != Leg::kAnswer || !IsReadBackAnswer(bytes)) return test::SimulatedTx81z::WireFault{};
      return test::SimulatedTx81z::WireFault{late == 0 ? 2 : 1, late};
    };
    const fs::path folder = run.rig.VoiceFolder("import");
    const json result =
        run.Do({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}},
               "importFromHardwareComplete", 30000);
    EXPECT_EQ(result.value("written", 0), 32) << result.dump();
    EXPECT_EQ(AppliedBulks(run.log).size(), 1u);
    EXPECT_EQ(run.log.Lines("SysExIn: VMEM stored").size(), 1u);
    EXPECT_EQ(run.log.Lines("SysEx: import from TX81Z (vmem) wrote").size(), 1u);
    EXPECT_EQ(run.watch->Changes().size(), 1u);
    EXPECT_EQ(run.watch->Count("this side's voice bank changed"), 1);
    EXPECT_TRUE(run.watch->EditKept());
    EXPECT_GT(run.watch->Peak(), kSounding);
  }
}

// The user dumps from the unit's panel right after a job, within the reply
// window in which the job's late answers are still known: after a voice
// import and a "pced" read (from either mode) that had to ask again (their
// first request lost). A byte-identical copy of the answer the job took is
// ignored; a bank or a Performance with new bytes is the unit's own and
// reaches the instrument.
TEST(HardwareLinkFaults, TheUnitsOwnBulksRightAfterAJobReachTheInstrument) {
  struct Case {
    const char* name;
    bool import;  // else the "pced" read
    bool performanceMode;
  };
  for (const Case c : {Case{"voice import that asked twice", true, false}, Case{"pced read, single mode", false, false},
                       Case{"pced read, performance mode", false, true}}) {
    SCOPED_TRACE(c.name);
    FaultyRun run(0, c.performanceMode, 0, false);
    test::SimulatedTx81z& unit = run.rig.unit;
    unit.SetPced(UnitPerformance());
    // The first request for the bank, and the first for the Performance, lost.
    int bankRequests = 0;
    int performanceRequests = 0;
    unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
      if (leg != Leg::kToUnit) return test::SimulatedTx81z::WireFault{};
      if (bytes == BuildVmemRequest(0)) return test::SimulatedTx81z::WireFault{++bankRequests == 1 ? 0 : -1, 0};
      if (bytes == BuildUniversalRequest(0, kPcedHeader)) {
        return test::SimulatedTx81z::WireFault{++performanceRequests == 1 ? 0 : -1, 0};
      }
      return test::SimulatedTx81z::WireFault{};
    };
    const fs::path folder = run.rig.VoiceFolder("import");
    const json request = c.import
                             ? json{{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}}
                             : json{{"operation", "requestHardwareDump"}, {"kind", "pced"}};
    const std::string operation = c.import ? "importFromHardwareComplete" : "requestHardwareDump";
    json result = nullptr;
    for (const json& r : run.rig.Ask(request)) {
      if (r.value("operation", "") == operation && !r.value("reading", false)) result = r;
    }
    while (result.is_null() || result.value("reading", false)) {
      result = run.rig.IdleUntilResult(operation, 300000);
      ASSERT_FALSE(result.is_null());
    }
    ASSERT_EQ(result.value("status", ""), "ok") << result.dump();
    EXPECT_GE(c.import ? bankRequests : performanceRequests, 2);
    const int64_t windowEnd = run.rig.now + UnitExchanges::kSameBytesForMs;
    const Lines appliedByTheJob = AppliedBulks(run.log);
    const auto ignored = [&run] { return run.log.Lines("HardwareLink: a late or doubled answer").size(); };
    const std::size_t ignoredByTheJob = ignored();

    // A copy of what the job took, once the link has stopped taking the
    // unit's announcements for echoes of the job's own presses.
    run.rig.Idle(1000);
    unit.DumpFromPanel(c.import ? BuildVmemBulk(0, unit.vmem) : BuildPcedBulk(0, unit.Pced()), run.rig.now);
    while (unit.HasPendingAnswers()) run.rig.Tick();
    run.rig.Tick();
    EXPECT_EQ(ignored(), ignoredByTheJob + 1);
    EXPECT_EQ(AppliedBulks(run.log), appliedByTheJob);

    // New bytes: a renamed voice in the bank, a renamed Performance.
    PerformanceCommon renamed = UnitPerformance();
    const char name[] = "RENAMED   ";
    std::copy(name, name + 10, renamed.name.begin());
    if (c.import) {
      unit.vmem[kVmemNameOffset] = 'N';
      unit.DumpFromPanel(BuildVmemBulk(0, unit.vmem), run.rig.now);
    } else {
      unit.SetPced(renamed);
      unit.DumpFromPanel(BuildPcedBulk(0, unit.Pced()), run.rig.now);
    }
    while (AppliedBulks(run.log).size() == appliedByTheJob.size() && run.rig.now < windowEnd) run.rig.Tick();
    EXPECT_LT(run.rig.now, windowEnd) << "the unit's own bulk did not arrive";
    EXPECT_EQ(ignored(), ignoredByTheJob + 1);
    std::lock_guard<std::mutex> lock(run.rig.Plug().StateMutex());
    if (c.import) {
      EXPECT_EQ(run.rig.Plug().EmulatedUnit().mVmemBank.image, unit.vmem);
    } else {
      EXPECT_EQ(run.rig.Plug().PerformanceUi().mPendingPerformance.performance.common.name, renamed.name);
    }
  }
}

// The "pced" read ends by putting back what it changed. A restored message
// lost once is seen and sent again; one the unit never takes is named in
// the error, alone, and everything else is still put back and read back.
// A PLAY press that reaches the unit late flips it again while the read
// checks what it put back: the read brings it back, or says so.
TEST(HardwareLinkFaults, APerformanceReadPutsBackWhatItCanAndNamesWhatTheUnitDidNotTake) {
  enum class Fault { kLost, kLateFlip };
  enum class Part { kNone, kTableEntry, kPgmChangeSw, kMode, kVoice };
  struct Case {
    const char* name;
    bool performanceMode;
    int channel;       // the unit's basic channel, 0..15
    Fault fault;
    int lost;          // copies of the restoring message lost on the wire
    Part notTaken;     // the one part the unit is left without
    std::string message;
  };
  const Case cases[] = {
      {"voice lost once", true, 0, Fault::kLost, 1, Part::kVoice, ""},
      {"voice never taken", true, 0, Fault::kLost, 99, Part::kVoice,
       "The TX81Z did not take back its voice edit buffer."},
      {"table entry never taken", true, 4, Fault::kLost, 99, Part::kTableEntry,
       "The TX81Z did not take back its program change table entry 128."},
      {"table entry never taken, single mode", false, 0, Fault::kLost, 99, Part::kTableEntry,
       "The TX81Z did not take back its program change table entry 128."},
      {"PGM CHANGE SW never taken", false, 0, Fault::kLost, 99, Part::kPgmChangeSw,
       "The TX81Z did not take back its PGM CHANGE SW setting."},
      {"PLAY never taken", true, 0, Fault::kLost, 99, Part::kMode,
       "The TX81Z did not take back its performance mode."},
      {"flipped late, performance mode", true, 0, Fault::kLateFlip, 0, Part::kNone, ""},
      {"flipped late, single mode", false, 0, Fault::kLateFlip, 0, Part::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyRun run(0, c.performanceMode, c.channel);
    run.rig.unit.SetPced(UnitPerformance());
    run.rig.unit.programTable128 = 127;  // no part voice of the read's
    const UnitState before = StateOf(run.rig.unit);
    const int ch = c.channel;
    // The restoring message each part is put back with.
    std::vector<uint8_t> restoring;
    switch (c.notTaken) {
      case Part::kTableEntry:
        restoring = ch == 4 ? std::vector<uint8_t>{0xF0, 0x43, 0x14, 0x10, 0x7F, 0x7F, 0x00, 0x7F, 0xF7}
                            : BuildProgramTableEntryChange(ch, 127, 127);
        break;
      case Part::kPgmChangeSw: restoring = BuildSystemParamChange(ch, kSystemParamProgramChangeMode, 0); break;
      case Part::kMode: restoring = BuildRemoteSwitch(ch, 0x44, true); break;
      case Part::kVoice: restoring = BuildVcedBulk(ch, before.vced); break;
      case Part::kNone: break;
    }
    // The restoration begins by setting table entry 128 back.
    const std::vector<uint8_t> restoreBegins = BuildProgramTableEntryChange(ch, 127, 127);
    bool restoreBegan = false;
    int lost = 0;
    run.rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
      if (leg != Leg::kToUnit) return test::SimulatedTx81z::WireFault{};
      if (bytes == restoreBegins) restoreBegan = true;
      if (restoreBegan && bytes == restoring && lost < c.lost) {
        ++lost;
        return test::SimulatedTx81z::WireFault{0, 0};
      }
      return test::SimulatedTx81z::WireFault{};
    };
    // The late flip: PLAY pressed once more 1 s after the read began to
    // read back what it put back (its voice edit buffer request).
    int64_t readBackMs = -1;
    bool flipped = false;
    const std::function<void()> watchTick = run.rig.afterTick;
    run.rig.afterTick = [&] {
      watchTick();
      if (c.fault != Fault::kLateFlip || flipped) return;
      if (readBackMs < 0 && restoreBegan && !run.rig.unit.heard.empty() &&
          run.rig.unit.heard.back() == BuildAcedRequest(ch)) {
        readBackMs = run.rig.now;
      }
      if (readBackMs >= 0 && run.rig.now >= readBackMs + 1000) {
        flipped = true;
        run.rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(ch, 0x44, true)});
        run.rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(ch, 0x44, false)});
      }
    };
    EXPECT_EQ(run.rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    const json result = run.rig.IdleUntilResult("requestHardwareDump", 300000);
    const UnitMode linkMode = run.rig.Plug().Link().Mode();
    UnitState after = StateOf(run.rig.unit);
    if (c.fault == Fault::kLateFlip) {
      // Once the read is over, the flip too, and the link has had time to
      // hear what the unit said.
      for (const int64_t end = run.rig.now + 10000; !flipped && run.rig.now < end;) run.rig.Tick();
      run.rig.Idle(3000);
      after = StateOf(run.rig.unit);
    }
    EXPECT_EQ(c.fault == Fault::kLateFlip ? flipped : lost >= 1, true) << "the fault happened";
    if (c.fault == Fault::kLateFlip) {
      // Unit and link agree, or the error says the mode is not known.
      if (result.value("status", "") == "ok") {
        EXPECT_TRUE(after == before) << result.dump();
        EXPECT_EQ(run.rig.Plug().Link().Mode(), run.rig.unit.mode == Mode::kPerformance ? UnitMode::kPerformance
                                                                                        : UnitMode::kSingle);
      } else {
        EXPECT_NE(result.value("message", "").find(c.performanceMode ? "performance mode" : "single mode"),
                  std::string::npos)
            << result.dump();
        EXPECT_EQ(linkMode, UnitMode::kUnknown);
      }
    } else {
      EXPECT_EQ(result.value("status", ""), c.message.empty() ? "ok" : "error") << result.dump();
      EXPECT_EQ(result.value("message", ""), c.message);
      // Everything but the part named is as it was; that part is not.
      UnitState expected = before;
      if (!c.message.empty()) {
        switch (c.notTaken) {
          case Part::kTableEntry: expected.programTable128 = after.programTable128; break;
          case Part::kPgmChangeSw: expected.programChangeSwitchCom = after.programChangeSwitchCom; break;
          case Part::kMode: expected.mode = after.mode; break;
          case Part::kVoice: expected.vced = after.vced; break;
          case Part::kNone: break;
        }
        EXPECT_FALSE(expected == before) << "the part named was left changed";
      }
      EXPECT_TRUE(after == expected) << result.dump();
      // The link knows the unit's mode when it was put back, else takes
      // it for unknown.
      const UnitMode restoredMode = c.performanceMode ? UnitMode::kPerformance : UnitMode::kSingle;
      EXPECT_EQ(linkMode, c.notTaken == Part::kMode && !c.message.empty() ? UnitMode::kUnknown : restoredMode);
    }
    run.rig.unit.wireFault = nullptr;
    run.rig.Idle(8000);
    run.ExpectInstrumentUntouched({"the Performance was replaced"}, false);
  }
}

// A flip of the unit (PLAY pressed once more) while the read reads back what
// it put back, at every offset from its voice request on, from either mode,
// with and without that request's first send lost: the read presses the
// unit back, or ends "error" naming the mode with the link's mode unknown.
// It never ends "ok" with the unit in another mode, and afterwards the link
// never holds a mode the unit is not in.
TEST(HardwareLinkFaults, AFlipDuringTheReadBackIsNeverTakenForTheModeRestored) {
  struct Case {
    bool performanceMode;
    bool firstRequestLost;
    int64_t offsetMs;
  };
  std::vector<Case> cases;
  for (const bool performanceMode : {false, true}) {
    for (const bool lost : {false, true}) {
      for (int64_t offset = 0; offset <= 1500; offset += 100) cases.push_back({performanceMode, lost, offset});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.performanceMode ? "performance" : "single") << " mode"
                                    << (c.firstRequestLost ? ", first request lost" : "") << ", flip at "
                                    << c.offsetMs << " ms");
    test::LinkedUnitRig rig;
    if (c.performanceMode) {
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    rig.unit.SetPced(UnitPerformance());
    rig.unit.programTable128 = 127;
    rig.Connect();
    const Mode modeBefore = rig.unit.mode;
    // The restoration begins by setting table entry 128 back; its read-back
    // begins with the voice edit buffer's request.
    const std::vector<uint8_t> restoreBegins = BuildProgramTableEntryChange(0, 127, 127);
    bool restoreBegan = false;
    bool lostOne = false;
    rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
      if (leg != Leg::kToUnit) return test::SimulatedTx81z::WireFault{};
      if (bytes == restoreBegins) restoreBegan = true;
      if (c.firstRequestLost && restoreBegan && !lostOne && bytes == BuildAcedRequest(0)) {
        lostOne = true;
        return test::SimulatedTx81z::WireFault{0, 0};
      }
      return test::SimulatedTx81z::WireFault{};
    };
    int64_t readBackMs = -1;
    bool flipped = false;
    std::size_t heardBeforeFlip = 0;
    int64_t flipAnnouncedMs = -1;  // by then the unit had said what the flip made of it
    rig.afterTick = [&] {
      if (flipped) {
        if (flipAnnouncedMs < 0 && rig.unit.heard.size() > heardBeforeFlip && !rig.unit.HasPendingAnswers()) {
          flipAnnouncedMs = rig.now;
        }
        return;
      }
      if (readBackMs < 0 && restoreBegan && !rig.unit.heard.empty() && rig.unit.heard.back() == BuildAcedRequest(0)) {
        readBackMs = rig.now;
      }
      if (readBackMs >= 0 && rig.now >= readBackMs + c.offsetMs) {
        flipped = true;
        heardBeforeFlip = rig.unit.heard.size();
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, true)});
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, false)});
      }
    };
    EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    const json result = rig.IdleUntilResult("requestHardwareDump", 300000);
    const Mode modeAtResult = rig.unit.mode;
    // The unit had said what the flip made of it before the read ended (the
    // plug-in reads it after the job's step of that tick); a flip announced
    // later is the link's to follow.
    const bool flipAnnounced = flipAnnouncedMs >= 0 && flipAnnouncedMs < rig.now;
    for (const int64_t end = rig.now + 10000; !flipped && rig.now < end;) rig.Tick();
    rig.Idle(3000);
    rig.afterTick = nullptr;
    ASSERT_TRUE(flipped);
    EXPECT_EQ(lostOne, c.firstRequestLost);
    if (result.value("status", "") == "ok") {
      if (flipAnnounced) {
        EXPECT_EQ(modeAtResult, modeBefore) << "\"ok\" with the unit in the other mode";
      }
    } else {
      EXPECT_NE(result.value("message", "").find(c.performanceMode ? "its performance mode" : "its single mode"),
                std::string::npos)
          << result.dump();
    }
    const UnitMode linkMode = rig.Plug().Link().Mode();
    const UnitMode unitMode = ModeOf(rig.unit.mode);
    EXPECT_TRUE(linkMode == unitMode || linkMode == UnitMode::kUnknown)
        << "the link holds " << UnitModeName(linkMode) << " mode, the unit is in " << UnitModeName(unitMode);
  }
}

// A unit that falls silent during the restoration (its MIDI OUT gone, it
// still hears) from the restoration's first message on, from its third (the
// request of its first check) or from the first message after its presses,
// in either mode: once it has not answered a check it is asked nothing more,
// but everything else the restoration owes goes out once, in order, and the
// unit is left as it was. The read ends "error" within 20 s of the silence,
// naming what the unit did not confirm.
TEST(HardwareLinkFaults, AUnitSilentDuringTheRestorationGetsEverythingPutBackOnce) {
  struct Case {
    const char* name;
    int silentFrom;  // the first message of the restoration's that the unit does not answer (1 the first)
    bool performanceMode;
    std::string message;
  };
  const std::string settings = "its program change table entry 128, its PGM CHANGE SW setting, ";
  const std::string buffers = "its voice edit buffer and its Performance edit buffer.";
  const Case cases[] = {
      {"first message, single mode", 1, false, "The TX81Z did not confirm " + settings + "its single mode, " + buffers},
      {"first message, performance mode", 1, true,
       "The TX81Z did not confirm " + settings + "its performance mode, " + buffers},
      // The PGM CHANGE SW setting drops the unit into single mode, which it
      // announced before it fell silent.
      {"third message, single mode", 3, false, "The TX81Z did not confirm " + settings + buffers},
      {"third message, performance mode", 3, true,
       "The TX81Z did not confirm " + settings + "its performance mode, " + buffers},
      {"after the presses, single mode", 9, false, "The TX81Z did not confirm " + buffers},
      {"after the presses, performance mode", 9, true, "The TX81Z did not confirm its performance mode, " + buffers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    if (c.performanceMode) {
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    rig.unit.SetPced(UnitPerformance());
    rig.unit.programTable128 = 127;
    rig.Connect();
    const UnitState before = StateOf(rig.unit);
    // Table entry 128 := 127, PGM CHANGE SW := 0 (as the unit had them),
    // SINGLE and PLAY pressed and released, the unit's edit buffers; back in
    // performance mode, PLAY once more and the PCED again (PLAY recalls a
    // memory).
    const std::vector<uint8_t> restoreBegins = {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x7F, 0x00, 0x7F, 0xF7};
    const std::vector<uint8_t> playDown = {0xF0, 0x43, 0x10, 0x13, 0x44, 0x7F, 0xF7};
    const std::vector<uint8_t> playUp = {0xF0, 0x43, 0x10, 0x13, 0x44, 0x00, 0xF7};
    std::vector<std::vector<uint8_t>> restoration = {restoreBegins,
                                                     {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x03, 0x00, 0xF7},
                                                     {0xF0, 0x43, 0x10, 0x13, 0x43, 0x7F, 0xF7},
                                                     {0xF0, 0x43, 0x10, 0x13, 0x43, 0x00, 0xF7},
                                                     playDown,
                                                     playUp,
                                                     BuildAcedBulk(0, before.aced),
                                                     BuildVcedBulk(0, before.vced),
                                                     BuildPcedBulk(0, before.pced)};
    if (c.performanceMode) {
      restoration.insert(restoration.end(), {playDown, playUp, BuildPcedBulk(0, before.pced)});
    }
    std::size_t restorationHeardFrom = 0;
    int restorationHeard = 0;
    int64_t silentFromMs = -1;
    rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
      if (leg != Leg::kToUnit) return test::SimulatedTx81z::WireFault{};
      if (restorationHeard == 0 && bytes == restoreBegins) restorationHeardFrom = rig.unit.heard.size();
      if (restorationHeard > 0 || bytes == restoreBegins) ++restorationHeard;
      if (restorationHeard == c.silentFrom) {
        silentFromMs = rig.now;
        rig.unit.answersNothing = true;
      }
      return test::SimulatedTx81z::WireFault{};
    };
    EXPECT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
    const json result = rig.IdleUntilResult("requestHardwareDump", 300000);
    ASSERT_GE(silentFromMs, 0);
    EXPECT_LE(rig.now - silentFromMs, 20000);
    EXPECT_EQ(result.value("status", ""), "error");
    EXPECT_EQ(result.value("message", ""), c.message);
    rig.Idle(3000);
    std::vector<std::vector<uint8_t>> heard;
    for (std::size_t i = restorationHeardFrom; i < rig.unit.heard.size(); ++i) {
      const bool request = rig.unit.heard[i].size() > 2 && (rig.unit.heard[i][2] >> 4) == 2;
      if (!request) heard.push_back(rig.unit.heard[i]);
    }
    EXPECT_EQ(heard, restoration) << "the restoration's messages, each once, in order";
    EXPECT_TRUE(StateOf(rig.unit) == before) << "the unit is left as it was";
    // The link takes the mode for unknown unless the unit confirmed it.
    const bool modeConfirmed = c.message.find("mode") == std::string::npos;
    EXPECT_EQ(rig.Plug().Link().Mode(), modeConfirmed ? ModeOf(before.mode) : UnitMode::kUnknown);
  }
}

// The same request again while the unit's data is unchanged (its answer
// the same bytes as the one before), 1 to 30 s after the last: each one
// takes the answer that came for it.
TEST(HardwareLinkFaults, ARequestRepeatedOverUnchangedDataTakesItsAnswerEachTime) {
  struct Case {
    const char* name;
    json request;
    std::string operation;
    std::string taken;  // the log line of what each one takes in
  };
  const Case cases[] = {
      {"voice import",
       {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", "import"}},
       "importFromHardwareComplete",
       "SysEx: import from TX81Z (vmem) wrote 32 file(s)"},
      {"pced read", {{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump",
       "Performance: read from the TX81Z"},
      {"voice edit buffer read", {{"operation", "requestHardwareDump"}, {"kind", "vced"}}, "requestHardwareDump",
       "SysExIn: VCED bulk applied"},
      {"table dump", {{"operation", "dumpTableToHardware"}, {"table", "program"}}, "dumpTableToHardware",
       "SysEx: TX81Z transfer complete (3 messages, the unit's copy checked)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    test::LinkedUnitRig rig;
    rig.unit.SetPced(UnitPerformance());
    if (c.operation == "dumpTableToHardware") {
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    rig.Connect();
    json request = c.request;
    if (request.contains("folder")) request["folder"] = rig.VoiceFolder("import").string();
    int ok = 0;
    for (const int64_t gapMs : {int64_t{1000}, int64_t{3000}, int64_t{10000}, int64_t{30000}, int64_t{1000}}) {
      const std::size_t takenBefore = log.Lines(c.taken).size();
      json result = nullptr;
      for (const json& r : rig.Ask(request)) {
        if (r.value("operation", "") == c.operation && !r.value("reading", false)) result = r;
      }
      if (result.is_null()) result = rig.IdleUntilResult(c.operation, 300000);
      // A plain dump request's answer is taken once it has come.
      for (const int64_t end = rig.now + 10000; log.Lines(c.taken).size() == takenBefore && rig.now < end;) {
        rig.Tick();
      }
      const bool taken = log.Lines(c.taken).size() == takenBefore + 1;
      EXPECT_TRUE(taken) << result.dump();
      ok += result.value("status", "") == "ok" && taken;
      rig.Idle(gapMs);
    }
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(log.Lines("SysEx: import from TX81Z (vmem) timed out"), Lines{});
  }
}

// PLAY pressed on the unit's panel soon after a read, a voice import or a
// Performance send: the unit announces its new mode with the edit buffer
// the link has just read (the same bytes as an answer it took). Within 2 s
// the link's mode is the unit's (or unknown), and a "pced" read then leaves
// the unit in the mode it was in.
TEST(HardwareLinkFaults, APlayPressedOnTheUnitAfterAJobIsFollowed) {
  struct Operation {
    const char* name;
    json request;
    std::string operation;
    bool performanceOnly;
  };
  const Operation operations[] = {
      {"pced read", {{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump", false},
      {"voice import",
       {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", "import"}},
       "importFromHardwareComplete",
       false},
      {"Performance send", {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}}, "sendPerformanceToHardware",
       true},
  };
  for (const Operation& operation : operations) {
    for (const bool performanceMode : {false, true}) {
      if (operation.performanceOnly && !performanceMode) continue;
      for (const int64_t offsetMs : {200, 500, 1000, 2000, 4000, 8000}) {
        SCOPED_TRACE(testing::Message() << operation.name << (performanceMode ? ", performance" : ", single")
                                        << " mode, PLAY at " << offsetMs << " ms");
        test::LinkedUnitRig rig;
        if (performanceMode) {
          ASSERT_EQ(
              rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
              "ok");
        }
        rig.unit.SetPced(UnitPerformance());
        rig.Connect();
        json request = operation.request;
        if (request.contains("folder")) request["folder"] = rig.VoiceFolder("import").string();
        rig.Ask(request);
        ASSERT_EQ(rig.IdleUntilResult(operation.operation, 300000).value("status", ""), "ok");
        // Once the link has brought the unit back where a change of its own
        // moved it (the send's Memory Protect switches drop it into single
        // mode).
        const auto settled = [&rig] {
          const UnitMode unit = ModeOf(rig.unit.mode);
          return rig.Plug().Link().ModeSwitch() == nullptr && !rig.unit.HasPendingAnswers() &&
                 rig.Plug().Link().Mode() == unit;
        };
        for (const int64_t end = rig.now + 20000; !settled() && rig.now < end;) rig.Tick();
        ASSERT_TRUE(settled());
        rig.Idle(offsetMs);
        const Mode before = rig.unit.mode;
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, true)});
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, false)});
        rig.Idle(2000);
        // Where the press came within the announcement window of the link's
        // own SYS change (the send's Memory Protect on), the link takes the
        // unit's announcement for its reaction to that change and presses it
        // back into the mode the plug-in plays.
        const Mode flipped = rig.unit.mode;
        EXPECT_TRUE(flipped != before || operation.performanceOnly);
        const UnitMode unitMode = ModeOf(flipped);
        const UnitMode linkMode = rig.Plug().Link().Mode();
        EXPECT_TRUE(linkMode == unitMode || linkMode == UnitMode::kUnknown)
            << "the link holds " << UnitModeName(linkMode) << " mode, the unit is in " << UnitModeName(unitMode);
        rig.Results();
        rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}});
        const json read = rig.IdleUntilResult("requestHardwareDump", 300000);
        EXPECT_EQ(read.value("status", ""), "ok") << read.dump();
        rig.Idle(2000);
        EXPECT_EQ(rig.unit.mode, flipped);
        EXPECT_EQ(rig.Plug().Link().Mode(), unitMode);
      }
    }
  }
}

// PLAY pressed on the unit's panel between a "pced" read's last check (the
// unit's Performance edit buffer read back) and the read's end, at every
// other idle tick of that time and a little before and after, from either
// mode.
// The unit's announcement is never dropped, and the mode the read leaves
// the link in never replaces it: announced while the read runs, the read
// takes it (it cannot tell the panel's press from a late one of its own),
// brings the unit back and ends "ok" in the mode it found; announced once
// the read has ended, the link follows it. Either way the link then holds
// the mode the unit is in.
TEST(HardwareLinkFaults, APlayPressedOnTheUnitBetweenAReadsLastCheckAndItsEndIsFollowed) {
  const json read = {{"operation", "requestHardwareDump"}, {"kind", "pced"}};
  for (const bool performanceMode : {false, true}) {
    // One read without the press tells when its last check was asked and
    // when it ended (in simulated time the runs are the same until the press).
    const auto start = [performanceMode](test::LinkedUnitRig& rig) {
      if (performanceMode) {
        ASSERT_EQ(
            rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
            "ok");
      }
      rig.unit.SetPced(UnitPerformance());
      rig.unit.programTable128 = 127;
      rig.Connect();
    };
    int64_t lastCheckMs = -1;
    int64_t endMs = -1;
    {
      test::LinkedUnitRig rig;
      start(rig);
      const int64_t begin = rig.now;
      std::size_t heard = 0;
      rig.afterTick = [&] {
        if (rig.unit.heard.size() == heard) return;
        heard = rig.unit.heard.size();
        if (rig.unit.heard.back() == BuildUniversalRequest(0, kPcedHeader)) lastCheckMs = rig.now - begin;
      };
      rig.Ask(read);
      ASSERT_EQ(rig.IdleUntilResult("requestHardwareDump", 300000).value("status", ""), "ok");
      endMs = rig.now - begin;
      ASSERT_GT(lastCheckMs, 0);
    }
    for (int64_t offsetMs = lastCheckMs - 100; offsetMs <= endMs + 100; offsetMs += 40) {
      SCOPED_TRACE(testing::Message() << (performanceMode ? "performance" : "single") << " mode, PLAY "
                                      << offsetMs - lastCheckMs << " ms after the last check was asked, "
                                      << endMs - offsetMs << " ms before the read ended");
      test::LinkedUnitRig rig;
      start(rig);
      const Mode modeBefore = rig.unit.mode;
      const int64_t begin = rig.now;
      bool pressed = false;
      std::size_t heardBeforePress = 0;
      int64_t announcedMs = -1;  // by then the unit had said what the press made of it
      rig.afterTick = [&] {
        if (pressed) {
          if (announcedMs < 0 && rig.unit.heard.size() > heardBeforePress && !rig.unit.HasPendingAnswers()) {
            announcedMs = rig.now;
          }
          return;
        }
        if (rig.now - begin < offsetMs) return;
        pressed = true;
        heardBeforePress = rig.unit.heard.size();
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, true)});
        rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, false)});
      };
      rig.Ask(read);
      const json result = rig.IdleUntilResult("requestHardwareDump", 300000);
      ASSERT_TRUE(result.is_object());
      const Mode modeAtResult = rig.unit.mode;
      // Said before the read ended, the announcement was the read's to take
      // (the plug-in reads it after the job's step of that tick).
      const bool announcedDuringTheRead = announcedMs >= 0 && announcedMs < rig.now;
      for (const int64_t end = rig.now + 5000; !pressed && rig.now < end;) rig.Tick();
      rig.Idle(3000);
      ASSERT_TRUE(pressed);
      const UnitMode linkMode = rig.Plug().Link().Mode();
      if (result.value("status", "") == "ok") {
        EXPECT_EQ(linkMode, ModeOf(rig.unit.mode))
            << "the link holds " << UnitModeName(linkMode) << " mode, the unit is in "
            << UnitModeName(ModeOf(rig.unit.mode));
        if (announcedDuringTheRead) {
          EXPECT_EQ(modeAtResult, modeBefore) << "\"ok\" with the unit in the other mode";
        }
      } else {
        EXPECT_NE(result.value("message", "").find(performanceMode ? "its performance mode" : "its single mode"),
                  std::string::npos)
            << result.dump();
        EXPECT_TRUE(linkMode == UnitMode::kUnknown || linkMode == ModeOf(rig.unit.mode));
      }
    }
  }
}

// A bulk after a read that may be a late copy of its answer or the unit
// announcing the other mode leaves the link's mode unknown: with the plug-in
// playing a Performance, a voice edit buffer read whose answer the wire
// doubled; playing a Single, a performance-memory import whose PCED answers
// came so late that the one to its last repeat arrived after it. The unit
// may be in either mode then (its own announcement lost). A "pced" read or a
// performance-memory import asked next first learns the mode the unit is in
// (one PLAY press and back), then reads it and leaves it there, as it was.
TEST(HardwareLinkFaults, AJobAskedWhileTheUnitsModeIsUnknownLeavesTheUnitInItsOwnMode) {
  struct Operation {
    const char* name;
    json request;
    std::string result;
  };
  const Operation operations[] = {
      {"pced read", {{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump"},
      {"performance-memory import",
       {{"operation", "importFromHardware"}, {"kind", "pmem"}, {"folder", "memories"}},
       "importFromHardwareComplete"},
  };
  for (const Operation& operation : operations) {
    for (const bool playsPerformance : {false, true}) {
      for (const bool unitInTheOtherMode : {false, true}) {
        SCOPED_TRACE(testing::Message() << operation.name << ", playing a "
                                        << (playsPerformance ? "Performance" : "Single") << ", the unit in the "
                                        << (unitInTheOtherMode ? "other" : "same") << " mode");
        test::LinkedUnitRig rig;
        if (playsPerformance) {
          ASSERT_EQ(
              rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
              "ok");
        }
        rig.unit.SetPced(UnitPerformance());
        rig.Connect();
        const Mode target = playsPerformance ? Mode::kPerformance : Mode::kSingle;
        ASSERT_EQ(rig.unit.mode, target);
        rig.unit.wireFault = [playsPerformance](const std::vector<uint8_t>& bytes, Leg leg) {
          if (leg != Leg::kAnswer) return test::SimulatedTx81z::WireFault{};
          if (playsPerformance) return test::SimulatedTx81z::WireFault{2, 0};
          const bool pced = ClassifySysEx(bytes.data(), bytes.size()).kind == SysExKind::kPcedBulk;
          return test::SimulatedTx81z::WireFault{-1, pced ? 2500 : 0};
        };
        if (playsPerformance) {
          rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "vced"}});
        } else {
          rig.Ask({{"operation", "importFromHardware"},
                   {"kind", "pmem"},
                   {"folder", rig.PerformanceFolder("before").string()}});
          rig.IdleUntilResult("importFromHardwareComplete", 900000);
        }
        for (const int64_t end = rig.now + 10000; rig.Plug().Link().Mode() != UnitMode::kUnknown && rig.now < end;) {
          rig.Tick();
        }
        ASSERT_EQ(rig.Plug().Link().Mode(), UnitMode::kUnknown);
        rig.unit.wireFault = nullptr;
        while (rig.unit.HasPendingAnswers()) rig.Tick();
        rig.Idle(1000);
        rig.Results();
        if (unitInTheOtherMode) rig.unit.mode = playsPerformance ? Mode::kSingle : Mode::kPerformance;
        const UnitState before = StateOf(rig.unit);

        json request = operation.request;
        if (request.contains("folder")) request["folder"] = rig.PerformanceFolder("memories").string();
        // The job starts once the link knows the mode.
        EXPECT_EQ(rig.Ask(request), std::vector<json>{});
        const json started = rig.IdleUntilResult(request["operation"], 10000);
        EXPECT_EQ(started.value("status", ""), "ok") << started.dump();
        if (started.value("status", "") != "ok") continue;
        const json result = rig.IdleUntilResult(operation.result, 600000);
        ASSERT_TRUE(result.is_object()) << "no result";
        EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
        rig.Idle(2000);
        EXPECT_TRUE(StateOf(rig.unit) == before) << "the unit is left as it was, in its own mode";
        EXPECT_EQ(rig.Plug().Link().Mode(), ModeOf(before.mode));
        if (operation.result == "importFromHardwareComplete") {
          EXPECT_EQ(result.value("written", 0), 24) << result.dump();
        } else {
          std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
          const PendingPerformance& read = rig.Plug().PerformanceUi().mPendingPerformance;
          EXPECT_TRUE(read.active);
          EXPECT_EQ(read.performance.common, UnitPerformance());
          EXPECT_EQ(read.performance.partVoices[1], test::SimulatedTx81z::MemoryVoice(40));
        }
      }
    }
  }
}

// The result that ends what request asked for: its operation answer (not
// the one that says a read has begun), or a refusal under the request's own
// operation. Null when none came.
json FinalResult(test::LinkedUnitRig& rig, const json& request, const std::string& answer) {
  const auto ends = [&](const json& result) {
    const std::string operation = result.value("operation", "");
    return (operation == answer && !result.value("reading", false)) ||
           (operation == request.value("operation", "") && result.value("status", "") != "ok");
  };
  for (const json& result : rig.Ask(request)) {
    if (ends(result)) return result;
  }
  for (const int64_t end = rig.now + 300000; rig.now < end;) {
    rig.Tick();
    for (const json& result : rig.Results()) {
      if (ends(result)) return result;
    }
  }
  return nullptr;
}

// Links the rig to its unit with the link not knowing the unit's mode: the
// unit takes each PLAY press of the link's twice, so it never stays in the
// mode the link presses for, and the link gives up. Presses arrive once
// again afterwards.
void ConnectWithTheUnitsModeUnknown(test::LinkedUnitRig& rig) {
  rig.unit.doubledPressCounts = true;
  rig.unit.wireFault = [](const std::vector<uint8_t>& bytes, Leg leg) {
    const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
    const bool press = info.kind == SysExKind::kRemoteSwitch && info.address == 0x44 && info.value != 0;
    return test::SimulatedTx81z::WireFault{leg == Leg::kToUnit && press ? 2 : -1, 0};
  };
  rig.SelectPort("in", test::LinkedUnitRig::kPort);
  rig.SelectPort("out", test::LinkedUnitRig::kPort);
  HardwareLink& link = rig.Plug().Link();
  const auto gaveUp = [&link] {
    return link.LearnedChannel() >= 0 && link.ModeSwitch() == nullptr && link.Mode() == UnitMode::kUnknown;
  };
  for (const int64_t end = rig.now + 30000; !gaveUp() && rig.now < end;) rig.Tick();
  ASSERT_TRUE(gaveUp());
  rig.unit.wireFault = nullptr;
  rig.unit.doubledPressCounts = false;
  rig.Idle(1000);
  rig.Results();
}

// The link's mode unknown, the unit in single or performance mode: a "pced"
// read and a voice import leave the unit in the mode it was in, a
// Performance send (Memory Protect on, which the send switches, or off)
// leaves it in performance mode and a voice send in single mode, and the
// link knows the mode after each. Where the unit's word on the first PLAY
// press is lost, the unit's answer to a SYS setup request tells the link
// so before it presses again: the second press takes the unit back, its
// word tells the mode, and the read goes on in it.
TEST(HardwareLinkFaults, WorkAskedWhileTheUnitsModeIsUnknownLeavesTheUnitInTheRightModeAndTheLinkKnowingIt) {
  const json read = {{"operation", "requestHardwareDump"}, {"kind", "pced"}};
  const json send = {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}};
  struct Case {
    const char* name;
    json request;
    std::string answer;             // the operation of the result that ends it
    std::optional<Mode> sendsInto;  // a send's mode; else the unit keeps its own
    bool memoryProtect = true;
    bool firstWordLost = false;
  };
  const Case cases[] = {
      {"pced read", read, "requestHardwareDump", std::nullopt},
      {"voice import",
       {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", "import"}},
       "importFromHardwareComplete",
       std::nullopt},
      {"Performance send", send, "sendPerformanceToHardware", Mode::kPerformance},
      {"Performance send, Memory Protect off", send, "sendPerformanceToHardware", Mode::kPerformance, false},
      {"voice send", {{"operation", "dumpVoiceToHardware"}}, "dumpVoiceToHardware", Mode::kSingle},
      {"pced read, the word on the first press lost", read, "requestHardwareDump", std::nullopt, true, true},
  };
  for (const Mode unitMode : {Mode::kSingle, Mode::kPerformance}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (unitMode == Mode::kSingle ? ", single" : ", performance")
                                      << " mode");
      test::LinkedUnitRig rig;
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
      rig.unit.SetPced(UnitPerformance());
      rig.unit.memoryProtect = c.memoryProtect;
      ConnectWithTheUnitsModeUnknown(rig);
      rig.unit.mode = unitMode;
      const UnitState before = StateOf(rig.unit);
      int playPresses = 0;
      if (c.firstWordLost) {
        rig.unit.wireFault = [&playPresses](const std::vector<uint8_t>& bytes, Leg leg) {
          const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
          if (leg == Leg::kToUnit && info.kind == SysExKind::kRemoteSwitch && info.address == 0x44 && info.value != 0) {
            ++playPresses;
          }
          return test::SimulatedTx81z::WireFault{leg == Leg::kAnnouncement && playPresses == 1 ? 0 : -1, 0};
        };
      }
      json request = c.request;
      if (request.contains("folder")) request["folder"] = rig.VoiceFolder("import").string();
      const json result = FinalResult(rig, request, c.answer);
      ASSERT_TRUE(result.is_object()) << "no result";
      rig.Idle(3000);
      // The link knows the mode the unit is in.
      EXPECT_EQ(rig.Plug().Link().Mode(), ModeOf(rig.unit.mode));
      EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
      if (c.firstWordLost) {
        EXPECT_GE(playPresses, 2);
      }
      if (c.sendsInto) {
        EXPECT_EQ(rig.unit.mode, *c.sendsInto);
      } else {
        EXPECT_TRUE(StateOf(rig.unit) == before) << "the unit is left as it was, in its own mode";
      }
    }
  }
}

// Work asked while the link does not know the unit's mode, of a unit that
// does not answer (it hears, its MIDI OUT failed), of one whose every word
// comes 1 s late, and with the first PLAY press of the search lost on the
// wire: a "pced" read, a voice import, a Performance send and a voice send,
// the unit in either mode. Each ends refused or "error" with the unit
// exactly as it was (mode, memories, edit buffers, table entry, settings),
// or "ok" with the unit and the link agreeing on its mode. A read or an
// import changes nothing on the unit; where the search lost a press, whether
// the unit took it cannot be told, and its message says that the unit's
// mode may have changed (the second press moved it). A unit that does not
// answer is not pressed at all, and the refusal says so.
TEST(HardwareLinkFaults, WorkAskedWhileTheModeIsUnknownNeverChangesAUnitItCannotHear) {
  enum class Fault { kNoAnswer, kLateWords, kFirstPressLost };
  struct Operation {
    const char* name;
    json request;
    std::string answer;
    std::optional<Mode> sendsInto;
  };
  const Operation operations[] = {
      {"pced read", {{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump", std::nullopt},
      {"voice import",
       {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", "import"}},
       "importFromHardwareComplete",
       std::nullopt},
      {"Performance send",
       {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"pmemSlot", 2}},
       "sendPerformanceToHardware",
       Mode::kPerformance},
      {"voice send", {{"operation", "dumpVoiceToHardware"}}, "dumpVoiceToHardware", Mode::kSingle},
  };
  for (const Fault fault : {Fault::kNoAnswer, Fault::kLateWords, Fault::kFirstPressLost}) {
    for (const Operation& operation : operations) {
      for (const Mode unitMode : {Mode::kSingle, Mode::kPerformance}) {
        const char* faultName = fault == Fault::kNoAnswer    ? "does not answer"
                                : fault == Fault::kLateWords ? "words 1 s late"
                                                             : "first press lost";
        SCOPED_TRACE(testing::Message() << operation.name << ", " << faultName << ", "
                                        << (unitMode == Mode::kSingle ? "single" : "performance") << " mode");
        test::LinkedUnitRig rig;
        ASSERT_EQ(
            rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
            "ok");
        rig.unit.SetPced(UnitPerformance());
        ConnectWithTheUnitsModeUnknown(rig);
        rig.unit.mode = unitMode;
        const UnitState before = StateOf(rig.unit);
        const bool memoryProtectBefore = rig.unit.memoryProtect;
        const int masterTuneBefore = rig.unit.masterTune;
        const std::size_t heardBefore = rig.unit.heard.size();
        int playPresses = 0;
        switch (fault) {
          case Fault::kNoAnswer: rig.unit.answersNothing = true; break;
          case Fault::kLateWords: rig.unit.answerDelayMs = 1000; break;
          case Fault::kFirstPressLost:
            rig.unit.wireFault = [&playPresses](const std::vector<uint8_t>& bytes, Leg leg) {
              const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
              const bool press = leg == Leg::kToUnit && info.kind == SysExKind::kRemoteSwitch &&
                                 info.address == 0x44 && info.value != 0;
              return test::SimulatedTx81z::WireFault{press && ++playPresses == 1 ? 0 : -1, 0};
            };
            break;
        }
        json request = operation.request;
        if (request.contains("folder")) request["folder"] = rig.VoiceFolder("import").string();
        const json result = FinalResult(rig, request, operation.answer);
        ASSERT_TRUE(result.is_object()) << "no result";
        // Late words and answers still arrive, and the link follows them.
        rig.Idle(8000);
        const std::string status = result.value("status", "");
        // A unit that answers, late or after a lost press, is worked with;
        // one that does not is not.
        EXPECT_EQ(status, fault == Fault::kNoAnswer ? "error" : "ok") << result.dump();
        const UnitMode linkMode = rig.Plug().Link().Mode();
        if (status == "ok") {
          EXPECT_EQ(linkMode, ModeOf(rig.unit.mode)) << "\"ok\" with the link in another mode than the unit";
          // No work changes the unit's settings.
          EXPECT_EQ(rig.unit.programChangeSwitchCom, before.programChangeSwitchCom);
          EXPECT_EQ(rig.unit.programTable128, before.programTable128);
          EXPECT_EQ(rig.unit.masterTune, masterTuneBefore);
          if (operation.sendsInto) {
            EXPECT_EQ(rig.unit.mode, *operation.sendsInto);
          } else {
            const bool saysSo = result.value("message", "").find(kModeMayHaveChanged) != std::string::npos;
            EXPECT_EQ(saysSo, fault == Fault::kFirstPressLost) << result.dump();
            UnitState after = StateOf(rig.unit);
            if (saysSo) after.mode = before.mode;
            EXPECT_TRUE(after == before) << "a read or an import changed the unit without saying so: "
                                         << result.dump();
          }
          continue;
        }
        EXPECT_EQ(status, "error") << result.dump();
        EXPECT_TRUE(StateOf(rig.unit) == before) << "refused, with the unit changed: " << result.dump();
        EXPECT_EQ(rig.unit.memoryProtect, memoryProtectBefore);
        EXPECT_EQ(rig.unit.masterTune, masterTuneBefore);
        EXPECT_TRUE(linkMode == UnitMode::kUnknown || linkMode == ModeOf(rig.unit.mode))
            << "the link holds " << UnitModeName(linkMode) << " mode";
        if (fault == Fault::kNoAnswer) {
          const std::string nothing = operation.sendsInto ? "nothing was sent" : "nothing was read";
          EXPECT_EQ(result.value("message", ""),
                    "The TX81Z does not answer, so " + nothing +
                        ". Check that it is on, connected both ways and that Exclusive is on in its SYS setup, then "
                        "try again.");
          for (std::size_t h = heardBefore; h < rig.unit.heard.size(); ++h) {
            const std::vector<uint8_t>& heard = rig.unit.heard[h];
            EXPECT_EQ(heard, BuildUniversalRequest(0, kSystemSetupHeader)) << "the unit was sent more than a request";
          }
        }
      }
    }
  }
}

// A "pced" read asked while the link does not know the unit's mode, the
// unit in either mode, with the search's first PLAY press lost on the wire
// or not, and the unit falling silent at the restoration's first message
// (its MIDI OUT gone; it still hears). The restoration presses for the mode
// the read found all the same, and the read ends "error" naming what the
// unit did not confirm. Where the search lost a press, the mode the read
// found (and put back) may not be the one the unit was in, and the message
// says so too; else the unit is back in its own mode.
TEST(HardwareLinkFaults, AReadAfterTheModeSearchPutsBackTheModeItFoundAndSaysWhenItMayNotBeTheUnitsOwn) {
  const std::vector<uint8_t> restoreBegins = BuildProgramTableEntryChange(0, 127, 127);
  for (const Mode unitMode : {Mode::kSingle, Mode::kPerformance}) {
    for (const bool firstPressLost : {false, true}) {
      SCOPED_TRACE(testing::Message() << (unitMode == Mode::kSingle ? "single" : "performance") << " mode"
                                      << (firstPressLost ? ", the search's first press lost" : ""));
      test::LinkedUnitRig rig;
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
      rig.unit.SetPced(UnitPerformance());
      rig.unit.programTable128 = 127;
      ConnectWithTheUnitsModeUnknown(rig);
      rig.unit.mode = unitMode;
      int playPresses = 0;
      std::size_t restorationFrom = 0;
      rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
        if (leg != Leg::kToUnit) return test::SimulatedTx81z::WireFault{};
        if (bytes == restoreBegins && restorationFrom == 0) {
          restorationFrom = rig.unit.heard.size();
          rig.unit.answersNothing = true;
        }
        const bool lost = IsPlayPress(bytes) && ++playPresses == 1 && firstPressLost;
        return test::SimulatedTx81z::WireFault{lost ? 0 : -1, 0};
      };
      const json result = FinalResult(rig, {{"operation", "requestHardwareDump"}, {"kind", "pced"}},
                                      "requestHardwareDump");
      ASSERT_TRUE(result.is_object()) << "no result";
      rig.Idle(8000);
      ASSERT_GT(restorationFrom, 0u) << "the restoration began";
      const std::string message = result.value("message", "");
      EXPECT_EQ(result.value("status", ""), "error");
      EXPECT_EQ(message.rfind("The TX81Z did not confirm ", 0), 0u) << message;
      const bool saysSo = message.find(kModeMayHaveChanged) != std::string::npos;
      EXPECT_EQ(saysSo, firstPressLost) << message;
      // The search's second press moved a unit whose first press was lost;
      // the read put back the mode it found.
      const Mode other = unitMode == Mode::kSingle ? Mode::kPerformance : Mode::kSingle;
      EXPECT_EQ(rig.unit.mode, firstPressLost ? other : unitMode);
      // The restoration pressed SINGLE and PLAY on the silent unit.
      std::vector<std::vector<uint8_t>> presses;
      for (std::size_t i = restorationFrom; i < rig.unit.heard.size(); ++i) {
        const SysExMessageInfo info = ClassifySysEx(rig.unit.heard[i].data(), rig.unit.heard[i].size());
        if (info.kind == SysExKind::kRemoteSwitch && info.value != 0) presses.push_back(rig.unit.heard[i]);
      }
      std::vector<std::vector<uint8_t>> expected = {BuildRemoteSwitch(0, 0x43, true), BuildRemoteSwitch(0, 0x44, true)};
      if (rig.unit.mode == Mode::kPerformance) expected.push_back(BuildRemoteSwitch(0, 0x44, true));
      EXPECT_EQ(presses, expected);
      const UnitMode linkMode = rig.Plug().Link().Mode();
      EXPECT_TRUE(linkMode == UnitMode::kUnknown || linkMode == ModeOf(rig.unit.mode))
          << "the link holds " << UnitModeName(linkMode) << " mode";
    }
  }
}

// PLAY pressed on the unit's panel: the unit flips its mode and says so.
void PressPlayOnTheUnit(test::LinkedUnitRig& rig) {
  rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, true)});
  rig.system.sent.push_back({test::LinkedUnitRig::kPort, BuildRemoteSwitch(0, 0x44, false)});
}

// The data bytes of the last bulk of this kind the plug-in sent the unit.
std::vector<uint8_t> LastSent(const test::LinkedUnitRig& rig, SysExKind kind, std::size_t size) {
  for (auto sent = rig.system.sent.rbegin(); sent != rig.system.sent.rend(); ++sent) {
    const SysExMessageInfo info = ClassifySysEx(sent->bytes.data(), sent->bytes.size());
    if (info.kind == kind && info.data != nullptr) return {info.data, info.data + size};
  }
  return {};
}

// A voice send and a Performance send, asked while the link holds the other
// mode than the send's (the unit's PLAY pressed on its panel) or none, with
// every word of the unit on time or 1, 1.5 or 2 s late, or with the first
// PLAY press of the switch lost on the wire. The switch presses again only
// once the last press's word has come or is known lost, so a late word is
// never taken for a later press's: each send ends "ok" with the unit in
// the send's mode, the link holding that mode (when the result comes and
// once every late word has arrived) and what was sent in the unit's edit
// buffer; or "error" with the unit exactly as it was.
TEST(HardwareLinkFaults, ASendEndsOkOnlyWithTheUnitInTheSendsModeAndTheLinkKnowingIt) {
  struct Send {
    const char* name;
    json request;
    Mode mode;
  };
  const Send sends[] = {
      {"voice send", {{"operation", "dumpVoiceToHardware"}, {"name", "SENT VOICE"}}, Mode::kSingle},
      {"Performance send",
       {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"pmemSlot", 2}},
       Mode::kPerformance},
  };
  struct Fault {
    const char* name;
    int64_t answerDelayMs;
    bool firstPressLost;
  };
  const Fault faults[] = {{"words on time", 20, false},
                          {"words 1 s late", 1000, false},
                          {"words 1.5 s late", 1500, false},
                          {"words 2 s late", 2000, false},
                          {"first press lost", 20, true}};
  for (const Send& send : sends) {
    const Mode other = send.mode == Mode::kSingle ? Mode::kPerformance : Mode::kSingle;
    for (const bool modeKnown : {true, false}) {
      for (const Fault& fault : faults) {
        SCOPED_TRACE(testing::Message() << send.name << ", the link holding "
                                        << (modeKnown ? "the other mode" : "no mode") << ", " << fault.name);
        test::LinkedUnitRig rig;
        ASSERT_EQ(
            rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
            "ok");
        rig.unit.SetPced(UnitPerformance());
        HardwareLink& link = rig.Plug().Link();
        if (modeKnown) {
          rig.Connect();  // into performance mode, which the plug-in plays
          if (other == Mode::kSingle) PressPlayOnTheUnit(rig);
          const auto followed = [&] { return !rig.unit.HasPendingAnswers() && link.Mode() == ModeOf(other); };
          for (const int64_t end = rig.now + 5000; !followed() && rig.now < end;) rig.Tick();
          ASSERT_TRUE(followed());
          rig.Idle(3000);
        } else {
          ConnectWithTheUnitsModeUnknown(rig);
          rig.unit.mode = other;
        }
        ASSERT_EQ(rig.unit.mode, other);
        rig.Results();
        const UnitState before = StateOf(rig.unit);
        const bool memoryProtectBefore = rig.unit.memoryProtect;
        const int masterTuneBefore = rig.unit.masterTune;
        rig.unit.answerDelayMs = fault.answerDelayMs;
        int playPresses = 0;
        if (fault.firstPressLost) {
          rig.unit.wireFault = [&playPresses](const std::vector<uint8_t>& bytes, Leg leg) {
            const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
            const bool press = leg == Leg::kToUnit && info.kind == SysExKind::kRemoteSwitch &&
                               info.address == 0x44 && info.value != 0;
            return test::SimulatedTx81z::WireFault{press && ++playPresses == 1 ? 0 : -1, 0};
          };
        }
        const json result = FinalResult(rig, send.request, send.request.value("operation", ""));
        ASSERT_TRUE(result.is_object()) << "no result";
        const std::string status = result.value("status", "");
        const Mode unitWhenAnswered = rig.unit.mode;
        const UnitMode linkWhenAnswered = link.Mode();
        // Late words and answers still arrive, and the link follows them.
        rig.Idle(8000);
        if (fault.firstPressLost) {
          EXPECT_GE(playPresses, 2);
        }
        // A unit that answers, late or after a lost press, is worked with.
        EXPECT_EQ(status, "ok") << result.dump();
        if (status == "ok") {
          EXPECT_EQ(unitWhenAnswered, send.mode) << "\"ok\" with the unit in the other mode";
          EXPECT_EQ(linkWhenAnswered, ModeOf(send.mode)) << "\"ok\" with the link holding another mode";
          EXPECT_EQ(rig.unit.mode, send.mode);
          EXPECT_EQ(link.Mode(), ModeOf(send.mode));
          if (send.mode == Mode::kSingle) {
            const std::array<uint8_t, kVcedSize>& vced = rig.unit.Vced();
            const std::array<uint8_t, kAcedSize>& aced = rig.unit.Aced();
            EXPECT_EQ(std::vector<uint8_t>(vced.begin(), vced.end()), LastSent(rig, SysExKind::kVcedBulk, kVcedSize));
            EXPECT_EQ(std::vector<uint8_t>(aced.begin(), aced.end()), LastSent(rig, SysExKind::kAcedBulk, kAcedSize));
          } else {
            const std::array<uint8_t, kPcedSize>& pced = rig.unit.Pced();
            EXPECT_EQ(std::vector<uint8_t>(pced.begin(), pced.end()), LastSent(rig, SysExKind::kPcedBulk, kPcedSize));
          }
          // No send changes the unit's settings.
          EXPECT_EQ(rig.unit.programChangeSwitchCom, before.programChangeSwitchCom);
          EXPECT_EQ(rig.unit.programTable128, before.programTable128);
          EXPECT_EQ(rig.unit.memoryProtect, memoryProtectBefore);
          EXPECT_EQ(rig.unit.masterTune, masterTuneBefore);
          continue;
        }
        EXPECT_EQ(status, "error") << result.dump();
        EXPECT_TRUE(StateOf(rig.unit) == before) << "refused, with the unit changed: " << result.dump();
        EXPECT_EQ(rig.unit.memoryProtect, memoryProtectBefore);
        EXPECT_EQ(rig.unit.masterTune, masterTuneBefore);
      }
    }
  }
}

// A PLAY press that arrives twice flips the unit twice. The link follows
// what the unit last said, also while it keeps quiet after a switch, and
// presses on until the two agree.
TEST(HardwareLinkFaults, APlayPressThatArrivesTwiceIsFollowedUntilTheUnitAgrees) {
  for (const bool performance : {true, false}) {
    SCOPED_TRACE(performance ? "into performance mode" : "into single mode");
    test::LinkedUnitRig rig;
    rig.unit.doubledPressCounts = true;
    if (!performance) {
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
    }
    {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      rig.Plug().EmulatedUnit().mSelectedSingleVoiceNumber = 3;
    }
    rig.Connect();
    ASSERT_EQ(rig.unit.mode, performance ? Mode::kSingle : Mode::kPerformance);
    bool doubledOne = false;
    rig.unit.wireFault = [&doubledOne](const std::vector<uint8_t>& bytes, Leg leg) {
      const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
      if (leg == Leg::kToUnit && !doubledOne && info.kind == SysExKind::kRemoteSwitch && info.address == 0x44 &&
          info.value != 0) {
        doubledOne = true;
        return test::SimulatedTx81z::WireFault{2, 0};
      }
      return test::SimulatedTx81z::WireFault{};
    };
    // The page switches what plays; the link brings the unit along.
    test::LogCapture log;
    ASSERT_EQ(rig.Ask({{"operation", performance ? "selectPerformance" : "selectSingle"}}).at(0)["status"], "ok");
    test::InstrumentWatch::EditAndHold(rig);
    test::InstrumentWatch watch(rig);
    rig.Idle(12000);
    EXPECT_TRUE(doubledOne);
    EXPECT_EQ(rig.unit.mode, performance ? Mode::kPerformance : Mode::kSingle);
    EXPECT_EQ(rig.Plug().Link().Mode(), performance ? UnitMode::kPerformance : UnitMode::kSingle);
    EXPECT_EQ(rig.Plug().Link().ModeSwitch(), nullptr);
    EXPECT_EQ(AppliedBulks(log), Lines{});
    EXPECT_EQ(watch.Changes(), Lines{});
    EXPECT_TRUE(watch.EditKept());
    EXPECT_GT(watch.Peak(), kSounding);
  }
}

// A unit that takes every PLAY press twice never stays in the mode asked
// for. After the press limit the link takes no mode for granted: the log and
// the page say that the unit's mode is unknown, and the next send starts over.
TEST(HardwareLinkFaults, AUnitThatWillNotStayInTheModeLeavesItUnknown) {
  test::LinkedUnitRig rig;
  rig.unit.doubledPressCounts = true;
  rig.Connect();
  ASSERT_EQ(rig.Plug().Link().Mode(), UnitMode::kSingle);
  rig.unit.wireFault = [](const std::vector<uint8_t>& bytes, Leg leg) {
    const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
    const bool press = info.kind == SysExKind::kRemoteSwitch && info.address == 0x44 && info.value != 0;
    return test::SimulatedTx81z::WireFault{leg == Leg::kToUnit && press ? 2 : -1, 0};
  };
  test::LogCapture log;
  ASSERT_EQ(rig.Ask({{"operation", "selectPerformance"}}).at(0)["status"], "ok");
  rig.Idle(15000);
  EXPECT_EQ(rig.Plug().Link().Mode(), UnitMode::kUnknown);
  EXPECT_EQ(rig.Plug().Link().ModeSwitch(), nullptr);
  EXPECT_EQ(log.Lines("HardwareLink: Performance selected -> the TX81Z did not"),
            Lines{"HardwareLink: Performance selected -> the TX81Z did not stay in performance mode after 6 PLAY "
                  "presses; its mode is unknown"});
  json state = json::object();
  for (const json& document : test::TaggedDocumentsSince(rig.view.scripts, rig.seenStates, 204)) {
    state.merge_patch(document);
  }
  EXPECT_EQ(state.value("hardwareMode", ""), "unknown");
}

// The link opened with both ports and every word of the unit's in: the
// probe has found the channel, the switch into the plug-in's mode has
// ended and nothing is left on the wire.
void OpenTheLink(test::LinkedUnitRig& rig) {
  rig.SelectPort("in", test::LinkedUnitRig::kPort);
  rig.SelectPort("out", test::LinkedUnitRig::kPort);
  HardwareLink& link = rig.Plug().Link();
  const auto atRest = [&] {
    return link.LearnedChannel() >= 0 && link.ModeSwitch() == nullptr && link.QueuedCount() == 0 &&
           !rig.unit.HasPendingAnswers() && !rig.unit.HasLateCopies();
  };
  for (const int64_t end = rig.now + 60000; !atRest() && rig.now < end;) rig.Tick();
  rig.Idle(3000);
  for (const int64_t end = rig.now + 60000; !atRest() && rig.now < end;) rig.Tick();
  ASSERT_TRUE(atRest());
  rig.Results();
}

// After the set-up: unit and link agree, and a "pced" read started now
// finds the unit's mode and leaves the unit in it.
void ExpectOneModeAndAReadThatKeepsIt(test::LinkedUnitRig& rig) {
  const UnitMode linkMode = rig.Plug().Link().Mode();
  EXPECT_EQ(linkMode, ModeOf(rig.unit.mode)) << "the link holds " << UnitModeName(linkMode) << " mode, the unit is in "
                                             << UnitModeName(ModeOf(rig.unit.mode));
  rig.unit.wireFault = nullptr;
  rig.unit.doubledPressCounts = false;
  const UnitState before = StateOf(rig.unit);
  const json result =
      FinalResult(rig, {{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump");
  ASSERT_TRUE(result.is_object()) << "no result";
  EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
  EXPECT_EQ(result.value("message", ""), "") << result.dump();
  rig.Idle(3000);
  EXPECT_TRUE(StateOf(rig.unit) == before) << "the read left the unit changed";
  EXPECT_EQ(rig.Plug().Link().Mode(), ModeOf(rig.unit.mode));
}

// The switch that brings the unit into the plug-in's mode (here performance
// mode) when the link opens, with one of its PLAY presses arriving twice and
// the unit taking it twice, the second copy 0 to 1.5 s after the first: on
// the first press, or on the second (the first press's word lost). Each of
// the unit's words is taken for the press it answers, and the last one says
// where the unit is: the next job never starts with unit and link apart. A
// second word within the press's word wait is pressed back, so the unit
// ends in performance mode.
TEST(HardwareLinkFaults, TheSetUpSwitchWithAPressArrivingTwiceEndsWithUnitAndLinkInOneMode) {
  for (const int doubledPress : {1, 2}) {
    for (int64_t offsetMs = 0; offsetMs <= 1500; offsetMs += 100) {
      SCOPED_TRACE(testing::Message() << "press " << doubledPress << " arrives twice, " << offsetMs << " ms apart");
      test::LinkedUnitRig rig;
      ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
                "ok");
      rig.unit.SetPced(UnitPerformance());
      rig.unit.doubledPressCounts = true;
      int presses = 0;
      rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
        if (leg == Leg::kToUnit && IsPlayPress(bytes)) {
          return test::SimulatedTx81z::WireFault{++presses == doubledPress ? 2 : -1, offsetMs};
        }
        const bool firstWordLost = doubledPress == 2 && leg == Leg::kAnnouncement && presses == 1;
        return test::SimulatedTx81z::WireFault{firstWordLost ? 0 : -1, 0};
      };
      OpenTheLink(rig);
      EXPECT_GE(presses, doubledPress);
      if (offsetMs < UnitModeSearch::kWordWaitMs - 100) {
        EXPECT_EQ(rig.unit.mode, Mode::kPerformance);
      }
      ExpectOneModeAndAReadThatKeepsIt(rig);
    }
  }
}

// The same switch falling back to Program Change after two presses: the
// first press's word is lost, and so are the unit's answers to the SYS setup
// requests that follow; the word on the second press (the one that takes a
// unit that still hears back) is on its way when the fallback begins and
// comes 0 to 3 s late, before what the unit says of the Program Change
// sequence or after it. The plug-in plays a Single (the unit in performance
// mode, the link's SYS TUNE lost) or a Performance, and the late word says
// the other mode. It is taken for the press it answers, not for the unit
// switching itself: unit and link end in the plug-in's mode.
TEST(HardwareLinkFaults, TheSetUpSwitchTakesAWordPastItsFallbackForThePressItAnswers) {
  for (const bool playsPerformance : {false, true}) {
    for (const bool overtaken : {false, true}) {
      for (int64_t lateMs = 0; lateMs <= 3000; lateMs += 250) {
        SCOPED_TRACE(testing::Message() << (playsPerformance ? "a Performance" : "a Single") << ", the word " << lateMs
                                        << " ms late" << (overtaken ? ", after what the unit says next" : ""));
        test::LinkedUnitRig rig;
        if (playsPerformance) {
          ASSERT_EQ(
              rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
              "ok");
        }
        rig.unit.SetPced(UnitPerformance());
        rig.unit.mode = Mode::kPerformance;
        int presses = 0;
        std::size_t secondPressAt = 0;
        rig.unit.wireFault = [&](const std::vector<uint8_t>& bytes, Leg leg) {
          const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
          if (leg == Leg::kToUnit) {
            if (IsPlayPress(bytes) && ++presses == 2) secondPressAt = rig.unit.heard.size();
            const bool sysTune = bytes.size() == 8 && bytes[3] == 0x10 && bytes[4] == 0x7B && bytes[5] == 0x00;
            const bool tuneLost = !playsPerformance && sysTune;
            return test::SimulatedTx81z::WireFault{tuneLost ? 0 : -1, 0};
          }
          if (leg == Leg::kAnswer && info.kind == SysExKind::kSystemSetupBulk && presses >= 1) {
            return test::SimulatedTx81z::WireFault{0, 0};
          }
          if (leg == Leg::kAnnouncement && presses == 1) return test::SimulatedTx81z::WireFault{0, 0};
          if (leg == Leg::kAnnouncement && presses == 2 && rig.unit.heard.size() == secondPressAt + 1) {
            return test::SimulatedTx81z::WireFault{-1, lateMs, overtaken};
          }
          return test::SimulatedTx81z::WireFault{};
        };
        OpenTheLink(rig);
        EXPECT_GE(presses, 2);
        EXPECT_EQ(rig.unit.programChangeSwitchCom, true) << "the switch fell back to Program Change";
        EXPECT_EQ(rig.unit.mode, playsPerformance ? Mode::kPerformance : Mode::kSingle);
        ExpectOneModeAndAReadThatKeepsIt(rig);
      }
    }
  }
}

// Without the unit's answers (the usual VST3 set-up, both link ports closed
// and the messages going out through the host; or no MIDI input from the
// unit) a send cannot be checked: the result says so, and this side's copy
// of the unit's banks is not taken for what the unit holds.
TEST(HardwareLinkFaults, ASendThatCannotBeCheckedSaysSoAndIsNotTakenAsStored) {
  struct Case {
    const char* name;
    bool output;
    std::string transport;
  };
  for (const Case& c : {Case{"through the host", false, "host"}, Case{"no MIDI input", true, "port"}}) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    test::LinkedUnitRig rig;
    ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
              "ok");
    {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      rig.Plug().EmulatedUnit().mSelectedSingleVoiceNumber = 3;
    }
    test::InstrumentWatch::EditAndHold(rig);
    test::InstrumentWatch watch(rig);
    if (c.output) rig.SelectPort("out", test::LinkedUnitRig::kPort);
    rig.Idle(3000);
    rig.Results();
    EXPECT_TRUE(rig.Ask({{"operation", "sendPerformanceToHardware"}, {"startSlot", 4}, {"pmemSlot", 2}}).empty());
    // The unit's answers reach the plug-in through the host's MIDI input.
    rig.FromHost(BuildVmemBulk(0, rig.unit.vmem));
    rig.Idle(200);
    rig.FromHost(BuildPmemBulk(0, rig.unit.pmem));
    const json result = rig.IdleUntilResult("sendPerformanceToHardware", 60000);
    rig.Idle(8000);
    EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
    EXPECT_EQ(result.value("transport", ""), c.transport);
    EXPECT_EQ(result.value("checked", true), false) << result.dump();
    EXPECT_EQ(AppliedBulks(log), Lines{});
    EXPECT_EQ(watch.Changes(), Lines{});
    EXPECT_TRUE(watch.EditKept());
    EXPECT_GT(watch.Peak(), kSounding);
  }
}

// A port change refused while a job reads the unit is answered as that:
// the port list says the selection was refused and why, and no read is
// reported failed (it goes on and ends "ok").
TEST(HardwareLinkFaults, APortChangeRefusedDuringAReadIsAnsweredInThePortList) {
  test::LinkedUnitRig rig;
  rig.unit.SetPced(UnitPerformance());
  rig.Connect();
  ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
  rig.Idle(2000);
  ASSERT_TRUE(rig.Plug().Link().DumpJobActive());
  rig.PortLists();
  rig.SelectPort("out", "");
  EXPECT_EQ(rig.Results(), std::vector<json>{});
  const std::vector<json> lists = rig.PortLists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["selectedOut"], test::LinkedUnitRig::kPort);
  const std::string wait = "Wait for the Performance import and hardware restoration before changing MIDI ports.";
  EXPECT_EQ(lists[0].value("selectRefused", json()), (json{{"direction", "out"}, {"name", ""}, {"message", wait}}));
  EXPECT_FALSE(lists[0].contains("openFailed"));
  EXPECT_EQ(rig.IdleUntilResult("requestHardwareDump", 120000).value("status", ""), "ok");
}

// Ports chosen again right after a read: the unit's SYS setup is what the
// read's last check saw, and it answers the probe all the same (the first
// request, on the channel the unit listens on).
TEST(HardwareLinkFaults, TheProbeRightAfterAReadHearsTheUnitAtOnce) {
  test::LinkedUnitRig rig;
  rig.unit.SetPced(UnitPerformance());
  rig.Connect();
  ASSERT_EQ(rig.Ask({{"operation", "requestHardwareDump"}, {"kind", "pced"}}).size(), 1u);
  ASSERT_EQ(rig.IdleUntilResult("requestHardwareDump", 120000).value("status", ""), "ok");
  rig.SelectPort("in", "");
  rig.Idle(100);
  rig.SelectPort("in", test::LinkedUnitRig::kPort);
  rig.Idle(1400);  // the first request goes out after 500 ms, the next one 1.5 s later
  EXPECT_EQ(rig.Plug().Link().LearnedChannel(), 0);
}

// A write whose Memory Protect setting was not known (no MIDI input from the
// unit) says so alike, from a table and from a file.
TEST(HardwareLinkFaults, AWriteWithMemoryProtectNotKnownSaysSoFromATableAndFromAFile) {
  for (const std::string operation : {"dumpTableToHardware", "dumpSysExFileToHardware"}) {
    SCOPED_TRACE(operation);
    test::LinkedUnitRig rig;
    ASSERT_EQ(rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}}).at(0)["status"],
              "ok");
    rig.SelectPort("out", test::LinkedUnitRig::kPort);
    rig.Idle(3000);
    rig.Results();
    const fs::path file = rig.folder / "bank.syx";
    const std::vector<uint8_t> bulk = BuildVmemBulk(0, rig.unit.vmem);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bulk.data()), static_cast<std::streamsize>(bulk.size()));
    const json request = operation == "dumpTableToHardware"
                             ? json{{"operation", operation}, {"table", "program"}}
                             : json{{"operation", operation}, {"path", file.string()}};
    EXPECT_TRUE(rig.Ask(request).empty());
    const json result = rig.IdleUntilResult(operation, 60000);
    EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
    EXPECT_EQ(result.value("memoryProtectOff", false), true);
    EXPECT_EQ(result.value("memoryProtectUnknown", false), true) << result.dump();
  }
}

}  // namespace
}  // namespace tarn
