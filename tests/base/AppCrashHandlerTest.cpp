// A child process crashes on purpose and must leave the dump and the log's
// FATAL line behind. Each case runs as a death test in a freshly started
// copy of this program, so the log opens in the case's own folder.
#include "core/base/AppCrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/base/Log.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

constexpr const char* kFolderVariable = "TARN_CRASH_TEST_FOLDER";

using test::ReadText;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

int* volatile gNowhere = nullptr;

// UBSan would report the null store itself and stop before the crash handler
// sees the signal this case is about.
__attribute__((no_sanitize_undefined)) void WriteThroughNull() { *gNowhere = 1; }
void CallAbort() { std::abort(); }
void Throw() { throw std::runtime_error("oops"); }
void (*volatile gThrow)() = Throw;
void ThrowFromNoexcept() noexcept { gThrow(); }
void TerminateWithoutException() { std::terminate(); }

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  const char* message;
  bool useTmp;  // TEMP unset, TMP set
};

const CrashCase kCases[] = {
    {"null write", WriteThroughNull, SIGSEGV, "unhandled signal SIGSEGV code=1 addr=0x0000000000000000", false},
    {"abort", CallAbort, SIGABRT, "abort() called (SIGABRT)", false},
    {"uncaught exception", ThrowFromNoexcept, SIGABRT, "std::terminate \xE2\x80\x94 uncaught exception: oops", false},
    {"terminate alone", TerminateWithoutException, SIGABRT, "std::terminate (no active exception)", true},
};

class AppCrashHandlerCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(AppCrashHandlerCrash, LeavesDumpAndFatalLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    const CrashCase& crashCase = GetParam();
    // The death test's child runs this body again from the start; it must
    // find the parent's folder, not make one of its own.
    std::optional<test::TempDir> own;
    std::filesystem::path folder;
    if (const char* inherited = std::getenv(kFolderVariable)) {
      folder = inherited;
    } else {
      own.emplace();
      folder = own->Path();
    }
    setenv(kFolderVariable, folder.c_str(), 1);
    // Looked at before the two others.
    unsetenv("TMPDIR");
    if (crashCase.useTmp) {
      unsetenv("TEMP");
      setenv("TMP", folder.c_str(), 1);
    } else {
      setenv("TEMP", folder.c_str(), 1);
    }

    EXPECT_EXIT(
        {
          InstallAppCrashHandler();
          InstallAppCrashHandler();
          Log("CrashTest: about to crash");
          crashCase.crash();
        },
        testing::KilledBySignal(crashCase.signal), "");

    const std::string dumpPath = (folder / "tarnwick-crash.dmp").string();
    const std::string dump = ReadText(dumpPath);
    const std::string log = ReadText(folder / "tarnwick.log");
    EXPECT_NE(dump.find(std::string("message: ") + crashCase.message + "\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("] CrashTest: about to crash\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("backtrace:\n"), std::string::npos) << dump;
    EXPECT_NE(log.find(std::string("] FATAL: ") + crashCase.message + " (dump: " + dumpPath + ")\n"), std::string::npos) << log;
    // Installed once, reported once (an std::terminate ends in abort, which
    // must not report again).
    EXPECT_EQ(CountOf(log, "AppCrashHandler installed (v1.0.0, dump: " + dumpPath + ")"), 1u) << log;
    EXPECT_EQ(CountOf(log, "FATAL:"), 1u) << log;

    unsetenv(kFolderVariable);
    unsetenv("TEMP");
    unsetenv("TMP");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppCrashHandlerCrash, testing::ValuesIn(kCases), [](const testing::TestParamInfo<CrashCase>& param) {
  std::string name = param.param.name;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
});

TEST(AppCrashHandler, LastTextLine) {
  struct Case {
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"", ""},
      {"\n\n", ""},
      {"one", "one"},
      {"one\ntwo\n", "two"},
      {"one\ntwo\n\n", "two"},
      {"[1] a\n[2] b", "[2] b"},
  };
  for (const Case& c : cases) {
    const char* start = nullptr;
    const size_t length = LastTextLine(c.text.data(), c.text.size(), &start);
    EXPECT_EQ(std::string(start, length), c.line) << c.text;
  }
}

}  // namespace
}  // namespace tarn
