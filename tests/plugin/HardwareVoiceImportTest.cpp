// The unit's 32 internal voices imported into voice files through the
// plug-in object: the request to the unit, the files written from the bank
// it sent (names made safe, one file per slot), the time-out when it stays
// silent, and the hardware actions as the page reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/base/JsonIo.h"
#include "patch/Tx81zMessages.h"
#include "tests/plugin/LinkedUnitRig.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The unit's bank with these names in the first slots (the rest as the
// simulated unit names them).
void NameUnitVoices(test::SimulatedTx81z& unit, const std::vector<std::string>& first) {
  std::array<VoiceParams, kVmemVoiceCount> voices;
  std::array<std::string, kVmemVoiceCount> names;
  std::array<std::string_view, kVmemVoiceCount> views;
  for (std::size_t i = 0; i < kVmemVoiceCount; ++i) {
    voices[i] = test::SimulatedTx81z::MemoryVoice(static_cast<int>(i));
    names[i] = i < first.size() ? first[i] : "SIM " + std::to_string(i + 1);
    views[i] = names[i];
  }
  EncodeVmemImage(voices, views, unit.vmem);
}

TEST(HardwareVoiceImport, TheUnitsBankBecomesOneSafelyNamedFilePerSlot) {
  struct Case {
    const char* unitName;  // ten characters, as the unit holds them
    const char* file;
  };
  const Case cases[] = {
      {"E.PIANO 1 ", "I01 E.PIANO 1.twv"},  // trailing blank trimmed
      {"          ", "I02 Voice.twv"},      // nothing left: the fallback
      {"../../etc ", "I03 .._.._etc.twv"},  // no way out of the folder
      {"CON       ", "I04 CON_.twv"},       // a device name on some systems
      {"A:B*C?<>| ", "I05 A_B_C____.twv"},
      {"BASS.  .  ", "I06 BASS.twv"},       // trailing dots and blanks
  };
  test::LinkedUnitRig rig;
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.unitName);
  NameUnitVoices(rig.unit, names);
  rig.Connect();
  const fs::path target = rig.VoiceFolder("from unit");
  fs::create_directories(target);
  std::ofstream(target / "I01 OLD NAME.twv") << "{}";  // the slot's earlier file
  std::ofstream(target / "I01.twv") << "{}";           // no slot prefix: stays
  std::ofstream(target / "Keep.twv") << "{}";

  const std::vector<json> started =
      rig.Ask({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", target.string()}});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (json{{"operation", "importFromHardware"},
                              {"status", "ok"},
                              {"kind", "vmem"},
                              {"transport", "port"},
                              {"portName", "TX81Z"},
                              {"inPort", "TX81Z"}}));
  // The 32-voice dump request on the unit's channel.
  EXPECT_EQ(rig.system.sent.back().bytes, (std::vector<uint8_t>{0xF0, 0x43, 0x20, 0x04, 0xF7}));

  const json done = rig.IdleUntilResult("importFromHardwareComplete", 7000);
  EXPECT_EQ(done, (json{{"operation", "importFromHardwareComplete"},
                        {"status", "ok"},
                        {"kind", "vmem"},
                        {"written", 32},
                        {"unresolvedVoices", 0},
                        {"folder", target.string()}}));
  const std::set<std::string> files = FileNames(target);
  EXPECT_EQ(files.size(), 32u + 2u);
  for (const Case& c : cases) EXPECT_EQ(files.count(c.file), 1u) << c.file;
  EXPECT_EQ(files.count("I32 SIM 32.twv"), 1u);
  EXPECT_EQ(files.count("I01 OLD NAME.twv"), 0u);
  EXPECT_EQ(files.count("I01.twv"), 1u);
  EXPECT_EQ(files.count("Keep.twv"), 1u);
  // The written voice is the unit's.
  json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(target / "I06 BASS.twv", document, error)) << error;
  EXPECT_EQ(ReadVoiceJson(document["voice"]).values, test::SimulatedTx81z::MemoryVoice(5).values);
  // Exactly one answer: the time-out does not follow later.
  rig.Idle(7000);
  for (const json& result : rig.Results()) EXPECT_NE(result.value("operation", ""), "importFromHardwareComplete");
}

TEST(HardwareVoiceImport, ASilentUnitIsAskedThreeTimesThenTheImportEndsAndNothingIsWritten) {
  test::LinkedUnitRig rig;
  rig.Connect();
  rig.unit.answersNothing = true;
  const std::size_t heard = rig.unit.heard.size();
  const fs::path target = rig.VoiceFolder("silent");
  ASSERT_EQ(rig.Ask({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", target.string()}})[0]["status"],
            "ok");
  // A second import waits for the first, whatever its kind.
  for (const char* kind : {"vmem", "pmem"}) {
    const std::vector<json> refused =
        rig.Ask({{"operation", "importFromHardware"}, {"kind", kind}, {"folder", target.string()}});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["message"], "An import from the TX81Z is still waiting");
  }
  // Each request waits two seconds and the bank's 1,314 ms on the wire.
  rig.Idle(3 * 3314 - 40);
  EXPECT_TRUE(rig.Results().empty());
  const json timedOut = rig.IdleUntilResult("importFromHardwareComplete", 100);
  const std::vector<uint8_t> request{0xF0, 0x43, 0x20, 0x04, 0xF7};
  EXPECT_EQ(std::count(rig.unit.heard.begin() + static_cast<std::ptrdiff_t>(heard), rig.unit.heard.end(), request), 3);
  EXPECT_EQ(timedOut, (json{{"operation", "importFromHardwareComplete"},
                            {"status", "error"},
                            {"message",
                             "Nothing arrived from the TX81Z. Check the MIDI IN / OUT selection, the device number "
                             "and that Exclusive is on in the unit's SYS setup."},
                            {"kind", "vmem"}}));
  EXPECT_TRUE(FileNames(target).empty());
  // The bank arriving late completes nothing.
  rig.unit.answersNothing = false;
  rig.Idle(2000);
  EXPECT_TRUE(FileNames(target).empty());
}

TEST(HardwareVoiceImport, ABankFromTheHostsInputCompletesTheImportToo) {
  test::LinkedUnitRig rig;
  rig.Connect();
  rig.unit.answersNothing = true;  // the unit's own input stays silent
  const fs::path target = rig.VoiceFolder("via host");
  rig.Ask({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", target.string()}});
  const std::vector<uint8_t> bulk = BuildVmemBulk(0, rig.unit.vmem);
  rig.Plug().ProcessSysEx(SysExMessage{0, static_cast<int>(bulk.size()), bulk.data()});
  const json done = rig.IdleUntilResult("importFromHardwareComplete", 1000);
  EXPECT_EQ(done["status"], "ok");
  EXPECT_EQ(done["written"], 32);
  EXPECT_EQ(FileNames(target).count("I01 SIM 1.twv"), 1u);
}

// The unit's SYS setup says Memory Protect on. A copy of the probe's
// answer arriving late or twice is the answer again, not a setup to apply:
// applied, it would switch on the instrument's own Memory Protect and make
// it refuse the unit's bank. One the unit sends long after is applied; the
// import then ends at once saying why the bank was refused.
TEST(HardwareVoiceImport, TheUnitsSetupDoesNotMakeTheInstrumentRefuseItsBankUnsaid) {
  struct Case {
    const char* name;
    int64_t afterProbeMs;  // when the copy of the unit's setup arrives
    bool protectedAfter;
    json result;
  };
  const std::string target = "setup";
  const Case cases[] = {
      {"a doubled or late answer", 100, false, json{{"status", "ok"}, {"written", 32}}},
      {"a setup long after", 8000, true,
       json{{"status", "error"},
            {"message", "The TX81Z sent its internal voice bank, but it was not stored: Memory Protect is on in this "
                        "instrument's SYS setup (it came with a SYS setup dump). Send a SYS setup with Memory "
                        "Protect off, then try again."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.unit.memoryProtect = true;
    rig.SelectPort("in", test::LinkedUnitRig::kPort);
    rig.SelectPort("out", test::LinkedUnitRig::kPort);
    while (rig.Plug().Link().LearnedChannel() < 0 && rig.now < 20000) rig.Tick();
    ASSERT_EQ(rig.Plug().Link().LearnedChannel(), 0);
    rig.Idle(c.afterProbeMs);
    std::array<uint8_t, kSystemSetupSize> setup{};
    setup[0] = 64;
    setup[7] = 1;  // Exclusive on
    setup[8] = 1;  // Memory Protect on
    rig.system.Deliver(test::LinkedUnitRig::kPort, BuildUniversalBulk(0, kSystemSetupHeader, setup));
    rig.Idle(4000);
    {
      std::lock_guard<std::mutex> lock(rig.Plug().StateMutex());
      EXPECT_EQ(rig.Plug().EmulatedUnit().mSystemSetup.memoryProtect, c.protectedAfter);
    }
    const fs::path folder = rig.VoiceFolder(target);
    ASSERT_EQ(rig.Ask({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}})
                  .at(0)["status"],
              "ok");
    const json done = rig.IdleUntilResult("importFromHardwareComplete", 3000);
    ASSERT_TRUE(done.is_object()) << "no result";
    for (const auto& [key, value] : c.result.items()) EXPECT_EQ(done[key], value) << done.dump();
  }
}

TEST(HardwareVoiceImport, SlotsThatCannotBeWrittenMakeTheImportAnErrorThatSaysHowMany) {
  struct Case {
    const char* name;
    int blocked;  // the first slots whose file name is taken by a folder
    std::string messageStart;
  };
  const Case cases[] = {
      {"none written", 32, ""},  // the writer's own message
      {"two not written", 2, "Only 30 of the 32 voices could be written: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkedUnitRig rig;
    rig.Connect();
    const fs::path target = rig.VoiceFolder("blocked");
    for (int slot = 0; slot < c.blocked; ++slot) {
      char name[48];  // room for any two ints, so the name is never cut
      std::snprintf(name, sizeof name, "I%02d SIM %d.twv", slot + 1, slot + 1);
      const fs::path taken = target / name;
      fs::create_directories(taken);
      std::ofstream(taken / "inside") << "x";
    }
    rig.Ask({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", target.string()}});
    const json done = rig.IdleUntilResult("importFromHardwareComplete", 7000);
    EXPECT_EQ(done["status"], "error");
    EXPECT_EQ(done["written"], 32 - c.blocked);
    const std::string message = done.value("message", "");
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_GT(message.size(), c.messageStart.size()) << "the writer's message follows";
    EXPECT_EQ(FileNames(target).size(), 32u);
  }
}

}  // namespace
}  // namespace tarn
