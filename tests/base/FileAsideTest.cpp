// A refused file of the program's own stays where it is until the program
// writes its own there, is then moved beside itself once, and is never
// written over when it cannot be moved.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/base/FileAside.h"
#include "core/base/FileIo.h"
#include "tests/base/TempDir.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(RefusedFile, StaysUntilSetAsideThenLiesBesideItself) {
  struct Case {
    const char* name;
    const char* aside;
  };
  const Case cases[] = {
      {"window-state.json", "window-state.damaged.json"},
      {"default-midi-map.twm", "default-midi-map.damaged.twm"},
      {"settings.ini", "settings.damaged.ini"},
      {"no-extension", "no-extension.damaged"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.Path() / c.name;
    std::ofstream(file) << "the user's";
    RefusedFile refused(file, PathToUtf8(file) + " is not ours");
    EXPECT_EQ(refused.Text(), PathToUtf8(file) + " is not ours; the file is kept, and set aside before a new one is written");
    EXPECT_EQ(test::ReadText(file), "the user's");

    ASSERT_TRUE(refused.SetAside());
    EXPECT_EQ(refused.Aside(), dir.Path() / c.aside);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(test::ReadText(dir.Path() / c.aside), "the user's");
    EXPECT_EQ(refused.Text(), PathToUtf8(file) + " is not ours; the file was set aside as " + PathToUtf8(dir.Path() / c.aside));

    // Once: the program's own new file is not moved again.
    std::ofstream(file) << "the program's";
    EXPECT_TRUE(refused.SetAside());
    EXPECT_EQ(test::ReadText(file), "the program's");

    // A later refusal takes the next free name.
    RefusedFile again(file, "again");
    ASSERT_TRUE(again.SetAside());
    const std::string stem = fs::path(c.name).stem().string();
    EXPECT_EQ(again.Aside(), dir.Path() / (stem + ".damaged-2" + fs::path(c.name).extension().string()));
    EXPECT_EQ(test::ReadText(again.Aside()), "the program's");
  }
}

TEST(RefusedFile, ALinkIsMovedAndWhatItNamesStays) {
  test::TempDir dir;
  std::ofstream(dir.Path() / "elsewhere.json") << "kept";
  fs::create_symlink(dir.Path() / "elsewhere.json", dir.Path() / "preferences.json");
  RefusedFile refused(dir.Path() / "preferences.json", "refused");
  ASSERT_TRUE(refused.SetAside());
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "preferences.damaged.json"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "preferences.json")));
  EXPECT_EQ(test::ReadText(dir.Path() / "elsewhere.json"), "kept");
}

TEST(RefusedFile, AFileGoneMeanwhileNeedsNoMove) {
  test::TempDir dir;
  std::optional<RefusedFile> refused(std::in_place, dir.Path() / "settings.ini", "refused");
  test::LogCapture log;
  EXPECT_TRUE(SetAsideBeforeWriting(refused, "Settings: "));
  EXPECT_TRUE(refused->Aside().empty());
  EXPECT_TRUE(log.Lines().empty());
  std::optional<RefusedFile> none;
  EXPECT_TRUE(SetAsideBeforeWriting(none, "Settings: "));
}

// Two instances of the program refused the same file. The first sets it
// aside and writes its own; the second finds that good file at the path,
// leaves it, and says the refused one is no longer there. So too for a file
// rewritten in place (the same inode, another size) since it was refused.
TEST(RefusedFile, OnlyTheFileThatWasRefusedIsSetAside) {
  struct Case {
    const char* name;
    bool setAsideByAnother;
  };
  for (const Case c : {Case{"set aside by another instance", true}, Case{"rewritten in place", false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir.Path() / "window-state.json";
    std::ofstream(file) << "the user's";
    std::optional<RefusedFile> first(std::in_place, file, "too large");
    std::optional<RefusedFile> second(std::in_place, file, "too large");
    if (c.setAsideByAnother) {
      ASSERT_TRUE(SetAsideBeforeWriting(first, "WindowState: "));
      std::ofstream(file) << "the first one's";
    } else {
      std::ofstream(file, std::ios::app) << ", changed";
    }
    const std::string there = test::ReadText(file);
    test::LogCapture log;
    EXPECT_TRUE(SetAsideBeforeWriting(second, "WindowState: "));
    EXPECT_TRUE(second->Aside().empty());
    EXPECT_EQ(test::ReadText(file), there);
    EXPECT_FALSE(fs::exists(dir.Path() / "window-state.damaged-2.json"));
    EXPECT_EQ(second->Text(), "too large; it is no longer there (removed or replaced meanwhile)");
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    if (c.setAsideByAnother) {
      EXPECT_EQ(test::ReadText(dir.Path() / "window-state.damaged.json"), "the user's");
    }
  }
}

// Every aside name taken: the file stays and nothing may be written over
// it; this is told once.
TEST(RefusedFile, AFileThatCannotBeMovedIsNeverWrittenOver) {
  test::TempDir dir;
  const fs::path file = dir.Path() / "window-state.json";
  std::ofstream(file) << "the user's";
  for (int n = 1; n < 1000; ++n) {
    std::ofstream(dir.Path() / (n == 1 ? std::string("window-state.damaged.json")
                                       : "window-state.damaged-" + std::to_string(n) + ".json"));
  }
  std::optional<RefusedFile> refused(std::in_place, file, "too large");
  test::LogCapture log;
  EXPECT_FALSE(SetAsideBeforeWriting(refused, "WindowState: "));
  EXPECT_FALSE(SetAsideBeforeWriting(refused, "WindowState: "));
  EXPECT_EQ(log.Lines("WindowState:"),
            std::vector<std::string>{"WindowState: too large; it could not be set aside (no free name beside it), so it "
                                     "is left as it is and not written over"});
  EXPECT_EQ(test::ReadText(file), "the user's");
}

}  // namespace
}  // namespace tarn
