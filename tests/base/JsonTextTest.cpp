// JSON written as text member by member must read exactly as the JSON
// library's own compact dump of the same document.
#include "core/base/JsonText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace tarn {
namespace {

using nlohmann::json;

TEST(JsonText, ObjectReadsAsTheLibrarysDump) {
  const std::array<int, 5> signedValues{-128, -1, 0, 7, std::numeric_limits<int>::max()};
  const std::array<uint8_t, 4> bytes{0, 9, 10, 255};
  const std::array<int, 0> none{};
  const std::string notUtf8 = "bad \xff\xfe name";

  // Added out of key order, with keys that need escaping or sort before and
  // after ASCII, and a string the replace handler mends.
  JsonObjectText text(json::error_handler_t::replace);
  text.AddWritten("zeta", JsonIntegerArrayText(signedValues));
  text.Add("path", notUtf8);
  text.AddWritten("bytes", JsonIntegerArrayText(bytes));
  text.AddWritten("empty", JsonIntegerArrayText(none));
  text.Add("quote\"and\\slash", 1.25);
  text.Add("\xC3\xA4nderung", true);
  text.Add("Upper", json{{"inner", {1, 2}}});
  text.Add("path", "replaced by the later member");

  json tree = json::object();
  tree["zeta"] = signedValues;
  tree["bytes"] = bytes;
  tree["empty"] = json::array();
  tree["quote\"and\\slash"] = 1.25;
  tree["\xC3\xA4nderung"] = true;
  tree["Upper"] = json{{"inner", {1, 2}}};
  tree["path"] = "replaced by the later member";
  EXPECT_EQ(text.Text(), tree.dump(-1, ' ', false, json::error_handler_t::replace));

  JsonObjectText mended(json::error_handler_t::replace);
  mended.Add("path", notUtf8);
  EXPECT_EQ(mended.Text(), "{\"path\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD name\"}");
  EXPECT_EQ(JsonObjectText().Text(), "{}");
}

}  // namespace
}  // namespace tarn
