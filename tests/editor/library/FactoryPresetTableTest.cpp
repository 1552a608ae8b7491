// The compiled-in factory table: sorted rows, one category folder each, the
// library's size without the built-ins, and every text a complete document
// of its kind. How the presets sound is measured by tarnwick_measure_factory
// (the test tools/factory_presets).
#include "editor/library/FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/Tx81zNames.h"
#include "patch/VoiceFile.h"
#include "patch/VoiceParams.h"

namespace tarn {
namespace {

TEST(FactoryPresetTable, RowsAreSortedAndEachLiesInOneCategoryFolder) {
  const std::span<const FactoryPresetRow> rows = FactoryPresetTable();
  ASSERT_GE(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view path = rows[i].path;
    if (i > 0) {
      EXPECT_LT(rows[i - 1].path, path);
    }
    const bool voice = path.starts_with("Voices/") && path.ends_with(".twv");
    const bool performance = path.starts_with("Performances/") && path.ends_with(".twp");
    EXPECT_TRUE(voice || performance) << path;
    const std::string_view rest = path.substr(path.find('/') + 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '/'), 1) << path;
    EXPECT_TRUE(rows[i].text.ends_with("\n")) << path;
  }
}

// 409 voices and 14 Performances; the built-in Init voice and Init
// Performances are the program's own and are not copied as files, so that a
// menu never lists them twice.
TEST(FactoryPresetTable, HoldsTheLibraryAndNoCopyOfTheBuiltins) {
  int voices = 0;
  int performances = 0;
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    const bool voice = row.path.starts_with("Voices/");
    (voice ? voices : performances)++;
    EXPECT_FALSE(row.path.starts_with("Voices/Init/") || row.path.starts_with("Performances/Init/") ||
                 row.path.starts_with("Performances/- Initialize/"))
        << row.path;
    EXPECT_NE(PresetStem(row.path).rfind("Init", 0), 0u) << row.path;
  }
  EXPECT_EQ(voices, 409);
  EXPECT_EQ(performances, 14);
}

// A bank sent to a TX81Z shows each voice by its ten-character name: no two
// factory voices may look alike there.
TEST(FactoryPresetTable, EveryVoiceHasItsOwnNameOnTheUnit) {
  std::map<std::string, std::string_view> seen;
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    if (!row.path.starts_with("Voices/")) continue;
    const nlohmann::json document = nlohmann::json::parse(row.text);
    const std::string name = document.value("name", "");
    std::string unitName = PrintableAscii(name);
    EXPECT_EQ(unitName, name) << row.path << ": the unit shows every character of the file's name";
    EXPECT_FALSE(unitName.empty()) << row.path;
    std::transform(unitName.begin(), unitName.end(), unitName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto [at, added] = seen.emplace(unitName, row.path);
    EXPECT_TRUE(added) << row.path << " and " << at->second << " are both '" << name << "' on the unit";
  }
}

TEST(FactoryPresetTable, EveryTextReadsAsADocumentOfItsKind) {
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    const nlohmann::json document = nlohmann::json::parse(row.text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << row.path;
    if (row.path.starts_with("Voices/")) {
      EXPECT_TRUE(IsVoiceDocument(document)) << row.path;
      // Every value written out, as an integer within its row's range: a
      // reader would quietly put a missing or clamped one back to a default.
      const nlohmann::json& voice = document["voice"];
      ASSERT_EQ(voice.size(), static_cast<std::size_t>(kVoiceParamCount)) << row.path;
      for (int i = 0; i < kVoiceParamCount; ++i) {
        const std::string key = VoiceParamKey(i);
        ASSERT_TRUE(voice.contains(key) && voice[key].is_number_integer()) << row.path << " " << key;
        EXPECT_GE(voice[key].get<int>(), VoiceParamMin(i)) << row.path << " " << key;
        EXPECT_LE(voice[key].get<int>(), VoiceParamMax(i)) << row.path << " " << key;
      }
    } else {
      Performance performance;
      EXPECT_TRUE(ReadPerformanceJson(document, performance)) << row.path;
    }
  }
}

}  // namespace
}  // namespace tarn
