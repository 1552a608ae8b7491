// Where the per-user folders are on Linux, by the XDG rules, with and
// without the variables and the user-dirs file.
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/UserFolders.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

platform::LinuxUserFolders FoldersFor(const std::map<std::string, std::string>& env) {
  return platform::LinuxUserFolders([env](const char* name) -> const char* {
    auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

TEST(UserFolders, LocalDataAndRelativeVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path appData, localData;  // empty: the working folder
  };
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/home/u/.config/Tarnwick", "/data/Tarnwick"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/Tarnwick", "/home/u/.local/share/Tarnwick"},
      // Relative paths in the variables are not valid and count as missing.
      {{{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
       "/home/u/.config/Tarnwick",
       "/home/u/.local/share/Tarnwick"},
      {{{"HOME", "relative/home"}}, {}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto folders = FoldersFor(c.env);
    const fs::path working = fs::current_path();
    EXPECT_EQ(folders.AppDataFolder(), c.appData.empty() ? working : c.appData) << c.env.size();
    EXPECT_EQ(folders.LocalAppDataFolder(), c.localData.empty() ? working : c.localData) << c.env.size();
  }
}

TEST(UserFolders, DocumentsFromTheUserDirsFile) {
  test::TempDir config;
  struct Case {
    const char* file;  // user-dirs.dirs; null: no file
    fs::path expected;
  };
  const Case cases[] = {
      {nullptr, "/home/u/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/u/Dokumente"},
      {"# written by xdg-user-dirs-update\n  XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/u/My \"Docs\""},
      // The folder set to home itself means no separate documents folder.
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"$HOME//Docs\"\n", "/home/u/Docs"},
      // Forms the file may not hold are skipped; the last valid one counts.
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\nXDG_DOCUMENTS_DIR=$HOME/unquoted\n", "/home/u/Documents"},
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"\n", "/second"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\nXDG_DOCUMENTS_DIR=\"/unterminated\n", "/home/u/Documents"},
  };
  for (const Case& c : cases) {
    fs::remove(config.Path() / "user-dirs.dirs");
    if (c.file != nullptr) std::ofstream(config.Path() / "user-dirs.dirs") << c.file;
    const auto folders = FoldersFor({{"XDG_CONFIG_HOME", config.Path().string()}, {"HOME", "/home/u"}});
    EXPECT_EQ(folders.DocumentsFolder(), c.expected) << (c.file ? c.file : "(no file)");
  }
}

TEST(UserFolders, DocumentsWithoutTheVariables) {
  test::TempDir home;
  fs::create_directories(home.Path() / ".config");
  std::ofstream(home.Path() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
  EXPECT_EQ(FoldersFor({{"HOME", home.Path().string()}}).DocumentsFolder(), home.Path() / "Papers");
  // An absolute entry needs no home; without either the working folder.
  EXPECT_EQ(FoldersFor({}).DocumentsFolder(), fs::current_path());
}

}  // namespace
}  // namespace tarn
