// Bringing older library layouts up to date: each case on a library of its
// own.
#include "editor/library/LayoutMigration.h"

#include <gtest/gtest.h>

#include "patch/InitPerformances.h"
#include "tests/editor/library/LibraryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::ReadText;
using test::TempDir;
using test::WriteFile;

// Each test gets a library of its own, rooted in a fresh temporary folder. `root` is a reference
// bound to `folders.root`, so it has to stay declared after `folders`; otherwise it would bind to
// a member that is not yet constructed.
class LayoutMigration : public ::testing::Test {
 protected:
  TempDir temp;
  LibraryFolders folders = GetLibraryFolders(temp.Path());
  const fs::path& root = folders.root;
};

// The legacy `Voice/Bass` folder is moved as a whole and counts as one item, not one per file. The
// emptied `Voice` folder is removed, and the log line reports that count.
TEST_F(LayoutMigration, MovesALegacyCategoryAsOneItem) {
  WriteFile(root, "Voice/Bass/x.twv", "x");
  LogCapture log;
  EXPECT_EQ(MigratePresetLayout(folders), 1);
  EXPECT_EQ(ReadText(folders.voices / "Bass" / "x.twv"), "x");
  EXPECT_FALSE(fs::exists(root / "Voice"));
  EXPECT_EQ(log.Lines("PresetLayout:"),
            std::vector<std::string>{"PresetLayout: moved 1 item(s) into Voices/ and Performances/"});
}

// `Bass` already exists under `Voices`, so the legacy contents merge into it. `x.twv` joins
// `y.twv` and the count is still 1.
TEST_F(LayoutMigration, MergesIntoAnExistingCategory) {
  WriteFile(root, "Voice/Bass/x.twv", "x");
  WriteFile(folders.voices, "Bass/y.twv", "y");
  EXPECT_EQ(MigratePresetLayout(folders), 1);
  EXPECT_EQ(ReadText(folders.voices / "Bass" / "x.twv"), "x");
  EXPECT_EQ(ReadText(folders.voices / "Bass" / "y.twv"), "y");
  EXPECT_FALSE(fs::exists(root / "Voice"));
}

// The identical `same.twv` is dropped from the legacy folder. The clashing `clash.twv` stays on
// both sides with its own text. Because a file is left in it, `Voice` is not removed here, unlike
// in the other cases.
TEST_F(LayoutMigration, DropsAnIdenticalLegacyCopyAndKeepsBothOfAClash) {
  WriteFile(root, "Voice/same.twv", "same");
  WriteFile(folders.voices, "same.twv", "same");
  WriteFile(root, "Voice/clash.twv", "legacy");
  WriteFile(folders.voices, "clash.twv", "current");
  LogCapture log;
  EXPECT_EQ(MigratePresetLayout(folders), 1);
  EXPECT_FALSE(fs::exists(root / "Voice" / "same.twv"));
  EXPECT_EQ(ReadText(root / "Voice" / "clash.twv"), "legacy");
  EXPECT_EQ(ReadText(folders.voices / "clash.twv"), "current");
  EXPECT_TRUE(fs::exists(root / "Voice"));
}

// A `Voices` folder inside the legacy `Voice` folder is not nested again: `Voice/Voices/x.twv`
// ends up at `Voices/x.twv`.
TEST_F(LayoutMigration, FlattensANestedNewFolderName) {
  WriteFile(root, "Voice/Voices/x.twv", "x");
  MigratePresetLayout(folders);
  EXPECT_EQ(ReadText(folders.voices / "x.twv"), "x");
  EXPECT_FALSE(fs::exists(root / "Voice"));
}

// Three items move: the loose `x.TWV` (the extension matches in any case), `Pads` (it holds a
// voice two levels down) and the legacy `Performance` folder. `Splits` holds only a `.twp`,
// `notes.txt` is no preset and `Tunings` is its own folder, so all three stay where they are.
TEST_F(LayoutMigration, MovesLooseVoicesAndVoiceFoldersOfTheRootOnly) {
  WriteFile(root, "x.TWV", "loose");
  WriteFile(root, "Pads/Warm/deep.twv", "deep");
  WriteFile(root, "Splits/a.twp", "performance");
  WriteFile(root, "notes.txt", "notes");
  WriteFile(folders.tunings, "t.twocttune");
  WriteFile(root, "Performance/Live/p.twp", "p");
  EXPECT_EQ(MigratePresetLayout(folders), 3);
  EXPECT_EQ(ReadText(folders.voices / "x.TWV"), "loose");
  EXPECT_EQ(ReadText(folders.voices / "Pads" / "Warm" / "deep.twv"), "deep");
  EXPECT_EQ(ReadText(folders.performances / "Live" / "p.twp"), "p");
  EXPECT_EQ(ReadText(root / "Splits" / "a.twp"), "performance");
  EXPECT_EQ(ReadText(root / "notes.txt"), "notes");
  EXPECT_TRUE(fs::exists(folders.tunings / "t.twocttune"));
}

// `Voices/Bass` is a link to a folder outside the library. Nothing is moved, the call returns 0
// and no file is written through the link.
TEST_F(LayoutMigration, NeverMovesOverALinkOrThroughALinkedFolder) {
  // The legacy folder's "Bass" meets a link of that name in Voices.
  WriteFile(root, "Voice/Bass/x.twv", "x");
  WriteFile(temp.Path(), "Elsewhere/keep.txt", "keep");
  fs::create_directory_symlink(temp.Path() / "Elsewhere", folders.voices / "Bass");
  EXPECT_EQ(MigratePresetLayout(folders), 0);
  EXPECT_EQ(ReadText(root / "Voice" / "Bass" / "x.twv"), "x");
  EXPECT_FALSE(fs::exists(temp.Path() / "Elsewhere" / "x.twv"));
}

// Only `.json` files whose content is a performance document are renamed, whatever the case of the
// extension (`q.JSON`). An existing `r.twp` blocks the rename of `r.json`, so the count is 2: `p`
// and `q`.
TEST_F(LayoutMigration, RenamesPerformanceDocumentsStoredAsJson) {
  const std::string performance = InitPerformanceTable()[0].text;
  WriteFile(folders.performances, "A/p.json", performance);
  WriteFile(folders.performances, "A/not.json", R"({"format": "something else"})");
  WriteFile(folders.performances, "B/q.JSON", performance);
  WriteFile(folders.performances, "C/r.json", performance);
  WriteFile(folders.performances, "C/r.twp", "taken");
  LogCapture log;
  EXPECT_EQ(MigratePerformanceFiles(folders), 2);
  EXPECT_EQ(ReadText(folders.performances / "A" / "p.twp"), performance);
  EXPECT_TRUE(fs::exists(folders.performances / "A" / "not.json"));
  EXPECT_TRUE(fs::exists(folders.performances / "B" / "q.twp"));
  EXPECT_EQ(ReadText(folders.performances / "C" / "r.twp"), "taken");
  EXPECT_TRUE(fs::exists(folders.performances / "C" / "r.json"));
  EXPECT_EQ(log.Lines("Performances:"),
            std::vector<std::string>{"Performances: migrated 2 file(s) from .json to .twp"});
}

// Stored paths are mapped as follows. `Voice/` becomes `Voices/`. Performance `.json` names become
// `.twp`. A bare voice file gets `Voices/` in front. Current paths are left as they are. A lone
// `Performance/` is unchanged while `Voice/` alone is renamed. The legacy name matches
// case-sensitively, so `voice/` is treated as a folder under `Voices`.
TEST(MigrateLibraryPath, TranslatesStoredPathsToTheCurrentLayout) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"Voice/Bass/x.twv", "Voices/Bass/x.twv"},
      {"Performance/A/p.json", "Performances/A/p.twp"},
      {"Performances/A/p.json", "Performances/A/p.twp"},
      {"Performances/A/p.twp", "Performances/A/p.twp"},
      {"x.twv", "Voices/x.twv"},
      {"Voices/x.twv", "Voices/x.twv"},
      {"Tunings/t.twocttune", "Tunings/t.twocttune"},
      {"Performance/", "Performance/"},
      {"Voice/", "Voices/"},
      {"voice/x.twv", "Voices/voice/x.twv"},
  };
  // Streaming `c.from` names the input of any case that fails.
  for (const auto& c : cases) EXPECT_EQ(MigrateLibraryPath(c.from), c.to) << c.from;
}

}  // namespace
}  // namespace tarn
