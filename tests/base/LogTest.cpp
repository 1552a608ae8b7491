/*
 * Tests the logger against real files in throwaway folders. It covers which temporary folder the
 * environment selects, and how the first line moves the previous log aside and writes a banner. It
 * also covers the stamp and length cut on each line, rotation at a size limit, appending to
 * another instance's log, refusing a symbolic link, and lines from two threads. Tests that need a
 * resource limit fork a child so the limit touches only it. Tests of the process-wide logger share
 * one folder for the program's whole life.
 */
#include "core/base/Log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/TempDir.h"

namespace tarn {
namespace {

// Returns lines without their newline; a missing file yields an empty list, because the first
// getline already fails.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// Points TMPDIR, TEMP and TMP at test folders (or unsets them) for the life
// of the object.
class ScopedTempEnv {
 public:
  // TMPDIR comes last and defaults to unset, so a test that names only TEMP and TMP still clears
  // any TMPDIR the shell had set.
  ScopedTempEnv(const char* temp, const char* tmp, const char* tmpdir = nullptr) {
    Set("TMPDIR", tmpdir);
    Set("TEMP", temp);
    Set("TMP", tmp);
  }
  // All three are unset rather than restored, so one test's environment never reaches the next.
  ~ScopedTempEnv() {
    unsetenv("TMPDIR");
    unsetenv("TEMP");
    unsetenv("TMP");
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
};

// True when the line starts with "[hh:mm:ss.mmm] ".
bool HasStamp(const std::string& line) {
  // A '0' in the shape accepts any digit and every other character must match. "[09:05:03.007] "
  // passes, while "[9:05:03.007] " fails at index 2, where a colon stands in place of a digit.
  const std::string shape = "[00:00:00.000] ";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// The old log becomes tarnwick-prev.log, replacing the older one. The new file starts with a
// banner naming its own path, then the first line.
TEST(Log, FirstLineRotatesPreviousLogAndWritesBanner) {
  test::TempDir dir;
  WriteText(dir.Path() / "tarnwick.log", "old process\n");
  WriteText(dir.Path() / "tarnwick-prev.log", "older process\n");
  ScopedTempEnv env(dir.Path().c_str(), nullptr);

  Logger logger;
  logger.WriteLine("OnReset: sampleRate=48000.0");

  EXPECT_EQ(ReadLines(dir.Path() / "tarnwick-prev.log"), std::vector<std::string>{"old process"});
  auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 2u);
  const std::string path = (dir.Path() / "tarnwick.log").string();
  EXPECT_TRUE(HasStamp(lines[0]));
  // substr(15) drops the 15-character stamp that HasStamp checked just above.
  EXPECT_EQ(lines[0].substr(15), "===== Tarnwick logger opened (" + path + ") =====");
  EXPECT_TRUE(HasStamp(lines[1]));
  EXPECT_EQ(lines[1].substr(15), "OnReset: sampleRate=48000.0");
  EXPECT_EQ(logger.Path(), path);
}

// TEMP is unset (the first argument is nullptr), so the log lands in the folder TMP names; the two
// lines are the banner and "x".
TEST(Log, FallsBackToTmpWhenTempIsUnset) {
  test::TempDir dir;
  ScopedTempEnv env(nullptr, dir.Path().c_str());
  Logger logger;
  logger.WriteLine("x");
  EXPECT_EQ(ReadLines(dir.Path() / "tarnwick.log").size(), 2u);
}

// TMPDIR names the temporary folder on this system; the other two are
// looked at when it is unset or empty.
TEST(Log, TheFolderIsTmpdirElseTempElseTmp) {
  struct Case {
    const char* tmpdir;
    const char* temp;
    const char* tmp;
    const char* folder;
  };
  // An empty TMPDIR or TEMP counts as unset: {"", "/b", "/c"} gives "/b/". A trailing slash is
  // added when missing and kept when present ("/a/" stays "/a/").
  const Case cases[] = {
      {"/a", "/b", "/c", "/a/"},     {"/a/", nullptr, nullptr, "/a/"}, {"", "/b", "/c", "/b/"},
      {nullptr, "/b", "/c", "/b/"},  {nullptr, nullptr, "/c", "/c/"},  {nullptr, "", "/c", "/c/"},
      {nullptr, nullptr, nullptr, "/tmp/"},
  };
  for (const Case& c : cases) {
    ScopedTempEnv env(c.temp, c.tmp, c.tmpdir);
    EXPECT_EQ(TempFolder(), c.folder) << "TMPDIR=" << (c.tmpdir ? c.tmpdir : "(unset)")
                                      << " TEMP=" << (c.temp ? c.temp : "(unset)")
                                      << " TMP=" << (c.tmp ? c.tmp : "(unset)");
  }
  // TEMP names a second folder, so finding no log there proves TMPDIR won.
  test::TempDir tmpdir;
  test::TempDir temp;
  ScopedTempEnv env(temp.Path().c_str(), nullptr, tmpdir.Path().c_str());
  Logger logger;
  logger.WriteLine("x");
  EXPECT_EQ(ReadLines(tmpdir.Path() / "tarnwick.log").size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / "tarnwick.log"));
}

// A process that runs beside the program's running instance (a screenshot)
// writes at the end of that instance's log, never setting it aside, and each
// of its lines says whose it is; past the size limit its lines are dropped
// rather than the log moved aside.
TEST(Log, AProcessBesideTheRunningOneSaysWhoseItsLinesAreAndNeverSetsTheLogAside) {
  test::TempDir dir;
  WriteText(dir.Path() / "tarnwick.log", "[10:00:00.000] the running instance\n");
  ScopedTempEnv env(dir.Path().c_str(), nullptr);
  constexpr size_t kLimit = 2000;
  Logger logger(kLimit);
  // After this call the existing log is appended to and never moved aside. The banner and every
  // line carry "[screenshot 4242] " after the stamp.
  logger.ShareTheRunningLog("screenshot 4242");
  logger.WriteLine("Standalone: shut down");
  const auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[10:00:00.000] the running instance");
  const std::string path = (dir.Path() / "tarnwick.log").string();
  EXPECT_TRUE(HasStamp(lines[1]));
  EXPECT_EQ(lines[1].substr(15), "[screenshot 4242] ===== Tarnwick logger opened (" + path + ") =====");
  EXPECT_TRUE(HasStamp(lines[2]));
  EXPECT_EQ(lines[2].substr(15), "[screenshot 4242] Standalone: shut down");

  // Each line is about 134 bytes (stamp, 18-character name, 100 characters, newline), so 30 lines
  // pass the 2000-byte limit. The shared log must not be rotated nor grow past the limit, and the
  // running instance's line stays first.
  for (int i = 0; i < 30; ++i) logger.WriteLine(std::string(100, 'm').c_str());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "tarnwick-prev.log"));
  const auto full = ReadLines(dir.Path() / "tarnwick.log");
  EXPECT_EQ(full.front(), "[10:00:00.000] the running instance");
  EXPECT_LE(std::filesystem::file_size(dir.Path() / "tarnwick.log"), kLimit);
}

// Who writes beside the running instance is cut to 63 characters; the
// message keeps its own 1,023.
TEST(Log, WhoseAndMessageAreCutEachOnItsOwn) {
  test::TempDir dir;
  ScopedTempEnv env(dir.Path().c_str(), nullptr);
  Logger logger;
  // 100 'w's cut to 63 and 2000 'a's cut to 1023, each on its own, so the name's length never
  // shortens the message.
  logger.ShareTheRunningLog(std::string(100, 'w'));
  logger.WriteLine(std::string(2000, 'a').c_str());
  const auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(15), std::string("[").append(63, 'w').append("] ").append(1023, 'a'));
}

TEST(Log, CutsLongMessagesAt1023Characters) {
  test::TempDir dir;
  ScopedTempEnv env(dir.Path().c_str(), nullptr);
  Logger logger;
  logger.WriteLine(std::string(2000, 'a').c_str());
  auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(15), std::string(1023, 'a'));
}

// The process logger opens its file once, in the folder named when its first
// line is written, and writes there for the rest of the program: the tests
// that log through it share a folder that lives as long as the program.
const std::filesystem::path& ProcessLogFolder() {
  // A function-local static, created at the first call and living until the program ends,
  // outlasting every test that logs into it.
  static const test::TempDir dir;
  return dir.Path();
}

TEST(Log, PrintfStyleLogCutsExpansionToo) {
  ScopedTempEnv env(ProcessLogFolder().c_str(), nullptr);
  // The cut applies to the formatted text: "Test: " takes 6 of the 1023 characters, leaving 1017
  // of the 1500 'b's.
  Log("Test: %s", std::string(1500, 'b').c_str());
  auto lines = ReadLines(Logger::Instance().Path());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(15), "Test: " + std::string(1017, 'b'));
}

TEST(Log, LinesTurnedOffAreDropped) {
  ScopedTempEnv env(ProcessLogFolder().c_str(), nullptr);
  Log("Test: kept before");
  // Turned on again before the test ends, so later Log calls in this program are written. The
  // dropped line must leave nothing between the two kept ones.
  SetLogLinesWritten(false);
  Log("Test: %s", "dropped");
  SetLogLinesWritten(true);
  Log("Test: kept after");
  auto lines = ReadLines(Logger::Instance().Path());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].substr(15), "Test: kept before");
  EXPECT_EQ(lines.back().substr(15), "Test: kept after");
}

// Two threads write 200 lines of 300 characters each. 401 lines means the banner plus every line
// whole, and each body being all 'a' or all 'b' means no two writes interleaved.
TEST(Log, LinesFromTwoThreadsStayWhole) {
  test::TempDir dir;
  ScopedTempEnv env(dir.Path().c_str(), nullptr);
  Logger logger;
  auto writer = [&logger](char c) {
    for (int i = 0; i < 200; ++i) logger.WriteLine(std::string(300, c).c_str());
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 401u);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string body = lines[i].substr(15);
    EXPECT_TRUE(body == std::string(300, 'a') || body == std::string(300, 'b')) << i;
  }
}

// The link and its target are left untouched, and Path() is empty since the logger opened nothing.
TEST(Log, RefusesSymbolicLinkInPlaceOfTheLog) {
  test::TempDir dir;
  const auto target = dir.Path() / "elsewhere.txt";
  WriteText(target, "precious\n");
  std::filesystem::create_symlink(target, dir.Path() / "tarnwick.log");
  ScopedTempEnv env(dir.Path().c_str(), nullptr);

  Logger logger;
  logger.WriteLine("must not land in the link's target");
  EXPECT_EQ(ReadLines(target), std::vector<std::string>{"precious"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "tarnwick.log"));
  EXPECT_EQ(logger.Path(), "");
}

TEST(Log, FullLogMovesAsideAndStartsAgain) {
  test::TempDir dir;
  ScopedTempEnv env(dir.Path().c_str(), nullptr);
  constexpr size_t kLimit = 2000;
  Logger logger(kLimit);
  const std::string message(100, 'm');
  // Each numbered line is about 119 bytes (15 stamp, number and space, 100 characters, newline),
  // so 30 of them overflow the 2000-byte limit and force at least one rotation.
  for (int i = 0; i < 30; ++i) logger.WriteLine((std::to_string(i) + " " + message).c_str());

  const auto current = ReadLines(dir.Path() / "tarnwick.log");
  const auto previous = ReadLines(dir.Path() / "tarnwick-prev.log");
  EXPECT_LE(std::filesystem::file_size(dir.Path() / "tarnwick.log"), kLimit);
  EXPECT_LE(std::filesystem::file_size(dir.Path() / "tarnwick-prev.log"), kLimit);
  ASSERT_GE(current.size(), 2u);
  EXPECT_NE(current[0].find("===== Tarnwick logger opened"), std::string::npos) << "a new file starts with the banner";
  EXPECT_EQ(current.back().substr(15), "29 " + message);
  ASSERT_FALSE(previous.empty());
  // The two files hold the last lines without a gap.
  const std::string lastBefore = previous.back().substr(15);
  // The number on the last line of the previous file, plus one, must open the current file after
  // its banner; otherwise a line was lost in the move.
  const int lastNumber = std::stoi(lastBefore.substr(0, lastBefore.find(' ')));
  EXPECT_EQ(current[1].substr(15), std::to_string(lastNumber + 1) + " " + message);
}

// When the new log cannot be opened (here: no file descriptor is left), the
// next lines try again without setting aside, and so deleting, the previous
// process's log a second time.
TEST(Log, FailedOpenKeepsThePreviousProcesssLog) {
  test::TempDir dir;
  WriteText(dir.Path() / "tarnwick.log", "previous process\n");
  WriteText(dir.Path() / "tarnwick-prev.log", "older process\n");
  // The descriptor limit is set in a forked child, so a limit of zero cannot break the test
  // process itself.
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("TMPDIR");
    setenv("TEMP", dir.Path().c_str(), 1);
    Logger logger;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Soft limit 0 with the hard limit kept, so the child may raise it again below.
    const rlimit none{0, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    logger.WriteLine("lost: no descriptor");
    logger.WriteLine("lost too");
    setrlimit(RLIMIT_NOFILE, &limit);
    // With descriptors back, this line opens the log. Two lines (banner and this one) show the
    // lost lines left nothing, and tarnwick-prev.log still holding "previous process" shows the
    // failed tries did not move logs aside again.
    logger.WriteLine("written once a descriptor is free");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadLines(dir.Path() / "tarnwick-prev.log"), std::vector<std::string>{"previous process"});
  const auto lines = ReadLines(dir.Path() / "tarnwick.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(15), "written once a descriptor is free");
}

TEST(Log, TimestampFormat) {
  struct tm local {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 1;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  local.tm_isdst = -1;
  // tm_isdst of -1 lets mktime decide daylight time, and the fields are read as local time, so the
  // hour prints as 09 in any zone.
  const int64_t seconds = static_cast<int64_t>(mktime(&local));
  char buffer[64];
  // Per the expected text, a second is 10,000,000 ticks and a millisecond 10,000. So 7*10000
  // prints .007, and the 1234 extra ticks, under one millisecond, are cut away.
  FormatLogTimestampFromTicks(seconds * 10000000 + 7 * 10000 + 1234, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "09:05:03.007");
}

}  // namespace
}  // namespace tarn
