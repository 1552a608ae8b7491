// Files written from what the unit sends: one file per memory slot under a
// safe name, the answers when some cannot be written.
#include <gtest/gtest.h>

#include <set>

#include "core/base/FileIo.h"
#include "editor/actions/HardwareImportFiles.h"
#include "patch/Tx81zVoicePacking.h"
#include "tests/editor/actions/PresetActionTestSupport.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names of the folder's direct entries, folders included, so a folder placed where a file would go
// is counted too.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(PathToUtf8(entry.path().filename()));
  return names;
}

// Builds a bank of 32 voices told apart by op1.attack_rate and encodes it with the given names.
// The views borrow from names only for the encoding call.
VmemBank Bank(const std::array<std::string, 32>& names) {
  VmemBank bank;
  std::array<std::string_view, kVmemVoiceCount> views;
  for (int i = 0; i < 32; ++i) {
    bank.voices[i] = ReadVoiceJson(json{{"op1.attack_rate", i}});
    views[i] = names[i];
  }
  EncodeVmemImage(bank.voices, views, bank.image);
  bank.present = true;
  return bank;
}

class HardwareImportFilesTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Default slot names SIM 1 to SIM 32. Tests overwrite some of them before building a bank.
  std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n;
    for (int i = 0; i < 32; ++i) n[i] = "SIM " + std::to_string(i + 1);
    return n;
  }();
};

// The index counts from zero and is printed from one. Index 99 gives I100, so two digits is only a
// minimum.
TEST(NumberedNamePrefix, NumbersFromOneInAtLeastTwoDigitsAndABlank) {
  EXPECT_EQ(NumberedNamePrefix("I", 0), "I01 ");
  EXPECT_EQ(NumberedNamePrefix("I", 31), "I32 ");
  EXPECT_EQ(NumberedNamePrefix("PF", 23), "PF24 ");
  EXPECT_EQ(NumberedNamePrefix("I", 99), "I100 ");
}

// Trailing blanks and dots and leading blanks are dropped. Slashes and control characters become
// underscores. A name left empty, or just .., falls back to the given stem. Reserved Windows
// device names gain an underscore even before an extension, while Console and COM10 stay as they
// are.
TEST(SafeFileStem, KeepsNamesFromOutsideToOneFileInTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"E.PIANO 1 ", "E.PIANO 1"}, {"          ", "Voice"},   {"../../etc", ".._.._etc"}, {"..", "Voice"},
      {"a\x01" "b\x1f", "a_b_"},      {"CON", "CON_"},         {"lpt9.x", "lpt9_.x"},      {"Console", "Console"},
      {"COM10", "COM10"},          {"AUX ", "AUX_"},        {"dots...", "dots"},        {" lead", "lead"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(SafeFileStem(name, "Voice"), stem) << name;
  fs::path file;
  // A stem that only contains dots is accepted, but a stem with a slash or an empty one is
  // refused.
  EXPECT_TRUE(FileInFolder("/lib/Voices", "I01 .._x", ".twv", file));
  EXPECT_EQ(file, fs::path("/lib/Voices/I01 .._x.twv"));
  EXPECT_FALSE(FileInFolder("/lib/Voices", "../x", ".twv", file));
  EXPECT_FALSE(FileInFolder("/lib/Voices", "", ".twv", file));
}

TEST_F(HardwareImportFilesTest, TheUnitsBankBecomesOneFilePerSlotAndTheNextImportReplacesThem) {
  // Slots 5 to 7 get a padded name, an all-blank name and a path-like name.
  names[4] = "E.PIANO 1 ";
  names[5] = "          ";
  names[6] = "../../etc";
  const fs::path folder = Voices() / "TX81Z";
  std::string error;
  // A file of the user's own in the folder, which the import must leave alone.
  ASSERT_TRUE(WriteFileAtomically(folder / "Mine.twv", "{}", error));
  json result = VoiceImportResult(WriteVoiceBankFiles(Bank(names), folder, plugView->VoiceParams()), folder);
  EXPECT_EQ(result, json({{"operation", "importFromHardwareComplete"}, {"status", "ok"}, {"kind", "vmem"},
                          {"written", 32}, {"unresolvedVoices", 0}, {"folder", PathToUtf8(folder)}}));
  std::set<std::string> files = FileNames(folder);
  // The 32 slot files plus Mine.twv.
  EXPECT_EQ(files.size(), 33u);
  for (const char* name : {"I05 E.PIANO 1.twv", "I06 Voice.twv", "I07 .._.._etc.twv", "I32 SIM 32.twv"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  // Renaming slot 1 makes the next import replace I01 SIM 1.twv rather than add a file, so the
  // count stays 33 and Mine.twv survives.
  names[0] = "RENAMED";
  WriteVoiceBankFiles(Bank(names), folder, plugView->VoiceParams());
  files = FileNames(folder);
  EXPECT_EQ(files.size(), 33u);
  EXPECT_EQ(files.count("I01 RENAMED.twv"), 1u);
  EXPECT_EQ(files.count("Mine.twv"), 1u);
}

// A directory at slot 3's file path makes that one write fail while the other 31 go through. The
// answer is an error that names the count.
TEST_F(HardwareImportFilesTest, AVoiceImportThatCouldNotWriteEverySlotSaysSo) {
  const fs::path folder = Voices() / "Partial";
  fs::create_directories(folder / "I03 SIM 3.twv");  // a folder where the file would go
  json result = VoiceImportResult(WriteVoiceBankFiles(Bank(names), folder, plugView->VoiceParams()), folder);
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["written"], 31);
  EXPECT_TRUE(result["message"].get<std::string>().starts_with("Only 31 of the 32 voices could be written: Failed to "
                                                               "write file: "))
      << result.dump();

  // A plain file stands where the folder should be, so nothing can be written and written is 0.
  const fs::path notAFolder = Voices() / "file";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(notAFolder, "x", error));
  result = VoiceImportResult(WriteVoiceBankFiles(Bank(names), notAFolder, plugView->VoiceParams()), notAFolder);
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["written"], 0);
  EXPECT_FALSE(result["message"].get<std::string>().empty());
}

TEST_F(HardwareImportFilesTest, APerformanceMemoryImportWritesPf01ToPf24InOrderAndStopsAtTheFirstFailure) {
  std::vector<Performance> performances(24);
  for (int i = 0; i < 24; ++i) {
    // Each name is cut to ten characters, for example "PERF 24   ". The blanks are trimmed from
    // the file names.
    const std::string name = "PERF " + std::to_string(i + 1) + "     ";
    std::copy_n(name.begin(), 10, performances[i].common.name.begin());
    performances[i].common.parts[0].maxNotes = 8;
  }
  const fs::path folder = temp.Path() / "Unit";
  // The result passed in is completed in place, and reading is removed when the import fails.
  json result = {{"operation", "importFromHardwareComplete"}, {"status", "ok"}, {"reading", false}};
  FinishPerformanceMemoryImport(result, performances, folder, plugView->VoiceParams());
  EXPECT_EQ(result["written"], 24);
  EXPECT_EQ(result["status"], "ok");
  EXPECT_EQ(FileNames(folder).count("PF01 PERF 1.twp"), 1u);
  EXPECT_EQ(FileNames(folder).count("PF24 PERF 24.twp"), 1u);

  // Blocking PF03 stops the import there. PF01 and PF02 are written and nothing after them, so the
  // folder holds those two beside the blocking folder.
  fs::create_directories(temp.Path() / "Stop" / "PF03 PERF 3.twp");
  result = {{"operation", "importFromHardwareComplete"}, {"status", "ok"}, {"reading", false}};
  FinishPerformanceMemoryImport(result, performances, temp.Path() / "Stop", plugView->VoiceParams());
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["written"], 2);
  EXPECT_FALSE(result.contains("reading"));
  EXPECT_EQ(FileNames(temp.Path() / "Stop").size(), 3u);

  // A pan of 101 makes PF02 fail to encode, so only PF01 is written.
  performances[1].pan[0] = 101;
  result = {{"operation", "importFromHardwareComplete"}, {"status", "ok"}};
  FinishPerformanceMemoryImport(result, performances, temp.Path() / "Bad", plugView->VoiceParams());
  EXPECT_EQ(result["message"], "The imported Performance could not be encoded.");
  EXPECT_EQ(result["written"], 1);
}

}  // namespace
}  // namespace tarn::test
