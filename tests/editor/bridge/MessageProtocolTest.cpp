// The texts of the protocol: base64 both ways, the SAMFD script with its
// length, the value scripts, preset action results and their log lines,
// and the order of the initial state.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/bridge/Base64.h"
#include "editor/bridge/PageScripts.h"
#include "editor/bridge/PresetActionResult.h"
#include "tests/editor/bridge/BridgeTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::editor {
namespace {

// Copies the characters of text as bytes, so encoder input and decoder output can be compared as
// byte vectors.
std::vector<uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

// Inputs of 0 to 6 bytes cover every remainder modulo three: remainder 1 ends in "==", remainder 2
// in "=", remainder 0 has no padding.
TEST(Base64, KnownVectorsOfEveryPaddingLength) {
  // RFC 4648's test vectors.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    const auto bytes = Of(plain);
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size()), encoded);
    // decoded starts with one byte, so a decoder that appended to its output instead of replacing
    // it would fail the equality.
    std::vector<uint8_t> decoded{9};
    EXPECT_TRUE(Base64Decode(encoded, decoded));
    EXPECT_EQ(decoded, bytes);
  }
  // Every byte value from 0 to 255 goes through encode and decode, including zero and bytes above
  // 127.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> back;
  ASSERT_TRUE(Base64Decode(Base64Encode(all.data(), all.size()), back));
  EXPECT_EQ(back, all);
}

// Refused texts: a wrong padding count, padding alone, padding followed by more data, a character
// outside the alphabet, a space and a trailing newline.
TEST(Base64, InvalidTextIsRefused) {
  for (const char* text : {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v!A==", "Zm 9v", "Zg=a", "Zm9v\n"}) {
    SCOPED_TRACE(text);
    // Two bytes are there beforehand, so the emptiness check shows that a refused decode clears
    // its output.
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_FALSE(Base64Decode(text, bytes));
    EXPECT_TRUE(bytes.empty());
  }
}

// The number in the script is the base64 length plus one. 1 byte gives 4 characters and 5, 3 bytes
// also give 5, and 4 bytes give 8 and 9. Zero bytes give 0, not 1.
TEST(PageScripts, TaggedMessageCarriesBase64LengthPlusOne) {
  struct Case {
    std::size_t size;
    std::string script;
  };
  const uint8_t data[4] = {'a', 'b', 'c', 'd'};
  const std::vector<Case> cases = {
      {0, "SAMFD(217, 0, '')"},
      {1, "SAMFD(217, 5, 'YQ==')"},
      {3, "SAMFD(217, 5, 'YWJj')"},
      {4, "SAMFD(217, 9, 'YWJjZA==')"},
  };
  for (const Case& c : cases) EXPECT_EQ(TaggedMessageScript(217, data, c.size), c.script);
  // A null pointer with size 5 is sent as no data, length 0 and '', and the negative tag is
  // written as it is.
  EXPECT_EQ(TaggedMessageScript(-1, nullptr, 5), "SAMFD(-1, 0, '')");
}

// Both scripts print the value with six decimals, including a negative one; the integer before it
// is written unchanged.
TEST(PageScripts, ValueScriptsUseSixDecimals) {
  char buffer[64];
  ParamValueScript(buffer, sizeof buffer, 12, 0.25);
  EXPECT_STREQ(buffer, "SPVFD(12, 0.250000)");
  ControlValueScript(buffer, sizeof buffer, 0, -60.0);
  EXPECT_STREQ(buffer, "SCVFD(0, -60.000000)");
}

// The status document holds operation and status, plus message only when it is non-empty, and
// dumps its keys sorted. The log line writes "?" for an operation or status that is missing or not
// a string, and appends ": message" on error.
TEST(PresetActionResult, StatusDocumentsAndLogLines) {
  EXPECT_EQ(MakePresetActionStatus("loadVoice", "ok", "").dump(), R"({"operation":"loadVoice","status":"ok"})");
  EXPECT_EQ(MakePresetActionStatus("saveVoice", "error", "Disk full").dump(),
            R"({"message":"Disk full","operation":"saveVoice","status":"error"})");
  struct Case {
    nlohmann::json result;
    std::string line;
  };
  const std::vector<Case> cases = {
      {MakePresetActionStatus("loadVoice", "ok", ""), "PresetAction: loadVoice -> ok"},
      {MakePresetActionStatus("savePerformance", "cancelled", ""), "PresetAction: savePerformance -> cancelled"},
      {MakePresetActionStatus("loadVoice", "error", "Not a voice file"), "PresetAction: loadVoice -> error: Not a voice file"},
      {nlohmann::json{{"status", "ok"}}, "PresetAction: ? -> ok"},
      {nlohmann::json{{"operation", 5}}, "PresetAction: ? -> ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(PresetActionLogLine(c.result), c.line);
}

// Keys added beside operation and status reach the page sorted among them, while the log line
// still shows only operation and status.
TEST(PresetActionResult, ExtraKeysReachThePageUnchangedAndSorted) {
  test::BridgeFixture f;
  f.OpenLoaded();
  tarn::test::LogCapture log;
  nlohmann::json result = MakePresetActionStatus("loadVoice", "ok", "");
  result["values"] = {{"3", 0.5}};
  result["fileRef"] = "Bass/Deep \xE3\x81\x82.twv";
  f.bridge->SendPresetActionResult(result);
  const auto sent = f.TakeTagged();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, 203);
  EXPECT_EQ(sent[0].Text(),
            "{\"fileRef\":\"Bass/Deep \xE3\x81\x82.twv\",\"operation\":\"loadVoice\",\"status\":\"ok\",\"values\":{\"3\":0.5}}");
  EXPECT_EQ(log.Lines("PresetAction:"), std::vector<std::string>{"PresetAction: loadVoice -> ok"});
}

// FinishLoading sends the initial state once, and the page's message tagged 222 asks for it a
// second time; both rounds must match.
TEST(InitialEditorState, SentInOrderEachTimeItIsAskedFor) {
  test::BridgeFixture f;
  f.host.bankState = R"({"patch":"Deep"})";
  f.bridge->LoadUIPrefs();  // no file: {"lang": ...} in memory only
  f.Open();
  tarn::test::LogCapture log;
  f.view.FinishLoading();
  f.bridge->OnPageMessage(test::TaggedFromPage(222, ""));

  // Right after the schema every control's value as it is, in one script:
  // a new page would otherwise show the schema's defaults.
  const std::string values = "SPVFD(0, 0.250000);SPVFD(1, 0.000000);SPVFD(2, 1.000000);";
  // Script order: the schema on -1, then every control value in a single script, then tag 207. The
  // values script appears twice, once per round.
  ASSERT_GE(f.view.scripts.size(), 3u);
  EXPECT_EQ(f.view.scripts[0].rfind("SAMFD(-1, ", 0), 0u);
  EXPECT_EQ(f.view.scripts[1], values);
  EXPECT_EQ(f.view.scripts[2].rfind("SAMFD(207, ", 0), 0u);
  EXPECT_EQ(std::count(f.view.scripts.begin(), f.view.scripts.end(), values), 2);
  const auto sent = f.TakeTagged();
  // Each round is four tagged messages: -1 schema, 207 binary records, 201 bank state and 205
  // preferences, so two rounds give 8.
  ASSERT_EQ(sent.size(), 8u);
  for (int round = 0; round < 2; ++round) {
    const auto* s = &sent[static_cast<std::size_t>(round * 4)];
    EXPECT_EQ(s[0].tag, -1);
    EXPECT_EQ(s[0].Text(), R"({"id":"params","params":[]})");
    EXPECT_EQ(s[1].tag, 207);
    ASSERT_EQ(s[1].bytes.size(), 36u);  // three records of 12 bytes
    int32_t index = 0;
    double value = 0.0;
    // The second record starts at byte 12: an int32 index at offset 12 and a double at offset 16,
    // which hold 1 and -12.0 here.
    std::memcpy(&index, s[1].bytes.data() + 12, 4);
    std::memcpy(&value, s[1].bytes.data() + 16, 8);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(value, -12.0);
    EXPECT_EQ(s[2].tag, 201);
    EXPECT_EQ(s[2].Text(), R"({"patch":"Deep"})");
    EXPECT_EQ(s[3].tag, 205);
    EXPECT_EQ(s[3].Text(), R"({"lang":"en"})");
  }
  // Each round asks the host for library, portlist and learnstate in that order.
  EXPECT_EQ(f.host.calls, (std::vector<std::string>{"library", "portlist", "learnstate", "library", "portlist", "learnstate"}));
  EXPECT_EQ(f.view.ScriptsAwaitingResult(), 2u);  // the viewport probes
  f.view.AnswerScript(std::string(R"({"iw":1420})"));
  // A probe answered with nothing is still logged, as (null).
  f.view.AnswerScript(std::nullopt);
  EXPECT_EQ(log.Lines("Viewport:"), (std::vector<std::string>{R"(Viewport: {"iw":1420})", "Viewport: (null)"}));
  EXPECT_EQ(log.Lines("OnWebContentLoaded").size(), 1u);
  EXPECT_EQ(log.Lines("BankStateRestore").size(), 2u);

  f.host.bankState.clear();
  // An empty message tagged 205 clears the preferences held in memory, so the next round sends no
  // 205 and logs that no file exists.
  f.bridge->OnPageMessage(test::TaggedFromPage(205, ""));  // forgets the preferences in memory
  tarn::test::LogCapture later;
  f.bridge->SendInitialEditorState();
  std::vector<int> tags;
  for (const auto& s : f.TakeTagged()) tags.push_back(s.tag);
  // With bank state and preferences both empty, only the schema and tag 207 are sent.
  EXPECT_EQ(tags, (std::vector<int>{-1, 207}));
  EXPECT_EQ(later.Lines("BankStateRestore"), std::vector<std::string>{"BankStateRestore skipped (empty)"});
  EXPECT_EQ(later.Lines("UIPrefs:"), std::vector<std::string>{"UIPrefs: no preferences file yet"});
}

TEST(InitialEditorState, ALargeDocumentIsSentWhole) {
  test::BridgeFixture f;
  f.OpenLoaded();
  // 2 << 20 is 2097152 characters. The sent bytes are that plus the 10 characters of {"big":""},
  // which shows the document is not split. The length is still the base64 size plus one.
  std::string document(2 << 20, 'x');
  f.bridge->SendJsonToEditor(204, nlohmann::json{{"big", document}});
  const auto sent = f.TakeTagged();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes.size(), document.size() + 10);
  EXPECT_EQ(static_cast<std::size_t>(sent[0].length), sent[0].base64.size() + 1);
}

// Until the page has loaded its functions may not exist: every script meant
// for it is dropped (a tagged one with one log line per load), the load's
// initial state is the first thing it gets, and everything after reaches it.
// A new load closes the page again; a page that asks for its state runs.
TEST(InitialEditorState, NothingReachesThePageBeforeItHasLoaded) {
  test::BridgeFixture f;
  f.Open();
  tarn::test::LogCapture log;
  // One of each path to the page: a raw value script, a JSON document, raw bytes on a tag and a
  // preset action result.
  const auto sendOneOfEach = [&] {
    f.bridge->EvaluateJavaScript("SCVFD(3, 1.000000)");
    f.bridge->SendJsonToEditor(204, nlohmann::json{{"performanceSolo", 2}});
    f.bridge->SendArbitraryMsgFromDelegate(207, 3, "abc");
    f.bridge->SendPresetActionResult(MakePresetActionStatus("loadVoice", "ok", ""));
  };
  const std::vector<std::string> oneOfEach{"SCVFD(3, 1.000000)", "SAMFD(204, 29, 'eyJwZXJmb3JtYW5jZVNvbG8iOjJ9')",
                                           "SAMFD(207, 5, 'YWJj')",
                                           "SAMFD(203, 53, 'eyJvcGVyYXRpb24iOiJsb2FkVm9pY2UiLCJzdGF0dXMiOiJvayJ9')"};

  // Before the load every one is dropped and SendInitialEditorState gathers nothing. Only the
  // first dropped tagged message, 204, is logged, because there is one line per load.
  sendOneOfEach();
  f.bridge->SendInitialEditorState();
  EXPECT_TRUE(f.view.scripts.empty());
  EXPECT_TRUE(f.host.calls.empty()) << "no initial state is gathered for a page that cannot take it";
  EXPECT_EQ(log.Lines("EditorBridge:"),
            std::vector<std::string>{
                "EditorBridge: page not loaded yet, message 204 dropped (the initial state follows the load)"});

  f.view.FinishLoading();
  std::vector<int> tags;
  for (const auto& s : f.TakeTagged()) tags.push_back(s.tag);
  // The load itself sends the initial state, which here is only -1 and 207.
  EXPECT_EQ(tags, (std::vector<int>{-1, 207}));
  sendOneOfEach();
  EXPECT_EQ(f.view.scripts, oneOfEach);

  // The page is loaded again (the editor reopened in the same view).
  f.view.scripts.clear();
  // Loading a page closes it again, so sends are dropped once more and a second log line appears
  // for the new load.
  f.bridge->LoadIndexHtml("<html></html>");
  sendOneOfEach();
  EXPECT_TRUE(f.view.scripts.empty());
  EXPECT_EQ(log.Lines("EditorBridge:").size(), 2u);
  // A message tagged 222 asking for the state opens the page, and the schema is the first script
  // it gets.
  f.bridge->OnPageMessage(test::TaggedFromPage(222, ""));
  ASSERT_FALSE(f.view.scripts.empty());
  EXPECT_EQ(f.view.scripts.front().rfind("SAMFD(-1, ", 0), 0u);
  f.view.scripts.clear();
  sendOneOfEach();
  EXPECT_EQ(f.view.scripts, oneOfEach);

  // A closed and reopened editor starts on a page that has not loaded.
  f.view.scripts.clear();
  // Close then Open leaves the page not loaded, so the sends are dropped again.
  f.bridge->Close();
  f.Open();
  sendOneOfEach();
  EXPECT_TRUE(f.view.scripts.empty());
}

}  // namespace
}  // namespace tarn::editor
