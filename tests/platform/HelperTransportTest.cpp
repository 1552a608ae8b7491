// The pieces of the editor helper's conversation that need no helper: lines
// split however the bytes arrive, hexadecimal payloads, and the UTF-8 check
// that keeps the line encoding from mending text behind the caller's back.
#include <gtest/gtest.h>

#include "platform/EditorHelperProtocol.h"
#include "platform/Utf8.h"

namespace tarn {
namespace {

namespace protocol = platform::helper_protocol;

TEST(HelperProtocol, LinesWhateverTheChunks) {
  const std::string stream = protocol::EncodeLine({{"op", "message"}, {"json", "{\"a\":\"x\\ny\"}"}}) +
                             protocol::EncodeLine({{"op", "loaded"}}) + "not json\n" +
                             protocol::EncodeLine({{"op", "log"}, {"line", std::string(100000, 'z')}});
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
    protocol::LineReader reader;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      reader.Append(stream.data() + at, std::min(chunk, stream.size() - at));
      while (auto line = reader.NextLine()) lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 4u) << chunk;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["json"], "{\"a\":\"x\\ny\"}");
    EXPECT_EQ(lines[1], "{\"op\":\"loaded\"}");
    EXPECT_EQ(lines[2], "not json");
    EXPECT_EQ(nlohmann::json::parse(lines[3])["line"].get<std::string>().size(), 100000u);
  }
  protocol::LineReader partial;
  partial.Append("{\"op\":", 6);
  EXPECT_EQ(partial.NextLine(), std::nullopt);
}

TEST(HelperProtocol, TextThatIsNotUtf8IsSentMended) {
  EXPECT_EQ(protocol::EncodeLine({{"text", "a\xff"}}), "{\"text\":\"a\xef\xbf\xbd\"}\n");
}

TEST(HelperProtocol, Hexadecimal) {
  const unsigned char bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x12};
  const std::string text = protocol::ToHex(bytes, sizeof bytes);
  EXPECT_EQ(text, "007f80ff12");
  std::string back;
  ASSERT_TRUE(protocol::FromHex(text, back));
  EXPECT_EQ(back, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  EXPECT_FALSE(protocol::FromHex("abc", back));
  EXPECT_FALSE(protocol::FromHex("0G", back));
  EXPECT_FALSE(protocol::FromHex("0A", back));  // written in lower case only
}

TEST(Utf8, WellFormedOnly) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"T\xc3\xa4rnwick \xe2\x9c\x93 \xf0\x9f\x8e\xb9", true},  // ä, ✓, 🎹
      {std::string("nul\0inside", 10), true},
      {"\xc3", false},                  // cut short
      {"\xe2\x9c", false},              // cut short
      {"\x80", false},                  // stray continuation byte
      {"\xc0\xaf", false},              // overlong "/"
      {"\xe0\x80\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},          // surrogate U+D800
      {"\xf4\x90\x80\x80", false},      // above U+10FFFF
      {"\xf4\x8f\xbf\xbf", true},       // U+10FFFF
      {"\xff", false},
      {"ok\xc3\x28", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace tarn
