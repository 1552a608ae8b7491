// The page is loaded with the log file's path in its slot, so that its
// start-up failure text can say where the log is.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/base/Log.h"
#include "editor/bridge/PageLogPath.h"
#include "tests/editor/bridge/BridgeTestSupport.h"

namespace tarn::editor::test {
namespace {

const std::string kPage = "<html><head>" + std::string(kLogPathSlot) + "</head><body></body></html>";

// The text of the slot's element in a page.
std::string SlotText(const std::string& page) {
  const std::string open = R"(<script type="application/json" id="log-path">)";
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "(no slot)";
  const std::size_t from = start + open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

TEST(PageLogPath, TheSlotHoldsThePathAsJsonThatNoPathCanEnd) {
  struct Case {
    const char* path;
    const char* json;
  };
  for (const Case& c : {Case{"/tmp/tarnwick.log", R"("/tmp/tarnwick.log")"},
                        Case{"/tmp/a \"b\"</script><b>x/tarnwick.log", R"("/tmp/a \"b\"\u003c/script>\u003cb>x/tarnwick.log")"},
                        Case{"/tmp/\xff/tarnwick.log", "\"/tmp/\xef\xbf\xbd/tarnwick.log\""}}) {
    const std::string page = WithLogPath(kPage, c.path);
    EXPECT_EQ(SlotText(page), c.json) << c.path;
    EXPECT_EQ(page.substr(page.find("</script>")), "</script></head><body></body></html>");
  }
  EXPECT_EQ(WithLogPath("<html></html>", "/tmp/x.log"), "<html></html>") << "a page without the slot";
}

TEST(PageLogPath, TheBridgeLoadsThePageWithTheLogsPath) {
  BridgeFixture f;
  f.Open();
  f.bridge->LoadIndexHtml(kPage);
  ASSERT_EQ(f.view.loadedPages.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(SlotText(f.view.loadedPages[0])), LogFilePath());
  EXPECT_EQ(LogFilePath().substr(LogFilePath().rfind('/')), "/tarnwick.log");
}

}  // namespace
}  // namespace tarn::editor::test
