// The page's messages through a bridge over a fake web view: what each one
// makes the plug-in do and what the page is sent back.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/FileIo.h"
#include "editor/bridge/ManualFolders.h"
#include "editor/bridge/PageMessage.h"
#include "tests/editor/bridge/BridgeTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::editor {
namespace {

using test::BridgeFixture;
using test::TaggedFromPage;
using test::TaggedScript;

// One page message and what it must cause, checked on a fresh fixture.
struct DispatchCase {
  const char* name;
  std::string pageMessage;
  std::vector<std::string> hostCalls;  // what the plug-in was asked, in order
  std::vector<int> tagsSent;           // tags of the SAMFD scripts back to the page
};

// The page's answer that tells the refused files of a run, one line each.
nlohmann::json FilesSetAside(const std::vector<std::string>& files) {
  std::string message;
  // Joins the lines with newlines, with none at the start: `{"a", "b"}` gives `a\nb`.
  for (const std::string& file : files) message += (message.empty() ? "" : "\n") + file;
  return {{"operation", "filesSetAside"}, {"status", "error"}, {"message", message}, {"files", files}};
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Each int becomes one raw byte, so a test can build binary payloads such as a too-short resize
  // message.
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(EditorBridgeDispatch, EachPageMessageReachesItsReceiver) {
  const std::vector<DispatchCase> cases = {
      {"parameter value", R"({"msg":"SPVFUI","paramIdx":5,"value":0.25})", {"param 5 0.25"}, {}},
      {"value above 1 is clamped", R"({"msg":"SPVFUI","paramIdx":5,"value":1.5})", {"param 5 1"}, {}},
      {"gesture begin", R"({"msg":"BPCFUI","paramIdx":7})", {"begin 7"}, {}},
      {"gesture end", R"({"msg":"EPCFUI","paramIdx":7})", {"end 7"}, {}},
      {"wheel", R"({"msg":"SMMFUI","statusByte":224,"dataByte1":0,"dataByte2":64})", {"midi 224 0 64"}, {}},
      {"bank state", TaggedFromPage(200, R"({"patch":"x"})"), {R"(bank {"patch":"x"})"}, {}},
      {"empty bank state clears", TaggedFromPage(200, ""), {"bank "}, {}},
      {"preset action", TaggedFromPage(202, R"({"operation":"loadVoice"})"), {R"(preset {"operation":"loadVoice"})"}, {}},
      {"empty preset action", TaggedFromPage(202, ""), {}, {203}},
      {"port select", TaggedFromPage(209, R"({"direction":"in","name":"A"})"), {R"(portselect {"direction":"in","name":"A"})"}, {}},
      {"empty port select refreshes", TaggedFromPage(209, ""), {"portlist"}, {}},
      {"port refresh", TaggedFromPage(210, ""), {"portlist"}, {}},
      {"learn request", TaggedFromPage(218, R"({"op":"start"})"), {R"(learn {"op":"start"})"}, {}},
      {"empty learn request", TaggedFromPage(218, ""), {}, {}},
      {"preferences", TaggedFromPage(205, R"({"knobMode":"pickup"})"), {"knob 1"}, {}},
      {"empty preferences", TaggedFromPage(205, ""), {"knob 2"}, {}},
      {"clipboard read", TaggedFromPage(216, ""), {}, {217}},
      {"request init", TaggedFromPage(222, ""), {"library", "portlist", "learnstate"}, {-1, 207}},
      {"unknown tag", TaggedFromPage(211, "x"), {}, {}},
      {"resize too short", TaggedFromPage(100, Bytes({1, 2, 3, 4, 5, 6, 7})), {}, {}},
      {"tag as a fraction", R"({"msg":"SAMFUI","msgTag":202.5,"ctrlTag":-1,"data":""})", {}, {}},
      {"tag out of range", R"({"msg":"SAMFUI","msgTag":1e300,"ctrlTag":-1,"data":""})", {}, {}},
      {"index NaN-like", R"({"msg":"SPVFUI","paramIdx":"5","value":0.5})", {}, {}},
      {"negative index", R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})", {}, {}},
      {"midi byte above 255", R"({"msg":"SMMFUI","statusByte":400,"dataByte1":0,"dataByte2":0})", {}, {}},
      {"data not base64", R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1,"data":"@@@@"})", {}, {}},
      {"data of bad length", R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1,"data":"Zm9"})", {}, {}},
      {"data absent", R"({"msg":"SAMFUI","msgTag":210,"ctrlTag":-1})", {"portlist"}, {}},
      {"unknown kind", R"({"msg":"XYZ"})", {}, {}},
      {"empty text", "", {}, {}},
      {"malformed JSON", R"({"msg":"SPVFUI",)", {}, {}},
      {"an array", R"([1,2,3])", {}, {}},
      // Nested deep enough that the JSON library's writer overflows the stack.
      {"nested too deep", R"({"msg":"SPVFUI","paramIdx":5,"value":0.25,"x":)" + std::string(200000, '[') +
                              std::string(200000, ']') + "}",
       {}, {}},
      {"preferences nested too deep",
       TaggedFromPage(205, R"({"lang":)" + std::string(120000, '[') + std::string(120000, ']') + "}"), {"knob 2"}, {}},
  };
  // Each case gets its own loaded fixture, so no call or script carries over from the case before.
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeFixture f;
    f.OpenLoaded();
    f.bridge->OnPageMessage(c.pageMessage);
    EXPECT_EQ(f.host.calls, c.hostCalls);
    std::vector<int> tags;
    // Only the tags are compared; the payloads are checked in the tests below.
    for (const TaggedScript& script : f.TakeTagged()) tags.push_back(script.tag);
    EXPECT_EQ(tags, c.tagsSent);
  }
}

TEST(EditorBridgeDispatch, OversizedMessageIsDroppedWithALogLine) {
  BridgeFixture f;
  f.Open();
  tarn::test::LogCapture log;
  // The `data` field alone is `kMaxPageMessageBytes` long, so with the surrounding JSON the
  // message is over the limit.
  const std::string huge = R"({"msg":"SAMFUI","msgTag":200,"data":")" + std::string(kMaxPageMessageBytes, 'A') + R"("})";
  f.bridge->OnPageMessage(huge);
  EXPECT_TRUE(f.host.calls.empty());
  // The oversized message is dropped before it is parsed, with exactly one log line.
  ASSERT_EQ(log.Lines("OnMessage:").size(), 1u);
  EXPECT_NE(log.Lines("OnMessage:")[0].find("too large"), std::string::npos);
}

TEST(EditorBridgeDispatch, OnMessageResultsAndResizeLog) {
  BridgeFixture f;
  f.Open();
  tarn::test::LogCapture log;
  const uint8_t shortPayload[7] = {};
  // A 7-byte payload and an empty one are both refused for a resize, and each is logged with its
  // size.
  EXPECT_FALSE(f.bridge->OnMessage(kResizeEditor, shortPayload, 7));
  EXPECT_FALSE(f.bridge->OnMessage(kResizeEditor, nullptr, 0));
  // An unknown tag returns false without a log line, unlike the resize refusals.
  EXPECT_FALSE(f.bridge->OnMessage(211, nullptr, 0));
  // A port refresh needs no payload and is accepted.
  EXPECT_TRUE(f.bridge->OnMessage(kMidiPortRefresh, nullptr, 0));
  EXPECT_EQ(log.Lines("OnMessage[ResizeEditor]"),
            (std::vector<std::string>{"OnMessage[ResizeEditor]: bad payload (size=7)",
                                      "OnMessage[ResizeEditor]: bad payload (size=0)"}));
}

TEST(EditorBridgeDispatch, EmptyPresetActionGetsTheErrorResult) {
  BridgeFixture f;
  f.OpenLoaded();
  tarn::test::LogCapture log;
  f.bridge->OnPageMessage(TaggedFromPage(202, ""));
  const auto sent = f.TakeTagged();
  ASSERT_EQ(sent.size(), 1u);
  // nlohmann's default object type sorts keys, so the dumped error lists `message`, `operation`,
  // `status` in that order.
  EXPECT_EQ(sent[0].Text(), R"({"message":"Preset action payload is empty","operation":"unknown","status":"error"})");
  EXPECT_EQ(log.Lines("PresetAction:"),
            std::vector<std::string>{"PresetAction: unknown -> error: Preset action payload is empty"});
}

TEST(EditorBridgeDispatch, OpenUrlOpensWebAddressesOnly) {
  struct UrlCase {
    std::string url;
    bool opened;
    const char* logLine;  // null: none
  };
  // The scheme test is case-sensitive, text after a space is refused, a bare scheme is refused,
  // and an empty URL is dropped without a log line.
  const std::vector<UrlCase> cases = {
      {"https://tarnwick.example/update", true, nullptr},
      {"http://tarnwick.example/", true, "OnMessage[OpenUrl]: opening an unencrypted http url"},
      {"HTTPS://tarnwick.example/", false, "OnMessage[OpenUrl]: rejected non-http(s) url"},
      {"file:///etc/passwd", false, "OnMessage[OpenUrl]: rejected non-http(s) url"},
      {"https://a.example/ --help", false, "OnMessage[OpenUrl]: rejected non-http(s) url"},
      {"https://", false, "OnMessage[OpenUrl]: rejected non-http(s) url"},
      {"", false, nullptr},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    BridgeFixture f;
    f.Open();
    tarn::test::LogCapture log;
    f.bridge->OnPageMessage(TaggedFromPage(206, c.url));
    EXPECT_EQ(f.urls.urls.size(), c.opened ? 1u : 0u);
    const auto lines = log.Lines("OnMessage[OpenUrl]");
    if (c.logLine == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
    }
  }
}

TEST(EditorBridgeDispatch, LinksFollowedOutOfThePageOpenOnlyWhenEncrypted) {
  BridgeFixture f;
  f.Open();
  // Of the three links only the https one reaches the opener; plain http is not opened here,
  // unlike an OpenUrl message.
  f.view.FollowLink("https://tarnwick.example/help");
  f.view.FollowLink("http://tarnwick.example/help");
  f.view.FollowLink("javascript:alert(1)");
  EXPECT_EQ(f.urls.urls, std::vector<std::string>{"https://tarnwick.example/help"});
}

TEST(EditorBridgeDispatch, ManualOpensTheFirstCandidateThatExists) {
  test::TempFolder installed("manual");
  EditorBridgeSetup setup;
  // Candidates are tried in order: the missing folder, then the installed one, and after them the
  // user's documents folder.
  setup.manualFolders = {installed.path / "missing", installed.path};
  BridgeFixture f(setup);
  f.OpenLoaded();
  std::filesystem::create_directories(f.folders.documents / "Tarnwick");
  for (const char* name : {"Tarnwick-Manual-en.pdf", "Tarnwick-Manual-ja.pdf"}) {
    std::ofstream(f.folders.documents / "Tarnwick" / name) << "%PDF";
  }
  std::ofstream(installed.path / "Tarnwick-Manual-ja.pdf") << "%PDF";

  // `ja-JP` finds the Japanese manual, and the installed copy wins because its folder comes first.
  f.bridge->OnPageMessage(TaggedFromPage(221, "ja-JP"));
  // A language with no manual of its own falls back to the English one, which exists only in
  // documents.
  f.bridge->OnPageMessage(TaggedFromPage(221, "fr"));
  f.bridge->OnPageMessage(TaggedFromPage(221, ""));
  ASSERT_EQ(f.urls.documents.size(), 3u);
  EXPECT_EQ(f.urls.documents[0], installed.path / "Tarnwick-Manual-ja.pdf");
  EXPECT_EQ(f.urls.documents[1], f.folders.documents / "Tarnwick" / "Tarnwick-Manual-en.pdf");
  EXPECT_EQ(f.urls.documents[2], f.folders.documents / "Tarnwick" / "Tarnwick-Manual-en.pdf");

  EXPECT_TRUE(f.TakeTagged().empty()) << "an opened manual is not answered";

  // None found: the page is told where it was looked for.
  std::filesystem::remove(f.folders.documents / "Tarnwick" / "Tarnwick-Manual-en.pdf");
  tarn::test::LogCapture log;
  f.bridge->OnPageMessage(TaggedFromPage(221, "en"));
  EXPECT_EQ(log.Lines("OnMessage[OpenManualPdf]"),
            std::vector<std::string>{"OnMessage[OpenManualPdf]: manual PDF not found (Tarnwick-Manual-en.pdf)"});
  std::vector<TaggedScript> answers = f.TakeTagged();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].tag, 203);
  // When nothing is found, the answer lists every folder searched, in search order.
  EXPECT_EQ(nlohmann::json::parse(answers[0].Text()),
            (nlohmann::json{{"operation", "openManualPdf"},
                            {"status", "error"},
                            {"message", "The manual Tarnwick-Manual-en.pdf was not found"},
                            {"file", "Tarnwick-Manual-en.pdf"},
                            {"searched", {PathToUtf8(installed.path / "missing"), PathToUtf8(installed.path),
                                          PathToUtf8(f.folders.documents / "Tarnwick")}}}));

  // Found, but nothing could be started to show it.
  f.urls.documentsOpen = false;
  f.bridge->OnPageMessage(TaggedFromPage(221, "ja"));
  answers = f.TakeTagged();
  ASSERT_EQ(answers.size(), 1u);
  const nlohmann::json failed = nlohmann::json::parse(answers[0].Text());
  EXPECT_EQ(failed["status"], "error");
  EXPECT_EQ(failed["path"], PathToUtf8(installed.path / "Tarnwick-Manual-ja.pdf"));
  EXPECT_EQ(failed.count("searched"), 0u);

  // Started, and the opener then found nothing to show it: told at the next
  // idle tick, with where the PDF lies. A web address that failed so is only
  // logged.
  f.urls.documentsOpen = true;
  f.bridge->OnPageMessage(TaggedFromPage(221, "ja"));
  EXPECT_TRUE(f.TakeTagged().empty());
  const std::filesystem::path manual = installed.path / "Tarnwick-Manual-ja.pdf";
  // Of the two recorded failures, only the one for the manual's path is sent to the page; the web
  // address is only logged.
  f.urls.failures = {{"https://tarnwick.example/manual", false, "xdg-open ended with status 3"},
                     {manual.string(), true, "xdg-open ended with status 3"}};
  tarn::test::LogCapture later;
  f.bridge->ReportFailures();
  answers = f.TakeTagged();
  ASSERT_EQ(answers.size(), 1u);
  const nlohmann::json notShown = nlohmann::json::parse(answers[0].Text());
  EXPECT_EQ(notShown["operation"], "openManualPdf");
  EXPECT_EQ(notShown["status"], "error");
  EXPECT_EQ(notShown["path"], PathToUtf8(manual));
  EXPECT_EQ(later.Lines("OnMessage[Open"),
            (std::vector<std::string>{
                "OnMessage[OpenUrl]: the browser did not open https://tarnwick.example/manual (xdg-open ended with "
                "status 3)",
                "OnMessage[OpenManualPdf]: could not open " + PathToUtf8(manual) + " (xdg-open ended with status 3)"}));
  // Failures already told are not sent again at the next tick.
  f.bridge->ReportFailures();
  EXPECT_TRUE(f.TakeTagged().empty()) << "each failure is told once";
}

// The per-user files the bridge could not use at construction are told to
// the first page that has loaded, all in one answer, once.
TEST(EditorBridgeDispatch, RefusedFilesAreToldOnceToTheLoadedPage) {
  BridgeFixture f;
  std::filesystem::create_directories(f.folders.appData);
  // `[1,2]` is valid JSON but not an object, while `{` does not parse at all, so the two files are
  // refused for different reasons.
  std::ofstream(f.folders.appData / "preferences.json") << "[1,2]";
  std::ofstream(f.folders.appData / "window-state.json") << "{";
  f.bridge->LoadUIPrefs();
  f.bridge->LoadWindowState();
  f.Open();
  // Failures wait for a loaded page; before `FinishLoading` no script is sent.
  f.bridge->ReportFailures();
  EXPECT_TRUE(f.view.scripts.empty()) << "nothing before the page has loaded";
  f.view.FinishLoading();
  // Discards what the load sent, so only the failure report is left to check.
  f.TakeTagged();
  f.bridge->ReportFailures();
  const std::vector<TaggedScript> told = f.TakeTagged();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].tag, 203);
  const std::string prefs = PathToUtf8(f.folders.appData / "preferences.json");
  const std::string window = PathToUtf8(f.folders.appData / "window-state.json");
  const std::vector<std::string> files = {
      prefs + " is not a JSON object; the file is kept, and set aside before a new one is written",
      "Failed to parse JSON: " + window + "; the file is kept, and set aside before a new one is written"};
  EXPECT_EQ(nlohmann::json::parse(told[0].Text()), FilesSetAside(files));
  f.bridge->ReportFailures();
  EXPECT_TRUE(f.TakeTagged().empty());
}

// A refused file set aside after the page was told (the editor's size
// written 400 ms after the page loaded) is told again, by its new name, with
// the other files of the run: the page's dialog shows one answer at a time.
TEST(EditorBridgeDispatch, ARefusedFileSetAsideAfterItWasToldIsToldAgainByItsNewName) {
  BridgeFixture f;
  std::filesystem::create_directories(f.folders.appData);
  std::ofstream(f.folders.appData / "preferences.json") << "[1,2]";
  std::ofstream(f.folders.appData / "window-state.json").close();
  // `44 << 20` is 46137344 bytes, far over the 65536-byte limit, so the read is refused before any
  // parsing.
  std::filesystem::resize_file(f.folders.appData / "window-state.json", 44u << 20);
  f.bridge->LoadUIPrefs();
  f.bridge->LoadWindowState();
  f.Open();
  f.view.FinishLoading();
  f.TakeTagged();
  f.bridge->ReportFailures();
  const std::string prefs = PathToUtf8(f.folders.appData / "preferences.json") + " is not a JSON object";
  const std::string window = "Failed to read file: " + PathToUtf8(f.folders.appData / "window-state.json") +
                             " (46137344 bytes, more than the 65536 it may hold)";
  const std::string kept = "; the file is kept, and set aside before a new one is written";
  std::vector<TaggedScript> told = f.TakeTagged();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(told[0].Text())["files"], (nlohmann::json{prefs + kept, window + kept}));

  f.bridge->Window().NoteEditorSize(1500, 950);
  // Saving the window state sets the refused file aside as `window-state.damaged.json` and writes
  // a new one.
  f.bridge->SaveWindowState(true);
  f.bridge->ReportFailures();
  told = f.TakeTagged();
  // Both files are sent again in one answer, the window file now under its new name.
  ASSERT_EQ(told.size(), 1u) << "the page still holds the file's old fate";
  const std::vector<std::string> files = {
      prefs + kept, window + "; the file was set aside as " + PathToUtf8(f.folders.appData / "window-state.damaged.json")};
  EXPECT_EQ(nlohmann::json::parse(told[0].Text()), FilesSetAside(files));
  f.bridge->ReportFailures();
  EXPECT_TRUE(f.TakeTagged().empty()) << "told once more, not at every tick";
}

// A refused file set aside before the page has loaded (the editor's size
// written meanwhile) is told by the name it has now.
TEST(EditorBridgeDispatch, ARefusedFileIsToldAsItIsWhenThePageHasLoaded) {
  BridgeFixture f;
  std::filesystem::create_directories(f.folders.appData);
  std::ofstream(f.folders.appData / "window-state.json") << "{";
  f.bridge->LoadWindowState();
  f.Open();
  f.bridge->Window().NoteEditorSize(1500, 950);
  // The refused file is set aside before the page loads, so the first and only report already uses
  // its new name.
  f.bridge->SaveWindowState(true);
  f.view.FinishLoading();
  f.TakeTagged();
  f.bridge->ReportFailures();
  const std::vector<TaggedScript> told = f.TakeTagged();
  ASSERT_EQ(told.size(), 1u);
  const std::string window = PathToUtf8(f.folders.appData / "window-state.json");
  const std::string aside = PathToUtf8(f.folders.appData / "window-state.damaged.json");
  EXPECT_EQ(nlohmann::json::parse(told[0].Text())["files"],
            (nlohmann::json{"Failed to parse JSON: " + window + "; the file was set aside as " + aside}));
}

TEST(EditorBridgeDispatch, ManualFoldersFollowTheProgramAndThePrefixes) {
  using std::filesystem::path;
  // From the program's path: its own folder, then `Resources`, `share/Tarnwick` and `manual`
  // beside its parent, then the prefix's share folder and `/usr/share/Tarnwick`.
  EXPECT_EQ(ManualFolders("/opt/tarnwick/bin/tarnwick", "/usr/local"),
            (std::vector<path>{"/opt/tarnwick/bin", "/opt/tarnwick/Resources", "/opt/tarnwick/share/Tarnwick",
                               "/opt/tarnwick/manual", "/usr/local/share/Tarnwick", "/usr/share/Tarnwick"}));
  // The program in the build folder finds the build's manual; the VST3
  // library its bundle's Resources.
  EXPECT_EQ(ManualFolders("/src/build/app/tarnwick", "/home/u/.local")[3], path("/src/build/manual"));
  // With an empty prefix, the second entry is still the bundle's `Resources` folder.
  EXPECT_EQ(ManualFolders("/home/u/.vst3/Tarnwick.vst3/Contents/x86_64-linux/Tarnwick.so", "")[1],
            path("/home/u/.vst3/Tarnwick.vst3/Contents/Resources"));
  // With no program path, only the two prefix-based folders remain.
  EXPECT_EQ(ManualFolders("", "/usr/local"), (std::vector<path>{"/usr/local/share/Tarnwick", "/usr/share/Tarnwick"}));
}

TEST(EditorBridgeDispatch, NothingIsSentWithoutAnOpenEditor) {
  BridgeFixture f;
  const std::string text = "abc";
  // Before `Open` there is no view, so neither a tagged message nor a script reaches it.
  f.bridge->SendArbitraryMsgFromDelegate(203, 3, text.data());
  f.bridge->EvaluateJavaScript("SCVFD(0, 0.000000)");
  EXPECT_TRUE(f.view.scripts.empty());
  f.Open();
  f.bridge->Close();
  // After `Close`, a message posted by the view no longer reaches the host.
  f.view.PostFromPage(TaggedFromPage(210, ""));  // the view no longer reaches the bridge
  EXPECT_TRUE(f.host.calls.empty());
}

}  // namespace
}  // namespace tarn::editor
