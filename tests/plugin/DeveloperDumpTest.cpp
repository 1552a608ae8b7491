// The standalone's developer dumps: their lines, the order they are written
// in, and the exit code when one cannot be written.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin/DeveloperDumps.h"
#include "core/plugin/ParameterTable.h"
#include "framework/ParameterSet.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

// Splits text at each newline; getline yields no empty piece after a trailing newline, so line
// counts match the dump's entries exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Built once on first use (function-local static) and shared by both dump tests, so each sees the
// same defined parameter table.
const ParameterSet& Defined() {
  static ParameterSet params = [] {
    ParameterSet set(kParamCount);
    DefineParameters(set);
    return set;
  }();
  return params;
}

TEST(DeveloperDump, SchemaHasOneParameterALineWithItsNormalisedDefault) {
  const std::vector<std::string> lines = Lines(ParameterSchemaDump(Defined()));
  ASSERT_EQ(lines.size(), 322u);
  EXPECT_EQ(lines.front(), "[");
  EXPECT_EQ(lines.back(), "]");
  const std::string& polyphony = lines[1 + 159];
  EXPECT_EQ(polyphony.rfind("  {\"id\":159,\"name\":\"Polyphony\"", 0), 0u) << polyphony;
  const std::string tail = ", \"default_normalized\":0.33333333333333331},";
  EXPECT_EQ(polyphony.substr(polyphony.size() - tail.size()), tail);
  EXPECT_EQ(lines[320].back(), '}');  // no comma after the last one
}

TEST(DeveloperDump, CurvesSampleEveryParameterAtTwentyOneValues) {
  const std::vector<std::string> lines = Lines(ParameterCurvesDump(Defined()));
  ASSERT_EQ(lines.size(), 326u);
  EXPECT_EQ(lines[0], "{");
  EXPECT_EQ(lines[1], "  \"samples_per_param\": 21,");
  // Samples run from 0 to 1 in steps of 0.05; values print with enough digits to round-trip, hence
  // 0.050000000000000003.
  EXPECT_EQ(lines[2].rfind("  \"norm_values\": [0, 0.050000000000000003, 0.10000000000000001, ", 0), 0u);
  EXPECT_EQ(lines[3], "  \"params\": [");
  // Master Tune spans -64..63, a range of 127: the second sample is -64 + 0.05 × 127 = -57.65.
  const std::string& tune = lines[4 + 105];
  EXPECT_EQ(tune.rfind("    {\"id\": 105, \"name\": \"Master Tune\", \"min\": -64, \"max\": 63, \"default\": 0, "
                       "\"real\": [-64, -57.649999999999999, ",
                       0),
            0u)
      << tune;
  // The last sample, at 1.0, lands on the maximum, 63.
  EXPECT_EQ(tune.substr(tune.size() - 7), ", 63]},");
  EXPECT_EQ(lines[324], "  ]");
  EXPECT_EQ(lines[325], "}");
}

class DumpEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = std::filesystem::temp_directory_path() / ("tarnwick-dumps-" + std::to_string(::getpid()));
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
  }
  // Unsets all three variables so a later test in the same process does not construct a plug-in
  // that dumps and exits.
  void TearDown() override {
    for (const char* name : {"TARN_DUMP_SCHEMA_PATH", "TARN_DUMP_CURVES_PATH", "TARN_DUMP_FX_LAYOUT_PATH"}) {
      ::unsetenv(name);
    }
    std::filesystem::remove_all(mFolder);
  }
  // Runs inside the EXPECT_EXIT child; exit code 42 tells a constructor that returned apart from
  // dump exits of 0 or 1.
  static void Construct() {
    InstanceInfo info;
    info.standalone = true;
    info.userFolders = &test::TestFolders();
    auto plug = MakePlug(info);
    std::exit(42);  // only reached when the constructor did not end the process
  }
  std::filesystem::path mFolder;
};

TEST_F(DumpEnvironment, EveryDumpThatIsAskedForIsWrittenThenTheProcessEnds) {
  const auto schema = mFolder / "schema.json";
  const auto curves = mFolder / "curves.json";
  const auto layout = mFolder / "layout.json";
  ::setenv("TARN_DUMP_SCHEMA_PATH", schema.c_str(), 1);
  ::setenv("TARN_DUMP_CURVES_PATH", curves.c_str(), 1);
  ::setenv("TARN_DUMP_FX_LAYOUT_PATH", layout.c_str(), 1);
  EXPECT_EXIT(Construct(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(schema));
  EXPECT_TRUE(std::filesystem::is_regular_file(curves));
  EXPECT_TRUE(std::filesystem::is_regular_file(layout));
}

TEST_F(DumpEnvironment, CurvesAloneWritesOnlyTheCurves) {
  const auto curves = mFolder / "curves.json";
  ::setenv("TARN_DUMP_CURVES_PATH", curves.c_str(), 1);
  EXPECT_EXIT(Construct(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(curves));
  // Exactly one entry in the folder: no other dump file was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), std::filesystem::directory_iterator()), 1);
}

TEST_F(DumpEnvironment, DumpThatCannotBeWrittenEndsTheProcessWithAFailure) {
  const auto curves = mFolder / "curves.json";
  // A plain file where a folder is expected makes the schema path unwritable.
  std::ofstream(mFolder / "plain-file") << "not a folder";
  ::setenv("TARN_DUMP_SCHEMA_PATH", (mFolder / "plain-file" / "schema.json").c_str(), 1);
  ::setenv("TARN_DUMP_CURVES_PATH", curves.c_str(), 1);
  EXPECT_EXIT(Construct(), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(curves));  // the others are still written
}

TEST_F(DumpEnvironment, WithoutTheVariablesConstructionGoesOn) {
  // With no variable set the constructor returns, so the child reaches std::exit(42).
  EXPECT_EXIT(Construct(), ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace tarn
