// What the opener accepts, and that it hands the address to the opener
// program as one argument, untouched by any shell.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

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

TEST(LinuxUrlOpener, AMissingOpenerIsReportedAsAFailure) {
  std::string logged;
  platform::LinuxUrlOpener urls([&](const std::string& line) { logged = line; }, "tarnwick-no-such-opener");
  EXPECT_FALSE(urls.OpenUrl("https://example.com/"));
  EXPECT_NE(logged.find("UrlOpener: Failed to start tarnwick-no-such-opener"), std::string::npos) << logged;
}

}  // namespace
}  // namespace tarn
