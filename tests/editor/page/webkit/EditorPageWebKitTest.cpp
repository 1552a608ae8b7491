// The compiled-in editor page in the real WebKitGTK view the editor uses:
// it starts, takes the plug-in's schema and values, shows them, and posts
// its gestures through the view's message channel.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/page/EmbeddedPage.h"
#include "platform/gtk/WebKitPageView.h"
#include "tests/platform/gtk/GtkTestSupport.h"

#include <gtk/gtk.h>

namespace tarn {
namespace {

using platform::gtk::WebKitPageView;

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

class EditorPageWebKitTest : public test::GtkTest {
 protected:
  void SetUp() override {
    view = std::make_unique<WebKitPageView>([](const std::string&) {});
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1420, 900);
    gtk_container_add(GTK_CONTAINER(window), view->Widget());
    gtk_widget_show_all(window);
    view->SetBounds(0, 0, 1420, 900);
    view->SetMessageHandler([this](std::string_view json) { messages.push_back(nlohmann::json::parse(json)); });
    view->SetLoadedHandler([this] { ++loads; });
  }
  void TearDown() override {
    view.reset();
    gtk_widget_destroy(window);
  }
  std::string Evaluate(const std::string& script) {
    std::string result;
    bool done = false;
    view->EvaluateScript(script, [&](std::optional<std::string> value) {
      result = value.value_or("");
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; })) << script;
    return result;
  }
  void Samfd(int tag, const std::string& text) {
    const std::string data = Base64(text);
    view->EvaluateScript("SAMFD(" + std::to_string(tag) + "," + std::to_string(data.size()) + ",'" + data + "')");
  }

  std::unique_ptr<WebKitPageView> view;
  GtkWidget* window = nullptr;
  std::vector<nlohmann::json> messages;
  int loads = 0;
};

TEST_F(EditorPageWebKitTest, StartsShowsThePluginValuesAndPostsGestures) {
  const auto start = std::chrono::steady_clock::now();
  view->LoadPage(EmbeddedIndexHtml());
  ASSERT_TRUE(WaitFor([&] { return loads > 0; }));
  ASSERT_TRUE(WaitFor([&] { return Evaluate("typeof SAMFD") == "function"; }));

  const nlohmann::json schema = nlohmann::json::parse(ReadFile(TARN_PAGE_SCHEMA_JSON));
  ASSERT_GE(schema.size(), 160u);
  Samfd(-1, nlohmann::json{{"id", "params"}, {"params", schema}}.dump());
  Samfd(205, R"({"lang":"ja","knobMode":"scaling","performanceHardwareOpen":false,"presetMenuPinned":false})");
  Samfd(204, R"({"presetRoot":"/tmp/Tarnwick","voices":[],"performances":[]})");
  std::string values;
  for (const auto& record : schema) {
    if (record["id"].get<int>() >= 160) break;
    values += "SPVFD(" + std::to_string(record["id"].get<int>()) + "," + std::to_string(record["default_normalized"].get<double>()) + ");";
  }
  view->EvaluateScript(values);
  ASSERT_TRUE(WaitFor([&] { return Evaluate("document.getElementById('splash').className") == "hidden"; }));
  const double sinceLoad = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("editor page in WebKitGTK: first full render %s ms after navigation, %.0f ms after the load was asked\n",
              Evaluate("Math.round(window.__tarnFirstRenderMs)").c_str(), sinceLoad);

  // Output of OP1 (default 99), then a value from the plug-in.
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"param-7-readout\"]').textContent"), "99");
  view->EvaluateScript("SPVFD(100, 1)");
  EXPECT_TRUE(WaitFor([&] {
    return Evaluate("document.querySelector('[data-testid=\"param-100-readout\"]').textContent") == "+24";
  }));

  // A key on a focused slider is a complete gesture through the channel.
  messages.clear();
  view->EvaluateScript(
      "const s = document.querySelector('[data-testid=\"param-26\"]'); s.focus();"
      "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true}));");
  ASSERT_TRUE(WaitFor([&] { return messages.size() >= 3; }));
  EXPECT_EQ(messages[0], (nlohmann::json{{"msg", "BPCFUI"}, {"paramIdx", 26}}));
  EXPECT_EQ(messages[1]["msg"], "SPVFUI");
  EXPECT_EQ(messages[1]["paramIdx"], 26);
  EXPECT_NEAR(messages[1]["value"].get<double>(), 1.0 / 99.0, 1e-9);
  EXPECT_EQ(messages[2], (nlohmann::json{{"msg", "EPCFUI"}, {"paramIdx", 26}}));

  std::optional<platform::RgbaImage> image;
  bool done = false;
  view->TakeSnapshot([&](std::optional<platform::RgbaImage> taken) {
    image = std::move(taken);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  ASSERT_TRUE(image.has_value());
  const test::Rgba corner = test::PixelAt(*image, 4, 4);
  EXPECT_EQ(corner.r, 0x60);
  EXPECT_EQ(corner.g, 0x6f);
  EXPECT_EQ(corner.b, 0x77);
  EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / "page-webkit-default-ja.png"));
}

}  // namespace
}  // namespace tarn
