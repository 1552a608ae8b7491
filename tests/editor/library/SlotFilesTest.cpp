// Slot files of bulk imports, import names and the file comparison.
#include "editor/library/SlotFiles.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReadText;
using test::TempDir;
using test::WriteFile;

// Collects the top-level file names of a folder. A set is used so the checks ignore directory
// order.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Only the file with exactly the prefix `I01 ` and extension `.twv` is replaced. The match is
// case-sensitive and includes the space, so `I01 Old.twp`, `I01 Old.TWV` and `I010.twv` stay. The
// JSON is written with two-space indentation and a trailing newline.
TEST(WriteSlotFile, ReplacesOnlyTheSlotsFileOfTheSameExtension) {
  TempDir temp;
  for (const char* name : {"I01 Old.twv", "I01 Old.twp", "I02 Other.twv", "Mine.twv", "I01 Old.TWV", "I010.twv"}) {
    WriteFile(temp.Path(), name);
  }
  std::string error;
  ASSERT_TRUE(WriteSlotFile(temp.Path(), "I01 ", "I01 New", ".twv", json{{"name", "New"}}, error)) << error;
  EXPECT_EQ(Names(temp.Path()),
            (std::set<std::string>{"I01 New.twv", "I01 Old.twp", "I02 Other.twv", "Mine.twv", "I01 Old.TWV", "I010.twv"}));
  EXPECT_EQ(ReadText(temp.Path() / "I01 New.twv"), "{\n  \"name\": \"New\"\n}\n");
}

// Writing under the slot's current name overwrites that file and deletes nothing else. A missing
// target folder is created.
TEST(WriteSlotFile, OverwritesTheSameNameAndDeletesNothingElse) {
  TempDir temp;
  WriteFile(temp.Path(), "I01 Same.twv", "old");
  WriteFile(temp.Path(), "PF01 Other.twp");
  std::string error;
  ASSERT_TRUE(WriteSlotFile(temp.Path(), "I01 ", "I01 Same", ".twv", json{{"v", 2}}, error));
  EXPECT_EQ(Names(temp.Path()), (std::set<std::string>{"I01 Same.twv", "PF01 Other.twp"}));
  EXPECT_EQ(ReadText(temp.Path() / "I01 Same.twv"), "{\n  \"v\": 2\n}\n");
  // A slot file into a folder that does not exist yet.
  ASSERT_TRUE(WriteSlotFile(temp.Path() / "New Import", "PF03 ", "PF03 Split", ".twp", json::object(), error));
  EXPECT_TRUE(fs::is_regular_file(temp.Path() / "New Import" / "PF03 Split.twp"));
}

// When the new file cannot be put in place, the call returns false with a `Failed to write file: `
// message and the slot's old file survives. The old file is removed only after a successful write.
TEST(WriteSlotFile, ThatFailsLeavesTheSlotsPreviousFile) {
  TempDir temp;
  WriteFile(temp.Path(), "I01 Old.twv", "previous voice");
  // A folder where the new file would go: the write cannot put it in place.
  fs::create_directories(temp.Path() / "I01 New.twv");
  std::string error;
  EXPECT_FALSE(WriteSlotFile(temp.Path(), "I01 ", "I01 New", ".twv", json{{"name", "New"}}, error));
  EXPECT_EQ(error.rfind("Failed to write file: ", 0), 0u) << error;
  EXPECT_EQ(ReadText(temp.Path() / "I01 Old.twv"), "previous voice");
  EXPECT_EQ(Names(temp.Path()), (std::set<std::string>{"I01 New.twv", "I01 Old.twv"}));
}

// Sets the first common parameter so that test voices differ in their parameters.
VoiceParams VoiceWith(int algorithm) {
  VoiceParams voice;
  voice.values[CommonParamIndex(0)] = algorithm;
  return voice;
}

// Tracing the calls: `Bass` is new. `BASS` folds alike and gets (2). `Bass` with other parameters
// gets (3). `bass` with the first voice's parameters is flagged as a duplicate and returned
// unnumbered. A null voice matches nothing and gets (4), so the duplicate used no number. `Bässe`
// and `BÄSSE` are both kept unnumbered, so `ä` and `Ä` do not fold alike.
TEST(UniqueImportName, NumbersNamesThatFoldAlikeAndSpotsDuplicates) {
  ImportNameRegistry registry;
  const VoiceParams first = VoiceWith(1);
  const VoiceParams second = VoiceWith(2);
  const VoiceParams third = VoiceWith(3);
  bool duplicate = true;
  EXPECT_EQ(UniqueImportName(registry, "Bass", &first, duplicate), "Bass");
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(UniqueImportName(registry, "BASS", &second, duplicate), "BASS (2)");
  EXPECT_EQ(UniqueImportName(registry, "Bass", &third, duplicate), "Bass (3)");
  EXPECT_EQ(UniqueImportName(registry, "bass", &first, duplicate), "bass");
  EXPECT_TRUE(duplicate);
  // A duplicate adds no use of the name.
  EXPECT_EQ(UniqueImportName(registry, "Bass", nullptr, duplicate), "Bass (4)");
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(UniqueImportName(registry, "Bässe", nullptr, duplicate), "Bässe");
  EXPECT_EQ(UniqueImportName(registry, "BÄSSE", nullptr, duplicate), "BÄSSE");
}

// Two empty files are equal. 100000-byte files that differ only in the last byte are not. Sizes
// that differ are not equal, a missing file is never equal, and a directory is not equal even to
// itself.
TEST(FilesEqual, ComparesSizesThenEveryByte) {
  TempDir temp;
  const fs::path emptyA = WriteFile(temp.Path(), "a", "");
  const fs::path emptyB = WriteFile(temp.Path(), "b", "");
  std::string big(100000, 'x');
  const fs::path bigA = WriteFile(temp.Path(), "bigA", big);
  big.back() = 'y';
  const fs::path bigB = WriteFile(temp.Path(), "bigB", big);
  const fs::path shorter = WriteFile(temp.Path(), "short", "xx");
  EXPECT_TRUE(FilesEqual(emptyA, emptyB));
  EXPECT_TRUE(FilesEqual(bigA, bigA));
  EXPECT_FALSE(FilesEqual(bigA, bigB));
  EXPECT_FALSE(FilesEqual(bigA, shorter));
  EXPECT_FALSE(FilesEqual(emptyA, temp.Path() / "missing"));
  EXPECT_FALSE(FilesEqual(temp.Path(), temp.Path()));
}

}  // namespace
}  // namespace tarn
