// The editor page in a real WebKitGTK view: served from memory under our
// own origin, heard only from there, scripts of any length, links handed
// out, sizes by the display's scale, snapshots.
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/WebKitPageView.h"
#include "tests/base/TempDir.h"
#include "tests/platform/gtk/GtkTestSupport.h"

// X11 last: its macros (None, Bool) collide with the test framework's names.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include "tests/platform/gtk/DisplayDpi.h"
#include "tests/support/KeptAnswer.h"

namespace tarn {
namespace {

using platform::gtk::WebKitPageView;

// The test page: announces itself when loaded, and answers "SAMFD" with a
// checksum of what arrived.
const std::string kTestPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Tärnwick ✓</title>
<style>html,body{margin:0;height:100%;background:#22aa66}</style></head><body>
<a id="secure" href="https://example.org/manual">manual</a>
<a id="plain" href="http://example.org/">plain</a>
<script>
function post(o) { window.webkit.messageHandlers.tarnwick.postMessage(o); }
function SAMFD(tag, len, text) {
  let sum = 0;
  for (let i = 0; i < text.length; i++) sum = (Math.imul(sum, 31) + text.charCodeAt(i)) >>> 0;
  post({tag: tag, len: len, got: text.length, sum: sum});
}
post({hello: document.title, origin: location.origin});
</script></body></html>)";

uint32_t Checksum(const std::string& text) {
  uint32_t sum = 0;
  for (char c : text) sum = sum * 31u + static_cast<unsigned char>(c);
  return sum;
}

// One view for the whole suite (starting WebKit's processes is the slow
// part); each test loads the page afresh.
class WebKitPageViewTest : public test::GtkTest {
 protected:
  static void SetUpTestSuite() {
    GtkTest::SetUpTestSuite();
    sView = new WebKitPageView([](const std::string& line) { sLogged.push_back(line); });
    sWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(sWindow), 800, 600);
    gtk_container_add(GTK_CONTAINER(sWindow), sView->Widget());
    gtk_widget_show_all(sWindow);
  }
  static void TearDownTestSuite() {
    delete sView;
    gtk_widget_destroy(sWindow);
  }
  void SetUp() override {
    view = sView;
    sLogged.clear();
    view->SetBounds(0, 0, 800, 600);
    // The suite shares one view: wait until the size a previous test left
    // (a scaled display, other bounds) has given way to this one.
    WaitFor([this] {
      GtkAllocation allocation;
      gtk_widget_get_allocation(GTK_WIDGET(view->NativeView()), &allocation);
      return allocation.width == 800 && allocation.height == 600;
    });
    view->SetMessageHandler([this](std::string_view json) { messages.push_back(nlohmann::json::parse(json)); });
    view->SetLoadedHandler([this] { ++loads; });
    view->SetLinkHandler([this](const std::string& url) { links.push_back(url); });
  }
  void TearDown() override {
    view->SetMessageHandler({});
    view->SetLoadedHandler({});
    view->SetLinkHandler({});
    view->SetVisibilityHandler({});
  }
  bool LoadTestPage() {
    view->LoadPage(kTestPage);
    return WaitFor([&] { return loads > 0 && !messages.empty(); }, test::kPageGuardMs);
  }
  std::optional<std::string> Evaluate(const std::string& script) {
    const test::KeptAnswer<std::optional<std::string>> answer;
    view->EvaluateScript(script, answer.Callback());
    EXPECT_TRUE(WaitFor([&] { return answer.Came(); })) << script;
    if (!answer.Came()) return std::nullopt;
    return answer.Value();
  }

  static inline WebKitPageView* sView = nullptr;
  static inline GtkWidget* sWindow = nullptr;
  static inline std::vector<std::string> sLogged;

  WebKitPageView* view = nullptr;
  std::vector<std::string>& logged = sLogged;
  std::vector<nlohmann::json> messages;
  std::vector<std::string> links;
  int loads = 0;
};

TEST_F(WebKitPageViewTest, ServesThePageFromMemoryUnderItsOwnOrigin) {
  // Files planted where a page could be looked for are never read.
  test::TempDir planted;
  const std::string plantedPage = "<script>window.webkit.messageHandlers.tarnwick.postMessage({hello:'planted'})</script>";
  std::ofstream(planted.Path() / "index.html") << plantedPage;
  std::filesystem::create_directories(planted.Path() / "web");
  std::ofstream(planted.Path() / "web" / "index.html") << plantedPage;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(planted.Path());

  ASSERT_TRUE(LoadTestPage());
  EXPECT_EQ(messages.at(0), nlohmann::json({{"hello", "Tärnwick ✓"}, {"origin", "tarnwick://editor"}}));
  EXPECT_EQ(loads, 1);
  view->EvaluateScript(
      "fetch('/index.html').then(r => r.text()).then(t => post({served: t}));"
      "fetch('/web/index.html').then(r => post({other: r.status}), e => post({other: 'refused'}));");
  ASSERT_TRUE(WaitFor([&] { return messages.size() == 3; }));
  std::filesystem::current_path(previous);
  for (const auto& message : {messages[1], messages[2]}) {
    if (message.contains("served")) {
      EXPECT_EQ(message["served"], kTestPage);
    } else {
      EXPECT_EQ(message["other"], "refused");
    }
  }
}

TEST_F(WebKitPageViewTest, TheLoadIsReportedOnceThePagesModuleScriptHasRun) {
  // Shaped like the editor page: a large module script, which runs after
  // the document is parsed, defines the functions the plug-in calls. The
  // first script sent from the loaded handler must find them.
  std::string module = "const table = [";
  for (int i = 0; i < 60000; ++i) module += std::to_string(i * 7 % 1009) + ",";
  module += "];\nwindow.SAMFD = () => table.length;\n";
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                           "<script type=\"module\">" + module + "</script></body></html>";
  for (int round = 0; round < 10; ++round) {
    std::vector<std::optional<std::string>> atLoad;
    view->SetLoadedHandler([&] {
      view->EvaluateScript("typeof SAMFD + ' ' + document.readyState",
                           [&](std::optional<std::string> value) { atLoad.push_back(std::move(value)); });
    });
    view->LoadPage(page);
    ASSERT_TRUE(WaitFor([&] { return !atLoad.empty(); }, test::kPageGuardMs));
    EXPECT_EQ(atLoad, (std::vector<std::optional<std::string>>{"function complete"})) << "round " << round;
  }
}

TEST_F(WebKitPageViewTest, ATwoMegabyteDocumentArrivesWhole) {
  ASSERT_TRUE(LoadTestPage());
  // The base64 text of a 2 MiB document, as a tagged message carries it.
  constexpr std::size_t kBytes = 2 * 1024 * 1024;
  const std::size_t length = 4 * ((kBytes + 2) / 3);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  std::string text(length, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  const std::string script = "SAMFD(204, " + std::to_string(length + 1) + ", '" + text + "')";
  view->EvaluateScript(script);
  ASSERT_TRUE(WaitFor([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[1]["tag"], 204);
  EXPECT_EQ(messages[1]["len"], length + 1);
  EXPECT_EQ(messages[1]["got"], length);
  EXPECT_EQ(messages[1]["sum"], Checksum(text));
}

TEST_F(WebKitPageViewTest, APageOfAnotherOriginIsNotHeard) {
  ASSERT_TRUE(LoadTestPage());
  // A page put into the view some other way (here without any origin)
  // runs, but what it posts is dropped.
  webkit_web_view_load_html(view->NativeView(), kTestPage.c_str(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Evaluate("location.href + ' ' + document.readyState") == "about:blank complete"; }));
  EXPECT_EQ(Evaluate("String(location.origin)"), "null");
  EXPECT_EQ(Evaluate("post({from: 'elsewhere'}); 'posted'"), "posted");
  Pump(300);
  EXPECT_EQ(messages.size(), 1u);
  // Frames and navigations to other origins are refused outright.
  messages.clear();
  view->LoadPage(kTestPage);
  ASSERT_TRUE(WaitFor([&] { return messages.size() == 1; }));
  view->EvaluateScript(
      "const f = document.createElement('iframe'); f.src = 'https://foreign.example/'; document.body.appendChild(f);"
      "location.href = 'https://foreign.example/away';");
  ASSERT_TRUE(WaitFor([&] { return !logged.empty(); }));
  EXPECT_EQ(Evaluate("location.href"), "tarnwick://editor/index.html");
  EXPECT_EQ(logged, std::vector<std::string>{"WebView: refused to load https://foreign.example/ into the editor"});
  EXPECT_TRUE(links.empty());
}

TEST_F(WebKitPageViewTest, FollowedLinksGoToTheLinkHandlerWhenHttps) {
  ASSERT_TRUE(LoadTestPage());
  view->EvaluateScript("document.getElementById('secure').click(); document.getElementById('plain').click();");
  ASSERT_TRUE(WaitFor([&] { return logged.size() == 1; }));
  EXPECT_EQ(links, std::vector<std::string>{"https://example.org/manual"});
  EXPECT_EQ(logged[0], "WebView: refused to open a link that is not an https address");
  EXPECT_EQ(Evaluate("location.href"), "tarnwick://editor/index.html");
}

TEST_F(WebKitPageViewTest, ScriptValuesAsText) {
  ASSERT_TRUE(LoadTestPage());
  struct Case {
    const char* script;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"1 + 1", "2"},
      {"'text as it is'", "text as it is"},
      {"JSON.stringify({iw: 1})", "{\"iw\":1}"},
      {"({a: [1, 'b']})", "{\"a\":[1,\"b\"]}"},
      {"undefined", std::nullopt},
      {"null", std::nullopt},
      {"throw new Error('no')", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.script), c.expected) << c.script;
}

TEST_F(WebKitPageViewTest, BoundsAreLogicalPixelsScaledByTheDisplay) {
  ASSERT_TRUE(LoadTestPage());
  struct Case {
    int dpi;
    int physicalWidth, physicalHeight;
  };
  const Case cases[] = {{0, 500, 300}, {120, 625, 375}, {144, 750, 450}, {192, 1000, 600}};
  for (const Case& c : cases) {
    test::SetDisplayDpi(c.dpi);
    view->SetBounds(0, 0, 500, 300);
    ASSERT_TRUE(WaitFor([&] {
      GtkAllocation allocation;
      gtk_widget_get_allocation(GTK_WIDGET(view->NativeView()), &allocation);
      return allocation.width == c.physicalWidth && allocation.height == c.physicalHeight;
    })) << c.dpi;
    // The page lays out in logical pixels whatever the scale.
    EXPECT_TRUE(WaitFor([&] { return Evaluate("window.innerWidth + 'x' + window.innerHeight") == "500x300"; }))
        << c.dpi << ": " << Evaluate("window.innerWidth + 'x' + window.innerHeight").value_or("?");
  }
  test::SetDisplayDpi(0);
}

TEST_F(WebKitPageViewTest, SnapshotShowsThePage) {
  ASSERT_TRUE(LoadTestPage());
  const test::KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
  view->TakeSnapshot(snapshot.Callback());
  ASSERT_TRUE(WaitFor([&] { return snapshot.Came(); }));
  const std::optional<platform::RgbaImage>& image = snapshot.Value();
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 800);
  EXPECT_EQ(image->height, 600);
  const test::Rgba centre = test::PixelAt(*image, 400, 300);
  EXPECT_EQ(centre.r, 0x22);
  EXPECT_EQ(centre.g, 0xaa);
  EXPECT_EQ(centre.b, 0x66);
  EXPECT_EQ(centre.a, 255);
  EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / "webkit-page-view.png"));
}

// The page is out of sight while its window is hidden or its owner says it
// cannot be seen: the owner hears of each change, and the page itself counts
// as hidden, so that it draws nothing.
TEST_F(WebKitPageViewTest, TheOwnerHearsWhenThePageGoesOutOfSightAndComesBack) {
  ASSERT_TRUE(LoadTestPage());
  std::vector<bool> changes;
  view->SetVisibilityHandler([&](bool visible) { changes.push_back(visible); });
  const auto pageState = [&] { return Evaluate("document.visibilityState").value_or("(none)"); };
  EXPECT_EQ(pageState(), "visible");

  gtk_widget_hide(sWindow);
  SettleDisplay();
  ASSERT_TRUE(WaitFor([&] { return changes == std::vector<bool>{false}; }));
  EXPECT_TRUE(WaitFor([&] { return pageState() == "hidden"; }));
  gtk_widget_show_all(sWindow);
  SettleDisplay();
  ASSERT_TRUE(WaitFor([&] { return changes == std::vector<bool>{false, true}; }));

  view->SetShown(false);
  ASSERT_TRUE(WaitFor([&] { return changes == std::vector<bool>{false, true, false}; }));
  EXPECT_TRUE(WaitFor([&] { return pageState() == "hidden"; }));
  view->SetShown(true);
  ASSERT_TRUE(WaitFor([&] { return changes == std::vector<bool>{false, true, false, true}; }));
  EXPECT_TRUE(WaitFor([&] { return pageState() == "visible"; }));
}

}  // namespace
}  // namespace tarn
