// Every save of a file the user names in the save dialog writes the file the
// dialog asked about: a name whose extension is not the kind's own (a dot in
// "Lead 2.0") gets the extension appended, and another file that shares the
// name up to the dot stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Through the plug-in object's own actions, every operation registered.
class SaveFileNamesTest : public ::testing::Test, public PresetActionFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(Ask(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
    for (const char* table : {"octave", "full"}) {
      ASSERT_EQ(Ask(json{{"operation", "initPerformanceTable"}, {"table", table}}.dump())["status"], "ok");
    }
  }
  json Ask(const std::string& payload) {
    page.messages.clear();
    host->Plug().HandlePresetAction(payload);
    const std::vector<json> results = page.Tagged(203);
    return results.size() == 1 ? results[0] : json{{"results", results.size()}};
  }
};

TEST_F(SaveFileNamesTest, ANameWithADotGetsTheExtensionAndLeavesTheOtherFileAlone) {
  struct Case {
    const char* request;
    fs::path folder;
    const char* extension;
    const char* nameKey;  // the name the file holds, when it holds one
  };
  const Case cases[] = {
      {R"({"operation": "saveVoice"})", Voices(), ".twv", "name"},
      {R"({"operation": "savePartVoice", "part": 1})", Voices(), ".twv", "name"},
      {R"({"operation": "savePerformance"})", Performances(), ".twp", nullptr},
      {R"({"operation": "saveTableFile", "table": "octave"})", Tunings(), ".twocttune", "name"},
      {R"({"operation": "saveTableFile", "table": "full"})", Tunings(), ".twfulltune", "name"},
      {R"({"operation": "saveTableFile", "table": "chord"})", Tunings(), ".twchord", "name"},
      {R"({"operation": "saveTableFile", "table": "program"})", Tunings(), ".twpctable", "name"},
      {R"({"operation": "exportVoiceBankFile", "slots": []})", temp.Path(), ".mid", nullptr},
      {R"({"operation": "exportSysExFile", "what": "voice"})", temp.Path(), ".mid", nullptr},
      {R"({"operation": "exportSysExFile", "what": "performance"})", temp.Path(), ".mid", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const fs::path other = c.folder / (std::string("Lead 2") + c.extension);
    const fs::path chosen = c.folder / "Lead 2.0";
    const fs::path written = c.folder / (std::string("Lead 2.0") + c.extension);
    fs::remove(written);
    WriteFile(c.folder, other.filename().string(), "someone else's file");

    dialogs.answers.push_back(chosen);
    const json result = Ask(c.request);
    ASSERT_EQ(result["status"], "ok") << result.dump();
    EXPECT_EQ(ReadText(other), "someone else's file");
    EXPECT_FALSE(fs::exists(chosen));
    ASSERT_TRUE(fs::exists(written));
    const std::string answered =
        result.contains("filePath") ? result["filePath"].get<std::string>() : result["fileRef"]["path"].get<std::string>();
    EXPECT_TRUE(answered.ends_with("Lead 2.0" + std::string(c.extension))) << answered;
    if (c.nameKey != nullptr) {
      json document;
      std::string error;
      ASSERT_TRUE(ReadJsonFile(written, document, error)) << error;
      EXPECT_EQ(document[c.nameKey], "Lead 2.0");
    }
  }
}

}  // namespace
}  // namespace tarn::test
