// Keys the page hands on to the window that holds the editor, and the
// clipboard the page reads and writes through the plug-in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/editor/bridge/BridgeTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::editor {
namespace {

using test::BridgeFixture;
using test::TaggedFromPage;

// Each case opens a fresh fixture, sends one page message tagged 212 carrying the case's JSON and
// counts what is forwarded. Only objects whose type is keydown or keyup are forwarded. A present
// field of the wrong type refuses the whole event, and so does a fractional or out-of-range
// keyCode. Absent fields are accepted. Non-objects, unparsable text and empty text are refused.
TEST(KeyForwarding, EventsReadFromThePageJson) {
  struct Case {
    const char* name;
    std::string payload;
    bool forwarded;
  };
  const std::vector<Case> cases = {
      {"key down", R"({"type":"keydown","key":"z","code":"KeyZ","keyCode":90,"ctrlKey":true})", true},
      {"key up", R"({"type":"keyup","code":"Space","keyCode":32})", true},
      {"absent fields default", R"({"type":"keydown"})", true},
      {"keypress", R"({"type":"keypress","code":"KeyA"})", false},
      {"no type", R"({"code":"KeyA"})", false},
      {"code of another type", R"({"type":"keydown","code":5})", false},
      {"flag of another type", R"({"type":"keydown","code":"KeyA","shiftKey":"yes"})", false},
      {"keyCode as a fraction", R"({"type":"keydown","keyCode":65.5})", false},
      {"keyCode out of range", R"({"type":"keydown","keyCode":1e300})", false},
      {"not an object", R"(["keydown"])", false},
      {"not JSON", R"({"type":)", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case keeps the forwarded list of one case out of the next case's count.
    BridgeFixture f;
    f.Open();
    f.bridge->OnPageMessage(TaggedFromPage(212, c.payload));
    EXPECT_EQ(f.keys.forwarded.size(), c.forwarded ? 1u : 0u);
  }

  // Every field is set at once on a keyup, so the checks below show each one carried into the
  // forwarded event, not just counted.
  BridgeFixture f;
  f.Open();
  f.bridge->OnPageMessage(TaggedFromPage(
      212, R"({"type":"keyup","key":"A","code":"KeyA","keyCode":65,"repeat":true,"shiftKey":true,"ctrlKey":true,"altKey":true,"metaKey":true})"));
  ASSERT_EQ(f.keys.forwarded.size(), 1u);
  const auto& forwarded = f.keys.forwarded[0];
  EXPECT_EQ(forwarded.window, platform::NativeWindow{0x51});
  // keyup gives keyDown false; the cases above only count events and never show this mapping.
  EXPECT_FALSE(forwarded.event.keyDown);
  EXPECT_EQ(forwarded.event.code, "KeyA");
  EXPECT_EQ(forwarded.event.key, "A");
  EXPECT_EQ(forwarded.event.keyCode, 65);
  EXPECT_TRUE(forwarded.event.repeat && forwarded.event.shift && forwarded.event.ctrl && forwarded.event.alt &&
              forwarded.event.meta);
}

// Host ids 21 and 34 log mode=post, while 0 and 22 log mode=send. Only the keydown writes a log
// line, so the keyup sent after it must add nothing to the list.
TEST(KeyForwarding, KeyDownsAreLoggedWithTheHostsDeliveryMode) {
  struct Case {
    int hostId;
    const char* mode;
  };
  for (const Case& c : std::vector<Case>{{0, "send"}, {21, "post"}, {34, "post"}, {22, "send"}}) {
    BridgeFixture f;
    EditorSession session = f.Session();
    // hostId is changed before Open so that the bridge opens with the id under test.
    session.hostId = c.hostId;
    f.bridge->Open(std::move(session));
    // The capture starts after Open, so lines written while opening are not among those compared.
    tarn::test::LogCapture log;
    f.bridge->OnPageMessage(TaggedFromPage(212, R"({"type":"keydown","code":"Space"})"));
    f.bridge->OnPageMessage(TaggedFromPage(212, R"({"type":"keyup","code":"Space"})"));
    EXPECT_EQ(log.Lines("KeyFwd:"),
              std::vector<std::string>{"KeyFwd: host=" + std::to_string(c.hostId) + " mode=" + c.mode + " code=Space"});
  }
}

TEST(KeyForwarding, NothingWithoutAWindow) {
  BridgeFixture f;
  // The session has platform::kNoWindow, so even a well-formed keydown must not be forwarded.
  f.bridge->Open(f.Session(platform::kNoWindow));
  f.bridge->OnPageMessage(TaggedFromPage(212, R"({"type":"keydown","code":"KeyA"})"));
  EXPECT_TRUE(f.keys.forwarded.empty());
}

// A read is answered with a SAMFD script on tag 217. Held text gives its base64 with length 9, the
// 8 characters plus one. Empty text, no text and a failing read all give length 0 and ''.
TEST(Clipboard, ReadAnswersWithTheTextOrNothing) {
  struct Case {
    std::optional<std::string> held;
    bool failReads;
    std::string script;
  };
  const std::vector<Case> cases = {
      {std::string("caf\xC3\xA9"), false, "SAMFD(217, 9, 'Y2Fmw6k=')"},
      {std::string(""), false, "SAMFD(217, 0, '')"},
      {std::nullopt, false, "SAMFD(217, 0, '')"},  // a picture, or nothing
      {std::string("x"), true, "SAMFD(217, 0, '')"},
  };
  for (const Case& c : cases) {
    BridgeFixture f;
    // OpenLoaded is used because an answer sent before the page has loaded would be dropped.
    f.OpenLoaded();
    f.clipboard.text = c.held;
    f.clipboard.failReads = c.failReads;
    f.bridge->OnPageMessage(TaggedFromPage(216, ""));
    EXPECT_EQ(f.view.scripts, std::vector<std::string>{c.script});
  }
}

// A write of non-empty text stores it and answers with one tag 203 status document. Empty text
// neither writes nor answers. A failing write answers with an error status carrying a message,
// keeps the earlier text and logs one OnMessage[ClipboardWrite] line.
TEST(Clipboard, EveryWriteIsAnsweredWithItsOutcome) {
  BridgeFixture f;
  f.OpenLoaded();
  f.bridge->OnPageMessage(TaggedFromPage(215, "Strings 1"));
  EXPECT_EQ(f.clipboard.text, std::optional<std::string>("Strings 1"));
  const auto confirmed = f.TakeTagged();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].tag, 203);
  EXPECT_EQ(confirmed[0].Text(), R"({"operation":"clipboardWrite","status":"ok"})");

  f.bridge->OnPageMessage(TaggedFromPage(215, ""));  // nothing to copy: nothing done
  // writes is still 1 from the first write, so the empty payload reached the clipboard not at all.
  EXPECT_EQ(f.clipboard.writes, 1);
  EXPECT_TRUE(f.TakeTagged().empty());

  f.clipboard.failWrites = true;
  tarn::test::LogCapture log;
  f.bridge->OnPageMessage(TaggedFromPage(215, "Brass 2"));
  const auto sent = f.TakeTagged();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, 203);
  EXPECT_EQ(sent[0].Text(), R"({"message":"Could not copy to the clipboard","operation":"clipboardWrite","status":"error"})");
  EXPECT_EQ(f.clipboard.text, std::optional<std::string>("Strings 1"));
  EXPECT_EQ(log.Lines("OnMessage[ClipboardWrite]").size(), 1u);
}

}  // namespace
}  // namespace tarn::editor
