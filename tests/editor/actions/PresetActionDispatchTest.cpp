// The frame every preset action goes through, and the answer each request
// gets: parsing, the unknown operation, the cancel and busy rules, and the
// operations of the Single with valid, missing and invalid members.
#include <gtest/gtest.h>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "editor/actions/PresetActionArgs.h"
#include "patch/VoiceFile.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

// Every member of expected is in actual with the same value.
void ExpectContains(const json& actual, const json& expected, const std::string& label) {
  // Only the members listed in expected are checked, so extra members in actual pass here; the
  // exactKeys loop in the test catches those. ASSERT_TRUE returns from this helper on a missing
  // key before actual[key] is read.
  for (const auto& [key, value] : expected.items()) {
    ASSERT_TRUE(actual.contains(key)) << label << ": no \"" << key << "\" in " << actual.dump();
    EXPECT_EQ(actual[key], value) << label << ": \"" << key << "\" in " << actual.dump();
  }
}

// One request and the answer Send must give it: exactly one result that contains expected, or,
// when expected is null, no result on tag 203 at all.
struct DispatchCase {
  const char* request;
  json expected;      // the one result's members; null: no result at all
  // Even with exactKeys set, "operation" may appear without being listed in expected, as the check
  // in the loop below allows.
  bool exactKeys;     // the result has no other members
};

class PresetActionDispatchTest : public ::testing::Test, public PresetActionFixture {
 protected:
  void SetUp() override {
    // The library gets a valid voice in a subfolder, a truncated JSON file and a JSON file of
    // another kind, so that the open, parse and format errors can each be reached on their own.
    WriteFile(Voices(), "Bass/Deep.twv", BuiltinInitVoiceText());
    WriteFile(Voices(), "Broken.twv", "{\"format\": ");
    WriteFile(Voices(), "Other.twv", R"({"format": "com.tarnwick.performance", "kind": "performance"})");
  }
};

TEST_F(PresetActionDispatchTest, EveryRequestGetsItsAnswer) {
  // The open and parse error messages carry the absolute file path; this UTF-8 form of the voices
  // folder, joined with "/", rebuilds them.
  const std::string voices = PathToUtf8(Voices());
  const DispatchCase cases[] = {
      {"", {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}, true},
      {"[]", {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}, true},
      {"42", {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}, true},
      {"{\"operation\": ", {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}, true},
      {"{}", {{"operation", "unknown"}, {"status", "error"}, {"message", "Unsupported preset action"}}, true},
      {R"({"operation": 5})", {{"operation", "unknown"}, {"status", "error"}, {"message", "Unsupported preset action"}}, true},
      {R"({"operation": "LoadVoice"})", {{"operation", "LoadVoice"}, {"status", "error"}, {"message", "Unsupported preset action"}}, true},
      {R"({"operation": "refreshLibrary"})", nullptr, false},
      {R"({"operation": "cancelHardwarePerformanceRead"})", nullptr, false},
      {R"({"operation": "selectSingle"})", {{"operation", "selectSingle"}, {"status", "ok"}, {"values", json::object()}}, true},
      {R"({"operation": "loadVoice"})", {{"operation", "loadVoice"}, {"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": ""})", {{"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": 7})", {{"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": "../Deep.twv"})", {{"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": "Bass/../../x.twv"})", {{"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": "/etc/passwd"})", {{"status", "error"}, {"message", "Invalid patch path"}}, true},
      {R"({"operation": "loadVoice", "path": "Missing.twv"})",
       {{"status", "error"}, {"message", "Failed to open file: " + voices + "/Missing.twv"}}, true},
      {R"({"operation": "loadVoice", "path": "Broken.twv"})",
       {{"status", "error"}, {"message", "Failed to parse JSON: " + voices + "/Broken.twv"}}, true},
      {R"({"operation": "loadVoice", "path": "Other.twv"})",
       {{"status", "error"}, {"message", "Not a Tarnwick voice file (.twv)"}}, true},
      {R"({"operation": "loadVoice", "path": "Bass/./Deep.twv"})",
       {{"status", "ok"}, {"fileRef", {{"name", "Deep"}, {"path", "Bass/./Deep.twv"}}}}, false},
      {R"({"operation": "loadVoice", "path": "builtin:init"})",
       {{"status", "ok"}, {"fileRef", {{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}}}, false},
      {R"({"operation": "saveVoice"})", {{"operation", "saveVoice"}, {"status", "cancelled"}}, true},
      {R"({"operation": "saveVoice", "path": "relative.twv", "defaultName": "Mine"})", {{"status", "cancelled"}}, true},
  };
  // Cases run in order on one fixture, but each Send clears the page first, so no result carries
  // over from the case before it.
  for (const DispatchCase& c : cases) {
    const std::vector<json> results = Send(c.request);
    // A null expectation covers operations that answer elsewhere: refreshLibrary on tag 204 and
    // the cancel through the link. For those, Send returns nothing.
    if (c.expected.is_null()) {
      EXPECT_TRUE(results.empty()) << c.request;
      continue;
    }
    // ASSERT stops the whole loop at the first request answered with zero or several results.
    ASSERT_EQ(results.size(), 1u) << c.request;
    ExpectContains(results[0], c.expected, c.request);
    if (c.exactKeys) {
      for (const auto& [key, value] : results[0].items()) {
        // "operation" is exempt because several cases leave it out of expected, for example the
        // loadVoice path cases, which list only status and message.
        EXPECT_TRUE(key == "operation" || c.expected.contains(key)) << c.request << ": extra \"" << key << "\"";
      }
    }
  }
}

// A refresh answers only on tag 204 with a document that holds the voices list. The cancel reaches
// LinkStandIn::CancelHardwarePerformanceRead, which counts it.
TEST_F(PresetActionDispatchTest, RefreshSendsTheLibraryAndCancelReachesTheLink) {
  Send(R"({"operation": "refreshLibrary"})");
  ASSERT_EQ(page.Tagged(204).size(), 1u);
  EXPECT_TRUE(page.Tagged(204)[0].contains("voices"));

  Send(R"({"operation": "cancelHardwarePerformanceRead"})");
  EXPECT_EQ(link->cancels, 1);
  // Send cleared the messages just before the cancel, so an empty list means the cancel sent
  // nothing to the page on any tag.
  EXPECT_TRUE(page.messages.empty());
}

TEST_F(PresetActionDispatchTest, WhileAnImportRunsOnlyRefreshAndCancelGetThrough) {
  // HardwareDumpJobRuns now reports a running import, and every action except refresh and cancel
  // is refused.
  link->dumpJobRuns = true;
  const json busy = {{"status", "error"}, {"message", "A Performance import from the TX81Z is in progress."}};
  const std::pair<const char*, const char*> refused[] = {
      {R"({"operation": "loadVoice", "path": "Bass/Deep.twv"})", "loadVoice"},
      {R"({"operation": "Unsupported"})", "Unsupported"},
      {R"({})", ""},
      {R"({"operation": "saveVoice"})", "saveVoice"},
  };
  for (const auto& [request, operation] : refused) {
    json expected = busy;
    // The busy answer repeats the operation string exactly as it was sent, even an unsupported
    // one. For "{}" this is "", not the "unknown" that the parse and unsupported errors give.
    expected["operation"] = operation;
    const json result = SendOne(request);
    ExpectContains(result, expected, request);
    // Three members: operation, status and message, with nothing else.
    EXPECT_EQ(result.size(), 3u) << result.dump();
  }
  // The refused save is turned away before ShowFileDialog is ever reached.
  EXPECT_TRUE(dialogs.shown.empty()) << "a refused save opens no dialog";

  Send(R"({"operation": "refreshLibrary"})");
  EXPECT_EQ(page.Tagged(204).size(), 1u);
  // Even while the import runs, the refresh sends the library and no tag-203 result.
  EXPECT_TRUE(page.Tagged(203).empty());

  Send(R"({"operation": "cancelHardwarePerformanceRead"})");
  EXPECT_EQ(link->cancels, 1);
  EXPECT_TRUE(page.messages.empty());
  ExpectContains(SendOne(R"({"operation": "selectSingle"})"), {{"status", "ok"}}, "after the cancel");
}

// JsonIntField returns the member only when it is a JSON integer that fits in an int; anything
// else gives the fallback. JsonIntFieldInRange accepts 0 through the limit inclusive. For example,
// 7 gives true and 8 gives false, and -1 gives false even though it is an integer.
TEST(PresetActionArgsTest, IntegerMembersCountOnlyAsIntegers) {
  struct Case {
    const char* request;
    int field;          // JsonIntField with fallback -1
    bool inRange;       // JsonIntFieldInRange with limit 7
  };
  const Case cases[] = {
      {R"({"part": 3})", 3, true},
      {R"({"part": 0})", 0, true},
      {R"({"part": 7})", 7, true},
      {R"({"part": 8})", 8, false},
      {R"({"part": -1})", -1, false},
      {R"({"part": 3.0})", -1, false},
      {R"({"part": "3"})", -1, false},
      {R"({"part": true})", -1, false},
      {R"({"part": 1e300})", -1, false},
      {R"({"part": 4294967296})", -1, false},
      {R"({})", -1, false},
  };
  for (const Case& c : cases) {
    const json request = json::parse(c.request);
    EXPECT_EQ(JsonIntField(request, "part", -1), c.field) << c.request;
    EXPECT_EQ(JsonIntFieldInRange(request, "part", 7), c.inRange) << c.request;
  }
  // Only a real boolean is read: the number 0 is not a boolean, so the fallback true comes back.
  EXPECT_TRUE(JsonBoolField(json::parse(R"({"b": false})"), "b", true) == false);
  EXPECT_TRUE(JsonBoolField(json::parse(R"({"b": 0})"), "b", true));
  // An empty message adds no "message" member at all.
  EXPECT_EQ(MakePresetActionStatus("x", "ok", ""), (json{{"operation", "x"}, {"status", "ok"}}));
}

}  // namespace
}  // namespace tarn::test
