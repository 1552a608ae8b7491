// A Performance sent into the simulated TX81Z: the unit's banks read first,
// the part voices placed in its bank, the Performance stored in its memory,
// each checked against the unit's copy, and the waits that end without the
// unit's banks.
#include <gtest/gtest.h>

#include "midi/MidiPortIo.h"
#include "midi/PerformanceSendFlow.h"
#include "midi/SysExFingerprint.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn {
namespace {

using test::SimulatedTx81z;
using Bytes = std::vector<uint8_t>;
using nlohmann::json;

class PerformanceSendFlowTest : public ::testing::Test {
 protected:
  PerformanceSendFlowTest() {
    system.inputs = {"TX81Z"};
    system.outputs = {"TX81Z"};
    io.OpenIn("TX81Z");
    io.OpenOut("TX81Z");
    unit.basicChannel = 4;
    performance.common.parts[0].maxNotes = 4;
    performance.common.parts[1].maxNotes = 4;
    performance.common.parts[2].maxNotes = 0;
    performance.partVoices[1] = ReadVoiceJson(json{{"op1.attack_rate", 3}, {"op2.attack_rate", 3}});
  }

  // What the action does before the flow takes over.
  void Request(PendingPerformanceSend pending) {
    io.SendOut(BuildVmemRequest(pending.channel).data(), 5);
    link.ArmReplyWindow(HardwareLink::kExpectDump);
    flow.Begin(pending);
  }

  // Idle ticks: the unit answers, what arrives is taken as the plug-in
  // takes the unit's answers (by whose request it answers: the transfer's
  // checks, or the send's own reads of the unit's banks), the link and the
  // flow take their steps.
  void Run(int64_t durationMs) {
    for (const int64_t end = now + durationMs; now < end;) {
      now += 10;
      unit.Step(now);
      for (Bytes bytes; io.PollIn(bytes);) {
        const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
        if (!info.checksumOk) continue;
        const HeardBulk heard =
            link.Exchanges().Heard(info.kind, SysExHash(bytes.data(), bytes.size()), bytes.size(), now);
        if (heard.role != BulkRole::kAnswer) continue;
        if (heard.owner == ExchangeOwner::kTransfer) link.TakeTransferAnswer(info);
        if (heard.owner == ExchangeOwner::kPerformanceSend) flow.TakeAnswer(info);
      }
      link.StepHardwareTransfer();
      flow.CheckTimeout();
    }
  }

  platform::FakeMidiSystem system;
  MidiPortIo io{system};
  SimulatedTx81z unit{system, "TX81Z", "TX81Z"};
  int64_t now = 1000;
  Performance performance;
  std::optional<VmemImage> storedVmem;
  std::optional<PmemImage> storedPmem;
  std::vector<json> results;
  HardwareLink link{io, [this] { return now; },
                    [this](const Bytes& b) { return io.SendOut(b.data(), static_cast<int>(b.size())); }};
  PerformanceSendFlow flow{
      link, [this] { return now; },
      PerformanceSendHost{
          [this](Performance& p, std::optional<VmemImage>& v, std::optional<PmemImage>& m) {
            p = performance;
            v = storedVmem;
            m = storedPmem;
            return true;
          },
          [this](const json& r) { results.push_back(r); },
          [this](const Bytes& b) { return io.SendOut(b.data(), static_cast<int>(b.size())); },
          [this] { return io.IsOutOpen() ? io.OutName() : std::string(); },
          [this](const VmemImage& v, const std::optional<PmemImage>& m) {
            storedVmem = v;
            if (m) storedPmem = *m;
          }}};
};

TEST_F(PerformanceSendFlowTest, ReadsTheUnitsBanksThenSendsTheVoicesThePerformanceAndItsMemoryEntry) {
  struct Case {
    const char* name;
    bool protectKnown;  // the probe heard the unit's setup (Memory Protect on)
    int messages;       // protect off, the bank, the PCED, the PMEM (and protect on)
  };
  for (const Case c : {Case{"protect not known", false, 4}, Case{"protect known to be on", true, 5}}) {
    SCOPED_TRACE(c.name);
    unit.memoryProtect = true;
    storedVmem.reset();
    storedPmem.reset();
    results.clear();
    if (c.protectKnown) link.SetUnitSetup(true, 0);
    const VmemImage before = unit.vmem;
    Request({10, true, 3, 4, 0, 0});
    Run(30000);
    ASSERT_EQ(results.size(), 1u);
    const json& result = results[0];
    EXPECT_EQ(result["status"], "ok") << result.dump();
    EXPECT_EQ(result["transport"], "port");
    EXPECT_EQ(result["portName"], "TX81Z");
    EXPECT_EQ(result["channel"], 4);
    EXPECT_EQ(result["startSlot"], 10);
    EXPECT_EQ(result["slotsUsed"], 2);
    EXPECT_EQ(result["pmemSlot"], 3);
    EXPECT_EQ(result["memoryProtectOff"], true);
    EXPECT_EQ(result["memoryProtectRestored"], c.protectKnown);
    EXPECT_EQ(result.value("memoryProtectUnknown", false), !c.protectKnown);
    EXPECT_EQ(result["sysexMessages"], c.messages);
    EXPECT_EQ(result["parts"].size(), 2u);

    // The unit took it all: memory protect went off first and on again last
    // when the unit was known to have had it on.
    EXPECT_EQ(unit.memoryProtect, c.protectKnown);
    if (c.protectKnown) {
      EXPECT_EQ(unit.heard.back(), (Bytes{0xF0, 0x43, 0x14, 0x10, 0x7B, 0x08, 0x01, 0xF7}));
    }
    EXPECT_EQ(unit.bulksRefused, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 10 * 128, unit.vmem.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 12 * 128, before.end(), unit.vmem.begin() + 12 * 128));
    VoiceParams slot11;
    ASSERT_TRUE(DecodeVmemVoice(unit.vmem.data() + 11 * 128, 128, slot11));
    EXPECT_EQ(slot11, performance.partVoices[1]);
    EXPECT_EQ(std::string(unit.vmem.begin() + 11 * 128 + 57, unit.vmem.begin() + 11 * 128 + 67), "INST 2    ");
    PerformanceCommon stored;
    ASSERT_TRUE(DecodePmemEntry(unit.pmem.data() + 3 * kPmemEntrySize, kPmemEntrySize, stored));
    EXPECT_EQ(stored.parts[1].voiceNumber, 11);
    PerformanceCommon edit;
    ASSERT_TRUE(DecodePced(unit.Pced().data(), kPcedSize, edit));
    EXPECT_EQ(edit.parts[0].voiceNumber, 10);
    // This side now holds what the unit holds.
    EXPECT_EQ(*storedVmem, unit.vmem);
    EXPECT_EQ(*storedPmem, unit.pmem);
  }
}

// A unit whose Memory Protect is stuck on refuses the bank without a word:
// the unit's copy shows it, the bank goes again twice, then the send ends
// with the reason before the PCED (which would name voices the unit does
// not hold) has gone out, and this side takes no copy of a bank the unit
// was not found to hold.
TEST_F(PerformanceSendFlowTest, ABankTheUnitDoesNotStoreEndsTheSendBeforeThePced) {
  unit.memoryProtectStuck = true;
  link.SetUnitSetup(true, 0);
  const VmemImage before = unit.vmem;
  const auto pcedBefore = unit.Pced();
  Request({10, true, 3, 4, 0, 0});
  Run(40000);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (json{{"operation", "sendPerformanceToHardware"},
                              {"status", "error"},
                              {"message", "The TX81Z did not store the internal voice bank it was sent, so the "
                                          "Performance was not sent. Check that its Memory Protect can be switched "
                                          "off (SYS setup), then try again."}}));
  EXPECT_EQ(unit.vmem, before);
  EXPECT_EQ(unit.Pced(), pcedBefore);
  EXPECT_EQ(unit.bulksRefused, 3);
  std::size_t pcedBulks = 0;
  for (const Bytes& heard : unit.heard) pcedBulks += ClassifySysEx(heard.data(), heard.size()).kind == SysExKind::kPcedBulk;
  EXPECT_EQ(pcedBulks, 0u);
  // Memory protect on again last, as the unit had it.
  EXPECT_EQ(unit.heard.back(), (Bytes{0xF0, 0x43, 0x14, 0x10, 0x7B, 0x08, 0x01, 0xF7}));
  EXPECT_FALSE(storedVmem);
}

TEST_F(PerformanceSendFlowTest, WithoutStoringOnlyTheBankIsAwaitedAndNoMemoryEntryIsSent) {
  const PmemImage before = unit.pmem;
  Request({0, false, 0, 4, 0, 0});
  Run(30000);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["pmemSlot"], -1);
  EXPECT_EQ(results[0]["sysexMessages"], 3);  // protect off (its setting not known), the bank, the PCED
  EXPECT_EQ(unit.pmem, before);
  EXPECT_FALSE(storedPmem);
}

TEST_F(PerformanceSendFlowTest, ABankThatDoesNotArriveEndsTheSendWithNothingWritten) {
  struct Case {
    int answers;
    const char* message;
  };
  const Case cases[] = {
      {0, "The TX81Z did not send its internal voice bank, so nothing was written. Check the MIDI IN / OUT "
          "selection and that Exclusive is on in the unit's SYS setup."},
      {1, "The TX81Z did not send its performance memory, so nothing was written. Check the MIDI IN / OUT "
          "selection and that Exclusive is on in the unit's SYS setup."},
  };
  for (const Case& c : cases) {
    results.clear();
    unit.answersLeft = c.answers;
    const size_t heard = unit.heard.size();
    const int64_t start = now;
    Request({0, true, 0, 4, 0, 0});
    // Asked three times, each time waiting two seconds and the answer's wire time.
    const int64_t bankWait = 2000 + 1314;
    const int64_t memoryWait = 2000 + 784;
    // The bank, when sent, arrives after the unit's 20 ms and its 1,314 ms on the wire.
    const int64_t end = start + (c.answers == 0 ? 3 * bankWait : 20 + 1314 + 3 * memoryWait);
    while (results.empty() && now < end + 200) Run(10);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GE(now, end);
    EXPECT_EQ(results[0]["message"], c.message);
    EXPECT_FALSE(flow.Pending());
    EXPECT_EQ(unit.heard.size() - heard, static_cast<size_t>(3 + c.answers)) << "only the requests went out";
  }
}

TEST_F(PerformanceSendFlowTest, ASendNeedsTheBanksStoredOnThisSide) {
  flow.SendToUnit({0, true, 0, 4, 0, 0});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["message"],
            "The TX81Z internal voice bank could not be stored on this side, so nothing was written.");
  storedVmem = unit.vmem;
  flow.SendToUnit({0, true, 0, 4, 0, 0});
  EXPECT_EQ(results[1]["message"],
            "The TX81Z performance memory could not be stored on this side, so nothing was written.");
  EXPECT_FALSE(link.TransferActive());
}

}  // namespace
}  // namespace tarn
