// Reading a Performance and its part voices from the simulated TX81Z: every
// request answered or not, lost or doubled on the wire, the unit's settings
// and edit buffers put back and verified afterwards, and the job's end in
// each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "midi/HardwareDumpJob.h"
#include "midi/HardwareLink.h"
#include "midi/MidiPortIo.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn {
namespace {

using test::SimulatedTx81z;
using Bytes = std::vector<uint8_t>;

class HardwareDumpJobTest : public ::testing::Test {
 protected:
  HardwareDumpJobTest() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    io.OpenIn("TX81Z");
    io.OpenOut("TX81Z");
    unit.basicChannel = 3;
    // A Performance the unit can hold: parts 1 and 2 on voices I05 and I12.
    PerformanceCommon common;
    common.parts[0].maxNotes = 4;
    common.parts[0].voiceNumber = 4;
    common.parts[0].outputAssign = 1;
    common.parts[1].maxNotes = 4;
    common.parts[1].voiceNumber = 11;
    unit.SetPced(common);
    unit.programTable128 = 7;
  }

  // Idle ticks of 10 ms until the job ends (or the time is up): the unit
  // hears and answers, the job reads the port and takes its step. What
  // lost says true for is sent but lost on the wire.
  void Run(HardwareDumpJob& job, int64_t limitMs = 600000, const std::function<void()>& each = {},
           const std::function<bool(const Bytes&)>& lost = {}) {
    for (const int64_t end = now + limitMs; now < end && !job.done;) {
      now += 10;
      unit.Step(now);
      for (Bytes bytes; io.PollIn(bytes);) job.OnSysEx(bytes.data(), bytes.size(), now);
      job.Step(now, [&](const Bytes& b) {
        return (lost && lost(b)) || io.SendOut(b.data(), static_cast<int>(b.size()));
      });
      if (each) each();
    }
  }

  void ExpectUnitAsBefore(const std::array<uint8_t, kVcedSize>& vced, const std::array<uint8_t, kAcedSize>& aced,
                          const std::array<uint8_t, kPcedSize>& pced) {
    EXPECT_EQ(unit.programTable128, 7);
    EXPECT_FALSE(unit.programChangeSwitchCom);
    EXPECT_EQ(unit.Vced(), vced);
    EXPECT_EQ(unit.Aced(), aced);
    EXPECT_EQ(unit.Pced(), pced);
  }

  platform::FakeMidiSystem system;
  MidiPortIo io{system};
  SimulatedTx81z unit{system, "TX81Z", "TX81Z"};
  UnitExchanges exchanges;
  int64_t now = 1000;
};

TEST_F(HardwareDumpJobTest, ReadsTheCurrentPerformanceWithItsPartVoicesAndRestoresThePerformanceMode) {
  unit.mode = SimulatedTx81z::Mode::kPerformance;
  const auto vced = unit.Vced();
  const auto aced = unit.Aced();
  const auto pced = unit.Pced();
  HardwareDumpJob job(3, false, true, exchanges);
  Run(job);
  ASSERT_TRUE(job.done);
  EXPECT_EQ(job.error, "");
  EXPECT_TRUE(job.restoreConfirmed);
  ASSERT_EQ(job.performances.size(), 1u);
  const Performance& read = job.performances[0];
  EXPECT_EQ(read.common.parts[1].voiceNumber, 11);
  EXPECT_EQ(read.partVoices[0], SimulatedTx81z::MemoryVoice(4));
  EXPECT_EQ(read.partVoices[1], SimulatedTx81z::MemoryVoice(11));
  EXPECT_EQ(PartSourceHardwareName(read.sources[1]), "SIM 12");
  EXPECT_EQ(read.pan[0], -100);
  EXPECT_EQ(read.programTable[127], 7);
  EXPECT_TRUE(read.tuning.octaveValid);
  // One fetch per voice number: I05, I12 and I01 (the six parts without notes).
  EXPECT_EQ(job.fetchIndex, 3);
  EXPECT_EQ(read.partVoices[7], SimulatedTx81z::MemoryVoice(0));
  ExpectUnitAsBefore(vced, aced, pced);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  EXPECT_EQ(DumpJobResult(job), nlohmann::json({{"operation", "requestHardwareDump"}, {"status", "ok"},
                                                {"reading", false}, {"kind", "pced"}}));
  // Every message went out on the job's channel: requests F0 43 23 ..,
  // parameters F0 43 13 .., Program Change C3 7F.
  for (const Bytes& heard : unit.heard) {
    EXPECT_EQ(heard[0] == 0xF0 ? heard[2] & 0x0F : heard[0] & 0x0F, 3);
  }
}

TEST_F(HardwareDumpJobTest, AUnitInSingleModeIsVerifiedByItsEditBuffersWithoutPlayPresses) {
  unit.mode = SimulatedTx81z::Mode::kSingle;
  const auto vced = unit.Vced();
  const auto aced = unit.Aced();
  const auto pced = unit.Pced();
  HardwareDumpJob job(3, false, false, exchanges);
  int pressesAfterRestore = -1;
  Run(job, 600000, [&] {
    if (job.phase >= 3 && pressesAfterRestore < 0) pressesAfterRestore = static_cast<int>(unit.heard.size());
  });
  EXPECT_EQ(job.error, "");
  EXPECT_TRUE(job.restoreConfirmed);
  EXPECT_EQ(job.mode.Presses(), 0);
  ExpectUnitAsBefore(vced, aced, pced);
  // After the restoration only the requests that read back what it put
  // back went out: the voice edit buffer's and the PCED's.
  ASSERT_GT(pressesAfterRestore, 0);
  EXPECT_EQ(std::vector<Bytes>(unit.heard.begin() + pressesAfterRestore, unit.heard.end()),
            (std::vector<Bytes>{BuildAcedRequest(3), BuildUniversalRequest(3, kPcedHeader)}));
}

TEST_F(HardwareDumpJobTest, APerformanceMemoryImportFetchesEveryVoiceItsTwentyFourEntriesPlay) {
  HardwareDumpJob job(3, true, false, exchanges);
  Run(job, 1200000);
  EXPECT_EQ(job.error, "");
  ASSERT_EQ(job.performances.size(), 24u);
  // Entry i plays voice i on its first part and voice 0 on the others.
  ASSERT_EQ(job.fetchList.size(), 24u);
  EXPECT_EQ(job.fetchList[0].parts.size(), 1u + 24u * 7u);
  EXPECT_EQ(job.performances[17].common.parts[0].voiceNumber, 17);
  EXPECT_EQ(job.performances[17].partVoices[0], SimulatedTx81z::MemoryVoice(17));
  EXPECT_EQ(DumpJobResult(job)["operation"], "importFromHardwareComplete");
  EXPECT_EQ(DumpJobResult(job)["kind"], "pmem");
}

TEST_F(HardwareDumpJobTest, EndsOnTheFirstFailureAndRestoresTheUnitOnceItWasChanged) {
  struct Case {
    const char* name;
    std::function<void(SimulatedTx81z&)> fault;
    std::string error;
    bool restoreNeeded;
  };
  // A unit that stays silent confirms nothing the restoration put back.
  const std::string restoreSuffix =
      " The TX81Z did not confirm its program change table entry 128, its PGM CHANGE SW setting, its single mode, "
      "its voice edit buffer and its Performance edit buffer.";
  const Case cases[] = {
      {"silent", [](SimulatedTx81z& u) { u.answersNothing = true; }, HardwareDumpJob::kTimedOut, false},
      {"bad checksums", [](SimulatedTx81z& u) { u.wrongChecksum = true; }, HardwareDumpJob::kTimedOut, false},
      // Eight answers cover the reads (the voice edit buffer is two); it then
      // stops for good during the part voices, and the restoration cannot
      // be verified either.
      {"stops half way", [](SimulatedTx81z& u) { u.answersLeft = 10; }, std::string(HardwareDumpJob::kTimedOut) +
                                                                           restoreSuffix, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeMidiSystem sys;
    sys.inputs = sys.outputs = {"TX81Z"};
    MidiPortIo ports(sys);
    ports.OpenIn("TX81Z");
    ports.OpenOut("TX81Z");
    SimulatedTx81z tx(sys, "TX81Z", "TX81Z");
    PerformanceCommon common;
    common.parts[0].maxNotes = 1;
    tx.SetPced(common);
    c.fault(tx);
    UnitExchanges ledger;
    HardwareDumpJob job(0, false, false, ledger);
    for (int64_t t = 0; t < 600000 && !job.done; t += 10) {
      tx.Step(t);
      for (Bytes bytes; ports.PollIn(bytes);) job.OnSysEx(bytes.data(), bytes.size(), t);
      job.Step(t, [&](const Bytes& b) { return ports.SendOut(b.data(), static_cast<int>(b.size())); });
    }
    EXPECT_TRUE(job.done);
    EXPECT_EQ(job.error, c.error);
    EXPECT_EQ(job.restoreNeeded, c.restoreNeeded);
    EXPECT_FALSE(job.restoreConfirmed);
    EXPECT_EQ(DumpJobResult(job)["status"], "error");
    EXPECT_EQ(DumpJobResult(job)["message"], c.error);
  }
}

TEST_F(HardwareDumpJobTest, ATimeOutWhileFetchingRestoresTheUnitAndReportsOnlyTheTimeOut) {
  unit.mode = SimulatedTx81z::Mode::kPerformance;
  const auto pced = unit.Pced();
  HardwareDumpJob job(3, false, true, exchanges);
  bool resumed = false;
  Run(job, 600000, [&] {
    if (job.phase == 1 && job.fetchIndex == 1) unit.answersNothing = true;
    if (job.phase == 2 && !resumed) {
      resumed = true;
      unit.answersNothing = false;
    }
  });
  EXPECT_EQ(job.error, HardwareDumpJob::kTimedOut);
  EXPECT_TRUE(job.restoreConfirmed);
  EXPECT_TRUE(DumpJobLeftUnitAsItWas(job));
  EXPECT_EQ(unit.Pced(), pced);
  EXPECT_EQ(unit.programTable128, 7);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
}

TEST_F(HardwareDumpJobTest, ACancelEndsTheReadButNotTheRestoration) {
  HardwareDumpJob reading(3, false, false, exchanges);
  Run(reading, 400);
  ASSERT_EQ(reading.phase, 0);
  EXPECT_TRUE(reading.Cancel(now));
  EXPECT_TRUE(reading.done);
  EXPECT_EQ(DumpJobResult(reading), nlohmann::json({{"operation", "requestHardwareDump"}, {"status", "cancelled"},
                                                    {"message", "Performance import cancelled."},
                                                    {"reading", false}, {"kind", "pced"}}));

  HardwareDumpJob fetching(3, false, false, exchanges);
  Run(fetching, 600000, [&] {
    if (fetching.phase == 1 && fetching.fetchIndex == 2 && !fetching.cancelled) fetching.Cancel(now);
    if (fetching.phase == 2) {
      EXPECT_FALSE(fetching.Cancel(now)) << "the restoration goes on";
    }
  });
  EXPECT_TRUE(fetching.restoreConfirmed);
  EXPECT_EQ(DumpJobResult(fetching)["status"], "cancelled");
  EXPECT_EQ(fetching.fetchIndex, 2);
}

TEST_F(HardwareDumpJobTest, IgnoresRepliesOfAnotherKindAndAVoiceWithoutItsAced) {
  HardwareDumpJob job(0, false, false, exchanges);
  std::vector<Bytes> sent;
  const auto sender = [&sent](const Bytes& b) {
    sent.push_back(b);
    return true;
  };
  job.Step(0, sender);
  ASSERT_TRUE(job.waiting);
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x20, 0x7E, 'L', 'M', ' ', ' ', '8', '9', '7', '6', 'S', '0', 0xF7}));
  std::array<uint8_t, kPcedSize> pced{};
  ASSERT_TRUE(EncodePced(PerformanceCommon{}, pced));
  const Bytes other = BuildPcedBulk(0, pced);
  job.OnSysEx(other.data(), other.size(), 100);
  EXPECT_TRUE(job.waiting);
  std::array<uint8_t, kSystemSetupSize> setup{};
  setup[3] = 5;  // PGM CHANGE SW has three settings
  const Bytes invalid = BuildUniversalBulk(0, kSystemSetupHeader, setup);
  job.OnSysEx(invalid.data(), invalid.size(), 200);
  EXPECT_EQ(job.error, HardwareDumpJob::kInvalidData);
  EXPECT_TRUE(job.done);

  // Waiting for the voice edit buffer: a VCED bulk alone is not the answer.
  HardwareDumpJob voice(0, false, false, exchanges);
  voice.queue.erase(voice.queue.begin(), voice.queue.begin() + 6);
  voice.Step(0, sender);
  std::array<uint8_t, kVcedSize> vced{};
  std::array<uint8_t, kAcedSize> aced{};
  EncodeVcedAced(VoiceParams(), "X", vced, aced);
  const Bytes vcedBulk = BuildVcedBulk(0, vced);
  const Bytes acedBulk = BuildAcedBulk(0, aced);
  voice.OnSysEx(vcedBulk.data(), vcedBulk.size(), 10);
  EXPECT_TRUE(voice.waiting);
  voice.OnSysEx(acedBulk.data(), acedBulk.size(), 20);
  voice.OnSysEx(vcedBulk.data(), vcedBulk.size(), 30);
  EXPECT_FALSE(voice.waiting);
  EXPECT_EQ(voice.savedVced, vced);
  // No reply at all: the request is sent three times, each time waiting
  // two seconds and the 45-byte answer's wire time.
  HardwareDumpJob late(0, false, false, exchanges);
  sent.clear();
  for (int64_t t = 0; t < 6045; t += 5) late.Step(t, sender);
  EXPECT_FALSE(late.done);
  EXPECT_EQ(sent, std::vector<Bytes>(3, sent[0]));
  late.Step(6045, sender);
  EXPECT_EQ(late.error, HardwareDumpJob::kTimedOut);
}

// Messages the wire loses once each: the read's first request, the setting
// of PGM CHANGE SW, the table entry for I12, the Program Change that
// recalls it, the answer to its voice request, and, while restoring, the
// table entry back and the saved PCED. Each shows in what the unit sends
// back and is sent again; the job reads the right voices and leaves the
// unit as it was.
TEST_F(HardwareDumpJobTest, LostMessagesAreSentAgainAndTheRightVoicesAreRead) {
  unit.mode = SimulatedTx81z::Mode::kPerformance;
  const auto vced = unit.Vced();
  const auto aced = unit.Aced();
  const auto pced = unit.Pced();
  std::vector<Bytes> toLose = {
      BuildUniversalRequest(3, kSystemSetupHeader),
      BuildSystemParamChange(3, kSystemParamProgramChangeMode, 1),
      BuildProgramTableEntryChange(3, 127, 11),
      BuildPcedBulk(3, pced),
  };
  bool entry11Sent = false;
  bool lostRecall = false;
  bool lostRestoringEntry = false;
  HardwareDumpJob job(3, false, true, exchanges);
  Run(job, 600000, {}, [&](const Bytes& b) {
    const auto lost = std::find(toLose.begin(), toLose.end(), b);
    if (lost != toLose.end()) {
      if (*lost == BuildProgramTableEntryChange(3, 127, 11)) entry11Sent = true;
      toLose.erase(lost);
      return true;
    }
    if (entry11Sent && !lostRecall && b == Bytes{0xC3, 0x7F}) return lostRecall = true;
    if (job.phase == 2 && b == BuildProgramTableEntryChange(3, 127, 7) && !lostRestoringEntry) {
      return lostRestoringEntry = true;
    }
    return false;
  });
  ASSERT_TRUE(job.done);
  EXPECT_EQ(job.error, "");
  EXPECT_TRUE(job.restoreConfirmed);
  EXPECT_TRUE(toLose.empty() && lostRecall && lostRestoringEntry) << "every loss happened";
  const Performance& read = job.performances.at(0);
  EXPECT_EQ(read.partVoices[0], SimulatedTx81z::MemoryVoice(4));
  EXPECT_EQ(read.partVoices[1], SimulatedTx81z::MemoryVoice(11));
  EXPECT_EQ(read.partVoices[2], SimulatedTx81z::MemoryVoice(0));
  ExpectUnitAsBefore(vced, aced, pced);
  EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  EXPECT_EQ(DumpJobModeLeft(job), UnitMode::kPerformance);
}

// A setting the read makes to fetch its part voices (PGM CHANGE SW to
// com, table entry 128 to a part's voice) that the unit answers for but
// never takes: the read ends naming it, not as invalid data, and the unit
// is put back as it was.
TEST_F(HardwareDumpJobTest, ASettingTheUnitNeverTakesWhileFetchingIsNamed) {
  struct Case {
    const char* name;
    Bytes setting;  // lost on the wire every time it is sent
    std::string error;
  };
  const Case cases[] = {
      {"table entry 128", BuildProgramTableEntryChange(3, 127, 11),
       "The TX81Z did not take the change to its program change table entry 128, so its part voices could not be "
       "read."},
      {"PGM CHANGE SW", BuildSystemParamChange(3, kSystemParamProgramChangeMode, 1),
       "The TX81Z did not take the change to its PGM CHANGE SW setting, so its part voices could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit.mode = SimulatedTx81z::Mode::kPerformance;
    const auto vced = unit.Vced();
    const auto aced = unit.Aced();
    const auto pced = unit.Pced();
    HardwareDumpJob job(3, false, true, exchanges);
    int lost = 0;
    Run(job, 600000, {}, [&](const Bytes& b) { return b == c.setting && ++lost > 0; });
    ASSERT_TRUE(job.done);
    EXPECT_EQ(lost, kRequestAttempts);
    EXPECT_EQ(job.error, c.error);
    EXPECT_TRUE(job.restoreConfirmed);
    EXPECT_EQ(DumpJobResult(job)["message"], c.error);
    ExpectUnitAsBefore(vced, aced, pced);
    EXPECT_EQ(unit.mode, SimulatedTx81z::Mode::kPerformance);
  }
}

// The restoration brings the unit back to the mode it was in by what it
// announces, not by the presses the job sent: a lost SINGLE key makes the
// restoring PLAY flip a unit that was in single mode into performance mode
// (which the voice edit buffer check alone would not see), a lost PLAY
// press leaves a unit that was in performance mode silent; either way the
// job presses until the unit says it is back.
TEST_F(HardwareDumpJobTest, TheUnitEndsInTheModeItWasInWhenAPressIsLost) {
  struct Case {
    const char* name;
    bool performanceMode;
    Bytes lost;  // the first such message of the restoration
  };
  const Case cases[] = {
      {"single mode, SINGLE key lost", false, BuildRemoteSwitch(3, 0x43, true)},
      {"performance mode, PLAY lost", true, BuildRemoteSwitch(3, 0x44, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit.mode = c.performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle;
    HardwareDumpJob job(3, false, c.performanceMode, exchanges);
    bool lost = false;
    Run(job, 600000, {}, [&](const Bytes& b) {
      if (job.phase < 2 || lost || b != c.lost) return false;
      return lost = true;
    });
    ASSERT_TRUE(lost);
    EXPECT_EQ(job.error, "");
    EXPECT_TRUE(job.restoreConfirmed);
    EXPECT_EQ(unit.mode, c.performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle);
    EXPECT_EQ(DumpJobModeLeft(job), c.performanceMode ? UnitMode::kPerformance : UnitMode::kSingle);
  }
}

// A unit whose every word and answer comes late, up to more than the wait
// after a press: a word still on its way is never taken for the next
// press's. The restoration asks whether the unit still talks before it
// presses again, and brings the unit back with one press at most.
TEST_F(HardwareDumpJobTest, ALateUnitsWordIsTakenForThePressItAnswers) {
  for (const bool performanceMode : {false, true}) {
    for (int64_t delayMs = 700; delayMs <= 1500; delayMs += 100) {
      SCOPED_TRACE(testing::Message() << (performanceMode ? "performance" : "single") << " mode, words " << delayMs
                                      << " ms late");
      platform::FakeMidiSystem sys;
      sys.inputs = sys.outputs = {"TX81Z"};
      MidiPortIo ports(sys);
      ports.OpenIn("TX81Z");
      ports.OpenOut("TX81Z");
      SimulatedTx81z late(sys, "TX81Z", "TX81Z");
      late.basicChannel = 3;
      PerformanceCommon common;
      common.parts[0].maxNotes = 4;
      common.parts[0].voiceNumber = 4;
      common.parts[1].maxNotes = 2;
      common.parts[1].voiceNumber = 40;
      late.SetPced(common);
      late.mode = performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle;
      late.answerDelayMs = delayMs;
      const auto pced = late.Pced();
      UnitExchanges ledger;
      HardwareDumpJob job(3, false, performanceMode, ledger);
      for (int64_t t = 0; t < 600000 && !job.done; t += 10) {
        late.Step(t);
        for (Bytes bytes; ports.PollIn(bytes);) job.OnSysEx(bytes.data(), bytes.size(), t);
        job.Step(t, [&](const Bytes& b) { return ports.SendOut(b.data(), static_cast<int>(b.size())); });
      }
      EXPECT_EQ(job.error, "");
      EXPECT_TRUE(job.restoreConfirmed);
      EXPECT_LE(job.mode.Presses(), 1);
      EXPECT_EQ(late.Pced(), pced);
      EXPECT_EQ(late.mode, performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle);
    }
  }
}

// Everything arrives twice, both ways: a second answer is taken for
// nothing, a second press of a held key does nothing.
TEST_F(HardwareDumpJobTest, DoubledMessagesAreTakenOnce) {
  unit.doublingRate = 1.0;
  const auto pced = unit.Pced();
  const auto vced = unit.Vced();
  for (const bool performanceMode : {false, true}) {
    SCOPED_TRACE(performanceMode ? "performance mode" : "single mode");
    unit.mode = performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle;
    HardwareDumpJob job(3, true, performanceMode, exchanges);
    Run(job, 1200000);
    EXPECT_EQ(job.error, "");
    EXPECT_TRUE(job.restoreConfirmed);
    ASSERT_EQ(job.performances.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(job.performances[i].partVoices[0], SimulatedTx81z::MemoryVoice(i)) << i;
    EXPECT_EQ(unit.Pced(), pced);
    EXPECT_EQ(unit.Vced(), vced);
    EXPECT_EQ(unit.programTable128, 7);
    EXPECT_EQ(unit.mode, performanceMode ? SimulatedTx81z::Mode::kPerformance : SimulatedTx81z::Mode::kSingle);
  }
}

}  // namespace
}  // namespace tarn
