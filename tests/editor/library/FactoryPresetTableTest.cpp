// The compiled-in factory table: sorted rows, one category folder each, and
// every text a document of its kind.
#include "editor/library/FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "patch/PerformanceFile.h"
#include "patch/VoiceFile.h"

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

TEST(FactoryPresetTable, HoldsTheInitVoiceAndTheFiveInitPerformances) {
  std::vector<std::string_view> paths;
  for (const FactoryPresetRow& row : FactoryPresetTable()) paths.push_back(row.path);
  for (const char* path : {"Voices/Init/Init.twv", "Performances/Init/Init DUAL.twp", "Performances/Init/Init MONO8.twp",
                           "Performances/Init/Init POLY4.twp", "Performances/Init/Init SINGLE.twp",
                           "Performances/Init/Init SPLIT.twp"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  }
}

TEST(FactoryPresetTable, EveryTextReadsAsADocumentOfItsKind) {
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    const nlohmann::json document = nlohmann::json::parse(row.text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << row.path;
    if (row.path.starts_with("Voices/")) {
      EXPECT_TRUE(IsVoiceDocument(document)) << row.path;
    } else {
      Performance performance;
      EXPECT_TRUE(ReadPerformanceJson(document, performance)) << row.path;
    }
  }
}

}  // namespace
}  // namespace tarn
