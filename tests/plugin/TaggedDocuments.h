#pragma once
// Reads the tagged documents (SAMFD scripts) the plug-in sent to a fake web
// view, for tests that follow one kind of document.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bridge/Base64.h"

namespace tarn::test {

// The documents of this tag among scripts[seen...]; seen moves to the end.
inline std::vector<nlohmann::json> TaggedDocumentsSince(const std::vector<std::string>& scripts, std::size_t& seen,
                                                        int tag) {
  const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
  std::vector<nlohmann::json> documents;
  for (; seen < scripts.size(); ++seen) {
    const std::string& script = scripts[seen];
    if (script.rfind(prefix, 0) != 0) continue;
    const std::size_t quote = script.find('\'');
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(editor::Base64Decode(script.substr(quote + 1, script.size() - quote - 3), bytes));
    documents.push_back(nlohmann::json::parse(std::string(bytes.begin(), bytes.end())));
  }
  return documents;
}

}  // namespace tarn::test
