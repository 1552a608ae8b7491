// The UI preferences with the knob mode they give, the user's language,
// and the writers of per-user files, including writes that really fail.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/FileIo.h"
#include "editor/bridge/FileWriters.h"
#include "editor/bridge/UiPreferences.h"
#include "tests/editor/bridge/BridgeTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::editor {
namespace {

using test::TempFolder;

// The whole file is read in binary mode, so the formatted text and its newlines are compared byte
// for byte.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  // Parent folders are created first, so a test can put a file where no folder exists yet.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs body in a child process whose files cannot grow beyond limit bytes
// (root is held to it as well); the child's exit code, -1 when it did not
// exit.
int InChildWithFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    // Soft and hard limits are set alike, so the child cannot raise the limit again.
    const rlimit rl{limit, limit};
    // Exit code 3 means the limit could not be set, kept apart from 0 and 1, which report what
    // body returned.
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  // -1 when the fork failed or waitpid did not return this child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True only when the folder holds exactly that one entry, so a leftover temporary file fails the
// check.
bool OnlyFile(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names == std::vector<std::string>{name};
}

// Language is ja only when the variable that decides starts with ja in any case. "jv_ID", "j" and
// "C" give en. A set, non-empty LC_ALL or LC_MESSAGES wins over LANG. An empty LC_ALL is passed
// over, so LANG decides.
TEST(OsLanguage, JapaneseOnlyFromTheFirstLocaleVariableSet) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string language;
  };
  const std::vector<Case> cases = {
      {{}, "en"},
      {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
      {{{"LANG", "JA"}}, "ja"},
      {{{"LANG", "jv_ID"}}, "en"},
      {{{"LANG", "j"}}, "en"},
      {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, "en"},
      {{{"LANG", "en_GB"}, {"LC_MESSAGES", "ja_JP"}}, "ja"},
      {{{"LANG", "ja_JP"}, {"LC_ALL", ""}}, "ja"},
      {{{"LANG", "C"}}, "en"},
  };
  for (const Case& c : cases) {
    // The lookup reads the case's map and returns null for a name it does not hold.
    const std::string language = OsLanguage([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(language, c.language);
  }
}

// Only the strings jump, pickup and scaling choose 0, 1 and 2. Missing, unknown or non-string
// values give 2, and so do non-objects and unparsable text.
TEST(UiPreferences, KnobModeFromThePreferences) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 2},
      {R"({"knobMode":"jump"})", 0},
      {R"({"knobMode":"pickup"})", 1},
      {R"({"knobMode":"scaling"})", 2},
      {R"({"knobMode":"other"})", 2},
      {R"({"knobMode":1})", 2},
      {R"({"lang":"ja"})", 2},
      {R"(["knobMode","jump"])", 2},
      {R"({"knobMode":)", 2},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(KnobModeFromPrefs(text), mode) << text;
}

TEST(UiPreferences, WithoutAFileTheLanguageIsSeededInMemoryOnly) {
  TempFolder temp("prefs");
  tarn::test::LogCapture log;
  // temp/app does not exist. Load seeds the constructor's language into memory and creates neither
  // the folder nor the file.
  UiPreferences prefs(temp.path / "app", "ja");
  prefs.Load();
  EXPECT_EQ(prefs.Text(), R"({"lang":"ja"})");
  EXPECT_FALSE(std::filesystem::exists(prefs.PreferencesPath()));
  EXPECT_EQ(log.Lines("UIPrefs:"), std::vector<std::string>{"UIPrefs: " + PathToUtf8(prefs.PreferencesPath()) +
                                                             " not found, seeding lang=ja from OS locale"});
}

TEST(UiPreferences, FilesThatAreNotAnObjectAreIgnored) {
  struct Case {
    std::string content;
    std::string logStart;
  };
  // JSON that is not an object and JSON that does not parse both leave Text empty and log exactly
  // one line, starting as given.
  const std::vector<Case> cases = {
      {"[1,2]", "UIPrefs: "},
      {"{\"lang\":", "UIPrefs: load failed (Failed to parse JSON: "},
  };
  for (const Case& c : cases) {
    TempFolder temp("prefs");
    UiPreferences prefs(temp.path, "en");
    WriteText(prefs.PreferencesPath(), c.content);
    tarn::test::LogCapture log;
    prefs.Load();
    EXPECT_EQ(prefs.Text(), "");
    const auto lines = log.Lines("UIPrefs:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.logStart, 0), 0u) << lines[0];
  }
  TempFolder temp("prefs");
  UiPreferences prefs(temp.path, "en");
  WriteText(prefs.PreferencesPath(), "[1,2]");
  tarn::test::LogCapture log;
  prefs.Load();
  EXPECT_EQ(log.Lines("UIPrefs:"),
            std::vector<std::string>{"UIPrefs: " + PathToUtf8(prefs.PreferencesPath()) + " is not a JSON object, ignoring"});
}

// A file of more than 1 MiB is refused unread (the page would be sent it
// whole) and kept; a payload that could not be read back is not saved.
TEST(UiPreferences, OversizedFilesAndPayloadsAreRefused) {
  TempFolder temp("prefs");
  UiPreferences prefs(temp.path, "en");
  // The padding alone is 1 << 20 bytes, so with its wrapper the file is over 1048576 bytes.
  const std::string content = R"({"lang":"ja","padding":")" + std::string(1 << 20, 'x') + "\"}";
  WriteText(prefs.PreferencesPath(), content);
  tarn::test::LogCapture log;
  prefs.Load();
  EXPECT_EQ(prefs.Text(), "");
  EXPECT_EQ(log.Lines("UIPrefs:"),
            std::vector<std::string>{"UIPrefs: load failed (Failed to read file: " + PathToUtf8(prefs.PreferencesPath()) +
                                     " (" + std::to_string(content.size()) + " bytes, more than the 1048576 it may hold))"});
  // The refused file is left on disk unchanged.
  EXPECT_EQ(ReadText(prefs.PreferencesPath()), content);

  // 256 * 1024 is 262144, and the wrapper puts the payload over it. It is refused, Text stays
  // empty and the file on disk is untouched.
  const std::string payload = R"({"lang":"en","padding":")" + std::string(256 * 1024, 'x') + "\"}";
  prefs.Save(payload);
  EXPECT_EQ(prefs.Text(), "");
  EXPECT_EQ(ReadText(prefs.PreferencesPath()), content);
  EXPECT_EQ(log.Lines("UIPrefs:").back(),
            "UIPrefs: ignoring a payload of " + std::to_string(payload.size()) + " bytes (more than 262144)");
}

// A file that could not be used stays until the page's next preferences
// are saved, and is then kept beside them.
TEST(UiPreferences, ARefusedFileIsSetAsideBeforeTheNextSave) {
  // Three refusals: not an object, unparsable, and oversized.
  const std::vector<std::string> contents = {"[1,2]", "{\"lang\":", R"({"padding":")" + std::string(1 << 20, 'x') + "\"}"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.substr(0, 12));
    TempFolder temp("prefs");
    UiPreferences prefs(temp.path, "en");
    WriteText(prefs.PreferencesPath(), content);
    prefs.Load();
    ASSERT_TRUE(prefs.Refused().has_value());
    EXPECT_EQ(ReadText(prefs.PreferencesPath()), content);
    prefs.Save(R"({"lang":"ja"})");
    // Saving moves the refused content to preferences.damaged.json in the same folder. It then
    // writes the new text with two-space indents and a final newline.
    EXPECT_EQ(ReadText(temp.path / "preferences.damaged.json"), content);
    EXPECT_EQ(ReadText(prefs.PreferencesPath()), "{\n  \"lang\": \"ja\"\n}\n");
  }
}

TEST(UiPreferences, SavedPayloadRoundTripsAndReplacesEveryKey) {
  TempFolder temp("prefs");
  UiPreferences prefs(temp.path / "new" / "folder", "en");
  prefs.Save(R"({"presetMenuPinned":true,"lang":"ja","knobMode":"jump","extra":{"b":1,"a":"\u00e9"}})");
  EXPECT_EQ(prefs.Text(), R"({"extra":{"a":"é","b":1},"knobMode":"jump","lang":"ja","presetMenuPinned":true})");
  EXPECT_EQ(ReadText(prefs.PreferencesPath()),
            "{\n  \"extra\": {\n    \"a\": \"é\",\n    \"b\": 1\n  },\n  \"knobMode\": \"jump\",\n  \"lang\": \"ja\",\n"
            "  \"presetMenuPinned\": true\n}\n");
  prefs.Save(R"({"lang":"en"})");
  // The second save replaced every key, so the re-read sees only lang. knobMode falls back to 2,
  // and the constructor's ja is not used because the file exists.
  UiPreferences reread(temp.path / "new" / "folder", "ja");
  reread.Load();
  EXPECT_EQ(reread.Text(), R"({"lang":"en"})");
  EXPECT_EQ(reread.ReadKnobMode(), 2);
}

TEST(UiPreferences, MalformedPayloadChangesNothing) {
  TempFolder temp("prefs");
  UiPreferences prefs(temp.path, "en");
  prefs.Save(R"({"knobMode":"pickup"})");
  const std::string before = ReadText(prefs.PreferencesPath());
  tarn::test::LogCapture log;
  // Unparsable text, an array and a bare string are each refused and logged with their byte
  // length, 12, 8 and 6.
  for (const char* payload : {"{\"knobMode\":", "[\"jump\"]", "\"jump\""}) prefs.Save(payload);
  EXPECT_EQ(prefs.Text(), R"({"knobMode":"pickup"})");
  EXPECT_EQ(ReadText(prefs.PreferencesPath()), before);
  EXPECT_EQ(log.Lines("UIPrefs:"), (std::vector<std::string>{"UIPrefs: ignoring malformed payload (12 bytes)",
                                                             "UIPrefs: ignoring malformed payload (8 bytes)",
                                                             "UIPrefs: ignoring malformed payload (6 bytes)"}));
}

TEST(FileWriters, CreateTheFolderChainAndEndJsonWithOneNewline) {
  TempFolder temp("writers");
  std::string error;
  const auto deep = temp.path / "a" / "b" / "c" / "state.json";
  // Keys given as b then a are written sorted, and the document ends with one newline.
  ASSERT_TRUE(WriteJsonDocument(deep, nlohmann::json{{"b", 2}, {"a", 1}}, error)) << error;
  EXPECT_EQ(ReadText(deep), "{\n  \"a\": 1,\n  \"b\": 2\n}\n");
  const uint8_t bytes[3] = {0, 255, 10};
  ASSERT_TRUE(WriteBinaryFile(temp.path / "x" / "page.bin", bytes, 3, error));
  EXPECT_EQ(ReadText(temp.path / "x" / "page.bin"), std::string("\0\xff\n", 3));
  // A null pointer with size 0 still creates a file, of zero bytes.
  ASSERT_TRUE(WriteBinaryFile(temp.path / "empty.bin", nullptr, 0, error));
  EXPECT_EQ(std::filesystem::file_size(temp.path / "empty.bin"), 0u);
}

TEST(FileWriters, ParentThatIsAFileGivesTheCreateFolderMessage) {
  TempFolder temp("writers");
  WriteText(temp.path / "blocker", "x");
  std::string error;
  // A path component is a regular file, so the folder cannot be created. The error names that
  // file, and the file keeps its content.
  EXPECT_FALSE(WriteJsonDocument(temp.path / "blocker" / "prefs.json", nlohmann::json::object(), error));
  EXPECT_EQ(error, "Failed to create destination folder: " + PathToUtf8(temp.path / "blocker"));
  EXPECT_EQ(ReadText(temp.path / "blocker"), "x");
}

TEST(FileWriters, AFailedWriteLeavesThePreviousFileWhole) {
  TempFolder temp("writers");
  const auto target = temp.path / "preferences.json";
  WriteText(target, "{\"lang\":\"ja\"}\n");
  const nlohmann::json big{{"blob", std::string(64 * 1024, 'x')}};
  // The 4096-byte limit makes the 64 KiB document fail. The child checks the returned false and
  // the error's prefix. Only the child is limited, so the test process is not.
  const int exitCode = InChildWithFileSizeLimit(4096, [&] {
    std::string error;
    const bool written = WriteJsonDocument(target, big, error);
    return !written && error.rfind("Failed to write file: " + PathToUtf8(target), 0) == 0;
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ReadText(target), "{\"lang\":\"ja\"}\n");
  // The earlier content is whole, and nothing else is in the folder.
  EXPECT_TRUE(OnlyFile(temp.path, "preferences.json"));  // no temporary left behind
}

TEST(FileWriters, PreferencesKeepTheOldFileWhenTheSaveFails) {
  TempFolder temp("writers");
  UiPreferences prefs(temp.path, "en");
  prefs.Save(R"({"knobMode":"jump"})");
  const std::string before = ReadText(prefs.PreferencesPath());
  // 16 bytes is smaller than the new document, so its write fails inside the child.
  const int exitCode = InChildWithFileSizeLimit(16, [&] {
    prefs.Save(R"({"knobMode":"pickup","lang":"ja"})");
    // The new text is kept in memory; the page still sees its choice.
    return prefs.Text() == R"({"knobMode":"pickup","lang":"ja"})";
  });
  EXPECT_EQ(exitCode, 0);
  // The file on disk, which the parent sees as well, still holds the earlier save.
  EXPECT_EQ(ReadText(prefs.PreferencesPath()), before);
}

}  // namespace
}  // namespace tarn::editor
