// What the opener accepts, and that it hands the address to the opener
// program as one argument, untouched by any shell.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UrlOpenerLinux.h"
#include "platform/UrlText.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

TEST(UrlText, WhatCountsAsAWebAddress) {
  struct Case {
    const char* url;
    bool openable;
    bool secure;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", true, true},
      {"http://example.com/", true, false},
      {"HTTPS://example.com/", false, false},  // the prefix is matched as written
      {"https://", false, false},
      {"https:/example.com", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"-https://x", false, false},
      {"https://example.com/a b", false, false},
      {"https://example.com/\n--help", false, false},
      {"https://example.com/\x7f", false, false},
      {"https://ex\xc3\xa4mple.com/", true, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsOpenableWebUrl(c.url), c.openable) << c.url;
    EXPECT_EQ(platform::IsSecureWebUrl(c.url), c.secure) << c.url;
  }
}

// A stand-in for xdg-open that writes its arguments, one per line.
class RecordingOpener {
 public:
  RecordingOpener() {
    mProgram = mDir.Path() / "opener";
    // The record appears whole: written aside, then renamed.
    std::ofstream(mProgram) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                               "mv \"$0.part\" \"$0.out\"\n";
    std::filesystem::permissions(mProgram, std::filesystem::perms::owner_all);
  }
  std::string Program() const { return mProgram.string(); }
  // What the opener received, once it has run.
  std::string Received() const {
    const auto out = std::filesystem::path(mProgram.string() + ".out");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::ReadText(out);
  }
  const std::filesystem::path& Dir() const { return mDir.Path(); }

 private:
  test::TempDir mDir;
  std::filesystem::path mProgram;
};

TEST(LinuxUrlOpener, PassesTheAddressAsOneArgument) {
  RecordingOpener opener;
  platform::LinuxUrlOpener urls({}, opener.Program());
  ASSERT_TRUE(urls.OpenUrl("https://example.com/?q=$(touch${IFS}x);`id`&r='1'"));
  EXPECT_EQ(opener.Received(), "https://example.com/?q=$(touch${IFS}x);`id`&r='1'\n");
  EXPECT_FALSE(std::filesystem::exists(opener.Dir() / "x"));
}

TEST(LinuxUrlOpener, RefusesWhatIsNotAWebAddress) {
  RecordingOpener opener;
  platform::LinuxUrlOpener urls({}, opener.Program());
  EXPECT_FALSE(urls.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(urls.OpenUrl("--help"));
  EXPECT_FALSE(urls.OpenDocument(opener.Dir() / "missing.pdf"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(opener.Program() + ".out"));
}

TEST(LinuxUrlOpener, OpensADocumentByItsAbsolutePath) {
  RecordingOpener opener;
  const std::filesystem::path document = opener.Dir() / "-manual en.pdf";
  std::ofstream(document) << "%PDF";
  platform::LinuxUrlOpener urls({}, opener.Program());
  // A relative path is made absolute, so that it cannot read as an option.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(opener.Dir());
  const bool opened = urls.OpenDocument("-manual en.pdf");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opener.Received(), document.string() + "\n");
}

// The pids of this process's children, defunct ones included.
std::set<long> Children() {
  std::set<long> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = test::ReadText(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %ld", &state, &parent) == 2 && parent == ::getpid()) {
      children.insert(std::atol(stat.c_str()));
    }
  }
  return children;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An opener that finds no program for the document (xdg-open ends with 3
// then) is reaped when it ends and its failure is kept for the caller; one
// that succeeds is reaped and tells nothing.
TEST(LinuxUrlOpener, AnOpenerThatEndsIsReapedAndItsFailureKept) {
  test::TempDir dir;
  const std::filesystem::path failing = dir.Path() / "no-viewer";
  const std::filesystem::path succeeding = dir.Path() / "viewer";
  std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
  std::ofstream(succeeding) << "#!/bin/sh\nexit 0\n";
  for (const auto& program : {failing, succeeding}) {
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path document = dir.Path() / "manual.pdf";
  std::ofstream(document) << "%PDF";

  // Openers of the tests before may still be there.
  const std::set<long> before = Children();
  const auto allReaped = [&] {
    const std::set<long> now = Children();
    return std::includes(before.begin(), before.end(), now.begin(), now.end());
  };
  platform::LinuxUrlOpener urls({}, failing.string());
  ASSERT_TRUE(urls.OpenDocument(document));
  std::vector<platform::UrlOpener::Failure> failures;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& failure : urls.TakeFailures()) failures.push_back(std::move(failure));
    return !failures.empty();
  })) << "the opener's failure was never told";
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].target, document.string());
  EXPECT_TRUE(failures[0].document);
  EXPECT_EQ(failures[0].cause, failing.string() + " ended with status 3");
  EXPECT_TRUE(WaitFor(allReaped)) << "the opener was left a defunct child";

  platform::LinuxUrlOpener fine({}, succeeding.string());
  ASSERT_TRUE(fine.OpenUrl("https://example.com/"));
  EXPECT_TRUE(WaitFor(allReaped)) << "the opener was left a defunct child";
  EXPECT_TRUE(fine.TakeFailures().empty());
  EXPECT_TRUE(urls.TakeFailures().empty()) << "a failure is told once";
}

// An opener still running when the LinuxUrlOpener goes (a plug-in closed
// while its browser starts) is reaped when it ends: no defunct child is
// left in a host that goes on.
TEST(LinuxUrlOpener, AnOpenerStillRunningWhenItsOwnerGoesIsReapedWhenItEnds) {
  test::TempDir dir;
  const std::filesystem::path slow = dir.Path() / "slow-browser";
  const std::filesystem::path go = dir.Path() / "go";
  const std::filesystem::path started = dir.Path() / "started";
  std::ofstream(slow) << "#!/bin/sh\n: > '" << started.string() << "'\nwhile [ ! -e '" << go.string()
                      << "' ]; do sleep 0.01; done\n";
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);

  const std::set<long> before = Children();
  {
    platform::LinuxUrlOpener urls({}, slow.string());
    ASSERT_TRUE(urls.OpenUrl("https://example.com/"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(started); }));
  }
  std::ofstream(go) << "";
  EXPECT_TRUE(WaitFor([&] {
    const std::set<long> now = Children();
    return std::includes(before.begin(), before.end(), now.begin(), now.end());
  })) << "the opener was left a defunct child";
}

TEST(LinuxUrlOpener, AMissingOpenerIsReportedAsAFailure) {
  std::string logged;
  platform::LinuxUrlOpener urls([&](const std::string& line) { logged = line; }, "tarnwick-no-such-opener");
  EXPECT_FALSE(urls.OpenUrl("https://example.com/"));
  EXPECT_NE(logged.find("UrlOpener: Failed to start tarnwick-no-such-opener"), std::string::npos) << logged;
}

}  // namespace
}  // namespace tarn
