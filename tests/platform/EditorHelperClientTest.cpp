// The plug-in's side of the editor helper against a stand-in helper (a
// shell script that writes fixed lines to its socket): lines whose fields
// have the wrong types are read with defaults, and a handler that throws
// ends only its own line's work.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/EditorHelperClient.h"
#include "platform/OwnModule.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

using platform::EditorHelperClient;

class EditorHelperClientTest : public ::testing::Test {
 protected:
  // A helper that sends lines, one per argument, then waits until the
  // client asks it to quit (or, when it ends, ends at once).
  EditorHelperClient& ClientSending(const std::vector<std::string>& lines, bool ends = false) {
    const std::filesystem::path script = mDir.Path() / "stand-in-helper";
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    for (const std::string& line : lines) out << "printf '%s\\n' '" << line << "' >&3\n";
    if (!ends) out << "while read -r line <&3; do case \"$line\" in *quit*) exit 0;; esac; done\n";
    out.close();
    chmod(script.c_str(), 0755);
    mClient = std::make_unique<EditorHelperClient>(
        EditorHelperClient::Options{script, [this](const std::string& line) { logged.push_back(line); }, 5000});
    mClient->SetVisibilityHandler([this](bool visible) { visibility.push_back(visible); });
    mClient->SetMessageHandler([this](std::string_view text) {
      messages.emplace_back(text);
      if (text == "throw") throw std::runtime_error("the page's message was refused");
    });
    return *mClient;
  }

  // Runs the client's handlers until the message "last" arrived.
  bool ReceiveUntilLast() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (messages.empty() || messages.back() != "last") {
      if (std::chrono::steady_clock::now() > end) return false;
      mClient->ProcessIncoming();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::vector<std::string> logged;
  std::vector<std::string> messages;
  std::vector<bool> visibility;

 private:
  test::TempDir mDir;
  std::unique_ptr<EditorHelperClient> mClient;
};

TEST_F(EditorHelperClientTest, FieldsOfTheWrongTypeAreReadAsTheirDefaults) {
  EditorHelperClient& client = ClientSending({
      R"({"op":"parentSize","width":"wide","height":600,"scale":"big"})",
      R"({"op":"parentSize","width":1e10,"height":600,"scale":1e300})",
      R"({"op":"parentSize","width":4294967297,"height":600})",
      R"({"op":"opened","window":"0x400001"})",
      R"({"op":"evalResult","id":"1","result":"wrong id"})",
      R"({"op":"evalResult","id":1,"result":42})",
      R"({"op":"snapshotResult","id":2,"hex":"00000000","width":"1","height":1})",
      R"({"op":"log","line":["not","text"]})",
      R"({"op":["message"],"json":"not an op"})",
      R"({"op":"message","json":7})",
      R"({"op":"message","json":"last"})",
  });
  ASSERT_TRUE(client.Start());
  std::vector<std::optional<std::string>> results;
  client.EvaluateScript("1", [&](std::optional<std::string> result) { results.push_back(std::move(result)); });
  std::vector<bool> snapshots;
  client.TakeSnapshot([&](std::optional<platform::RgbaImage> image) { snapshots.push_back(image.has_value()); });

  ASSERT_TRUE(ReceiveUntilLast());
  EXPECT_EQ(messages, (std::vector<std::string>{"", "last"}));
  EXPECT_EQ(client.Host().clientSize, std::nullopt);
  EXPECT_EQ(client.Host().scale, 1.0f);
  EXPECT_EQ(client.Host().editorWindow, platform::kNoWindow);
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{std::nullopt})) << "answered once, by the right id";
  EXPECT_EQ(snapshots, std::vector<bool>{false});
  client.Close();
}

// The helper says when its page goes out of sight; a page that was hidden
// when its helper went does not stay hidden for the next helper's page.
TEST_F(EditorHelperClientTest, APageHiddenWhenItsHelperEndsCountsAsInSightAgain) {
  EditorHelperClient& client = ClientSending({R"({"op":"visibility","visible":false})",
                                              R"({"op":"visibility","visible":"no"})",
                                              R"({"op":"message","json":"last"})"},
                                             true);
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(ReceiveUntilLast());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (client.IsRunning() && std::chrono::steady_clock::now() < end) {
    client.ProcessIncoming();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  client.ProcessIncoming();
  EXPECT_EQ(visibility, (std::vector<bool>{false, true}));
}

TEST_F(EditorHelperClientTest, AHandlerThatThrowsEndsOnlyItsOwnLine) {
  const std::string line = R"({"op":"message","json":"throw"})";
  EditorHelperClient& client = ClientSending({line, R"({"op":"message","json":"between"})", line,
                                              R"({"op":"message","json":"last"})"});
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(ReceiveUntilLast());
  EXPECT_EQ(messages, (std::vector<std::string>{"throw", "between", "throw", "last"}));
  const std::string report =
      "EditorHelper: the helper's \"message\" line: the page's message was refused (the call was abandoned)";
  EXPECT_EQ(std::count(logged.begin(), logged.end(), report), 1) << "a repeated failure is logged once";
  client.Close();
}

// A name chosen in the helper's dialog that is no UTF-8 (Latin-1 "Bässe")
// arrives as the same bytes.
TEST_F(EditorHelperClientTest, AChosenFileNameThatIsNoUtf8ArrivesWhole) {
  EditorHelperClient& client = ClientSending({R"({"op":"fileDialogResult","id":1,"path":"/music/B\uEFE4sse.twv"})"});
  ASSERT_TRUE(client.Start());
  const std::optional<std::filesystem::path> chosen = client.Dialogs().OpenFile(platform::FileDialogRequest());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->native(), "/music/B\xE4sse.twv");
  client.Close();
}

// The helper travels beside the program or library that holds this code,
// found by its full path whatever folder the program was started from.
TEST(OwnModule, IsTheProgramsOwnFileWithTheHelperBesideIt) {
  const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(platform::OwnModulePath(), program);
  EXPECT_EQ(platform::DefaultEditorHelperPath(), program.parent_path() / "tarnwick-editor-helper");
}

}  // namespace
}  // namespace tarn
