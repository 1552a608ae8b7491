// Where the per-user application-data folder is on Linux, and that the
// plug-in takes it from the folders it was given.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/UserFolders.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

TEST(UserFolders, LinuxAppDataFolderLookup) {
  struct Case {
    std::map<std::string, std::string> env;
    std::filesystem::path expected;  // empty: the working folder
  };
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/Tarnwick"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/Tarnwick"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/Tarnwick"},
      {{{"HOME", ""}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    platform::LinuxUserFolders folders([&c](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    const std::filesystem::path expected = c.expected.empty() ? std::filesystem::current_path() : c.expected;
    EXPECT_EQ(folders.AppDataFolder(), expected) << c.env.size();
  }
}

TEST(UserFolders, PlugInKeepsTheFolderItWasGiven) {
  const test::FakeUserFolders folders("/somewhere/Tarnwick");
  HeadlessHost host(InstanceInfo{false, &folders});
  EXPECT_EQ(host.Plug().AppDataFolder(), std::filesystem::path("/somewhere/Tarnwick"));
}

}  // namespace
}  // namespace tarn
