// The compiled-in editor page is one self-contained document: everything it
// needs is inline, so it loads with no network and no other file.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "editor/bridge/PageLogPath.h"
#include "editor/page/EmbeddedPage.h"

namespace tarn {
namespace {

// Plain substring search over the whole page; a hit anywhere counts, so these checks fix no
// position or order.
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

TEST(EmbeddedPage, IsOneHtmlDocumentWithTheRootSplashAndModuleScript) {
  const std::string_view html = EmbeddedIndexHtml();
  // The size floor stops the test before the substr calls below, so html.size() - 8 is never
  // computed on a page too short for it.
  ASSERT_GT(html.size(), 1000u);
  // "<!DOCTYPE html>" is exactly 15 characters, so nothing, not even a blank line, may come before
  // it.
  EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_TRUE(Contains(html, "<html lang=\"ja\">"));
  EXPECT_TRUE(Contains(html, "<title>Tarnwick</title>"));
  EXPECT_TRUE(Contains(html, "<div id=\"root\"></div>"));
  EXPECT_TRUE(Contains(html, "<div id=\"splash\" aria-hidden=\"true\"></div>"));
  EXPECT_TRUE(Contains(html, "<script type=\"module\">"));
  // The last eight bytes must be "</html>" and one newline, so nothing follows the closing tag.
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST(EmbeddedPage, HoldsOneEmptySlotForTheLogPath) {
  const std::string_view html = EmbeddedIndexHtml();
  const std::size_t slot = html.find(editor::kLogPathSlot);
  ASSERT_NE(slot, std::string_view::npos);
  // The second search starts one past the first hit, so any later copy fails: the slot must occur
  // exactly once.
  EXPECT_EQ(html.find(editor::kLogPathSlot, slot + 1), std::string_view::npos);
}

TEST(EmbeddedPage, LoadsNothingFromOutside) {
  const std::string_view html = EmbeddedIndexHtml();
  // Each pattern is one way of fetching from outside: an external script, a stylesheet, or an http
  // URL in CSS, src or href.
  EXPECT_FALSE(Contains(html, "<script src="));
  EXPECT_FALSE(Contains(html, "<link rel=\"stylesheet\""));
  EXPECT_FALSE(Contains(html, "url(http"));
  EXPECT_FALSE(Contains(html, "src=\"http"));
  EXPECT_FALSE(Contains(html, "href=\"http"));
  // The icon, font and image are inline data URLs, so the page's resources are present inside it,
  // not just absent from outside.
  EXPECT_TRUE(Contains(html, "<link rel=\"icon\" href=\"data:,\">"));
  EXPECT_TRUE(Contains(html, "url(data:font/woff2;base64,"));
  EXPECT_TRUE(Contains(html, "data:image/png;base64,"));
}

}  // namespace
}  // namespace tarn
