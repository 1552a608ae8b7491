// The active Performance sent into a simulated TX81Z through the plug-in
// object: the unit's bank (and performance memory) read first, then one
// paced transfer with memory protect off, the bank with the part voices,
// the PCED and the updated memory; the waits that time out; and a System
// Exclusive file's messages sent to the unit as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/plugin/ParameterTable.h"
#include "patch/Tx81zBanks.h"
#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A rig whose plug-in plays a compiled-in Performance, linked to the unit.
void PlayPerformanceAndConnect(test::LinkedUnitRig& rig) {
  const std::vector<json> loaded =
      rig.Ask({{"operation", "loadPerformance"}, {"path", "- Initialize/Init POLY4.twp"}});
  ASSERT_EQ(loaded.at(0)["status"], "ok");
  rig.Connect();
}

Performance PlayedPerformance(Tarnwick& plug) {
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  return plug.PerformanceUi().mPendingPerformance.performance;
}

TEST(HardwarePerformanceSendPlug, ThePerformanceAndItsVoicesLandInTheUnitsMemories) {
  struct Case {
    const char* name;
    bool storePmem;
    int messages;  // memory protect off, the bank, the PCED (and the PMEM), memory protect on
    int pmemSlot;
  };
  for (const Case c : {Case{"stored in PF03", true, 5, 2}, Case{"edit buffer only", false, 4, -1}}) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    PlayPerformanceAndConnect(rig);
    ASSERT_TRUE(rig.unit.memoryProtect);
    const auto pmemBefore = rig.unit.pmem;
    EXPECT_TRUE(rig.Ask({{"operation", "sendPerformanceToHardware"},
                         {"startSlot", 4},
                         {"storePmem", c.storePmem},
                         {"pmemSlot", 2}})
                    .empty());
    EXPECT_EQ(rig.system.sent.back().bytes, (Bytes{0xF0, 0x43, 0x20, 0x04, 0xF7}));  // the I bank first
    const json done = rig.IdleUntilResult("sendPerformanceToHardware", 20000);
    ASSERT_EQ(done.value("status", ""), "ok") << done.dump();
    EXPECT_EQ(done["transport"], "port");
    EXPECT_EQ(done["portName"], "TX81Z");
    EXPECT_EQ(done["channel"], 0);
    EXPECT_EQ(done["startSlot"], 4);
    EXPECT_EQ(done["pmemSlot"], c.pmemSlot);
    EXPECT_EQ(done["memoryProtectOff"], true);
    EXPECT_EQ(done["memoryProtectRestored"], true);
    EXPECT_EQ(done["sysexMessages"], c.messages);
    const int slotsUsed = done["slotsUsed"];
    ASSERT_GE(slotsUsed, 1);

    // The unit took the part voices from I05 on and the PCED naming them.
    const Performance sent = PlayedPerformance(rig.Plug());
    EXPECT_TRUE(rig.unit.memoryProtect);  // on again after the writes
    EXPECT_EQ(rig.unit.bulksRefused, 0);
    VoiceParams inSlot;
    ASSERT_TRUE(DecodeVmemVoice(rig.unit.vmem.data() + 4 * kVmemVoiceSize, kVmemVoiceSize, inSlot));
    EXPECT_EQ(inSlot.values, sent.partVoices[0].values);
    PerformanceCommon unitPced;
    ASSERT_TRUE(DecodePced(rig.unit.Pced().data(), kPcedSize, unitPced));
    EXPECT_EQ(unitPced.parts[0].voiceNumber, 4);
    if (c.storePmem) {
      PerformanceCommon stored;
      ASSERT_TRUE(DecodePmemEntry(rig.unit.pmem.data() + 2 * kPmemEntrySize, kPmemEntrySize, stored));
      EXPECT_EQ(stored.parts[0].voiceNumber, 4);
      EXPECT_TRUE(std::equal(pmemBefore.begin(), pmemBefore.begin() + 2 * kPmemEntrySize, rig.unit.pmem.begin()));
    } else {
      EXPECT_EQ(rig.unit.pmem, pmemBefore);
    }
    // This side's copy of the unit's bank is what the unit now holds.
    std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
    EXPECT_EQ(rig.Plug().EmulatedUnit().mVmemBank.image, rig.unit.vmem);
  }
}

TEST(HardwarePerformanceSendPlug, AUnitThatDoesNotSendItsMemoriesGetsNothingWritten) {
  const std::string tail =
      ", so nothing was written. Check the MIDI IN / OUT selection and that Exclusive is on in the unit's SYS setup.";
  struct Case {
    const char* name;
    int answers;  // the unit's answers before it falls silent
    std::string message;
  };
  const Case cases[] = {
      {"no I bank", 0, "The TX81Z did not send its internal voice bank" + tail},
      {"no performance memory", 1, "The TX81Z did not send its performance memory" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    PlayPerformanceAndConnect(rig);
    const auto vmemBefore = rig.unit.vmem;
    rig.unit.answersLeft = c.answers;
    EXPECT_TRUE(rig.Ask({{"operation", "sendPerformanceToHardware"}}).empty());
    // A second send waits for the first.
    EXPECT_EQ(rig.Ask({{"operation", "sendPerformanceToHardware"}}).at(0)["message"],
              "A transfer to the TX81Z is still in progress");
    const json done = rig.IdleUntilResult("sendPerformanceToHardware", 13000);
    EXPECT_EQ(done, (json{{"operation", "sendPerformanceToHardware"}, {"status", "error"}, {"message", c.message}}));
    EXPECT_TRUE(rig.unit.memoryProtect);
    EXPECT_EQ(rig.unit.vmem, vmemBefore);
  }
}

TEST(HardwarePerformanceSendPlug, AStartSlotOutsideTheBankIsRefusedBeforeAnythingIsSent) {
  test::LinkedUnitRig rig;
  PlayPerformanceAndConnect(rig);
  for (const int slot : {-1, 32}) {
    SCOPED_TRACE(slot);
    const std::size_t heard = rig.unit.heard.size();
    const std::vector<json> refused{
        {{"operation", "sendPerformanceToHardware"}, {"status", "error"}, {"message", "Invalid I bank start slot"}}};
    EXPECT_EQ(rig.Ask({{"operation", "sendPerformanceToHardware"}, {"startSlot", slot}}), refused);
    rig.Idle(100);
    EXPECT_EQ(rig.unit.heard.size(), heard);
  }
}

TEST(HardwarePerformanceSendPlug, AFilesMessagesGoToTheUnitWithMemoryProtectOffFirst) {
  test::LinkedUnitRig rig;
  rig.Connect();
  auto bank = rig.unit.vmem;
  bank[0] ^= 0x01;  // a bank the unit does not hold yet
  const Bytes bulk = BuildVmemBulk(0, bank);
  const std::filesystem::path file = rig.folder / "bank.syx";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bulk.data()),
                                              static_cast<std::streamsize>(bulk.size()));
  // The answer comes when the transfer completes.
  EXPECT_TRUE(rig.Ask({{"operation", "dumpSysExFileToHardware"}, {"path", file.string()}}).empty());
  const json done = rig.IdleUntilResult("dumpSysExFileToHardware", 5000);
  EXPECT_EQ(done, (json{{"operation", "dumpSysExFileToHardware"},
                        {"status", "ok"},
                        {"transport", "port"},
                        {"portName", "TX81Z"},
                        {"sourceName", "bank"},
                        {"memoryProtectOff", true},
                        {"sysexMessages", 2},
                        {"checked", true}}));
  EXPECT_EQ(rig.unit.vmem, bank);
  EXPECT_FALSE(rig.unit.memoryProtect);
}

}  // namespace
}  // namespace tarn
