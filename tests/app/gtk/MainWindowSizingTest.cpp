// The standalone's main window sized as the editor asks, against the real
// window on a private Xvfb screen of 3200 x 2000 with no window manager:
// the size kept in "window-state.json", the screen's scale, the place on
// the screen, the limits the window gives the system, the user's resizes
// and the page's resize requests. Pictures of the window are kept as test
// artefacts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bridge/Base64.h"
#include "platform/gtk/WebKitPageView.h"
#include "tests/app/gtk/MainWindowFixture.h"
#include "tests/support/LogCapture.h"

// X11 last: its macros (None, Bool) collide with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "tests/platform/gtk/DisplayDpi.h"

namespace tarn::app::gtk {
namespace {

using platform::PixelSize;

// The screen the test command gives (tests/CMakeLists.txt).
constexpr int kScreenWidth = 3200;
constexpr int kScreenHeight = 2000;

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class MainWindowSizingTest : public MainWindowFixture {
 protected:
  void PrepareFolders(const platform::FakeUserFolders& given) override {
    if (!storedState) return;
    std::filesystem::create_directories(given.appData);
    std::ofstream(given.appData / "window-state.json") << *storedState;
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    ::tarn::test::SetDisplayDpi(0);
  }

  GtkWidget* PageArea() { return static_cast<platform::gtk::WebKitPageView&>(window->PageView()).Widget(); }
  GtkWidget* Toplevel() { return gtk_widget_get_toplevel(PageArea()); }
  PixelSize AreaSize() {
    GtkAllocation area;
    gtk_widget_get_allocation(PageArea(), &area);
    return {area.width, area.height};
  }
  // The bars and borders around the page area.
  PixelSize Frame() {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(Toplevel()), &width, &height);
    const PixelSize area = AreaSize();
    return {width - area.width, height - area.height};
  }
  Position Origin() {
    Position at;
    gdk_window_get_origin(gtk_widget_get_window(Toplevel()), &at.x, &at.y);
    return at;
  }
  // The area reaches size and keeps it for half a second.
  bool AreaSettlesAt(PixelSize size) {
    if (!WaitFor([&] { return AreaSize() == size; }, 30000)) return false;
    Pump(500);
    return AreaSize() == size;
  }
  XSizeHints Hints() {
    XSizeHints hints{};
    long supplied = 0;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XGetWMNormalHints(display, gdk_x11_window_get_xid(gtk_widget_get_window(Toplevel())), &hints, &supplied);
    return hints;
  }
  // The page's own request for a new editor size, posted as the page posts it.
  void RequestEditorSizeFromPage(int width, int height) {
    std::vector<uint8_t> bytes;
    for (int32_t value : {width, height}) {
      const auto u = static_cast<uint32_t>(value);
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(u >> shift));
    }
    const std::string data = editor::Base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(Evaluate("window.webkit.messageHandlers.tarnwick.postMessage({msg: 'SAMFUI', msgTag: 100, ctrlTag: -1, "
                       "data: '" + data + "'}); 'sent'"),
              "sent");
  }
  // The page's own viewport in CSS pixels, which are the editor's logical
  // pixels, painted at that size.
  bool PageLaidOutAt(PixelSize logical) {
    const std::string expected = std::to_string(logical.width) + "x" + std::to_string(logical.height);
    return WaitFor([&] { return Evaluate("window.innerWidth + 'x' + window.innerHeight") == expected; }, 30000) &&
           PagePainted();
  }
  std::optional<PixelSize> SavedSize() {
    std::ifstream in(folders->appData / "window-state.json");
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json state = nlohmann::json::parse(text.str(), nullptr, false);
    if (!state.is_object() || !state.contains("editorWidth") || !state.contains("editorHeight")) return std::nullopt;
    return PixelSize{state["editorWidth"].get<int>(), state["editorHeight"].get<int>()};
  }
  bool FileSettlesAt(PixelSize size) {
    return WaitFor([&] { return SavedSize() == size; }, 10000);
  }
  // The whole window as the screen shows it, menu bar included.
  void SavePicture(const std::string& name) {
    GdkWindow* top = gtk_widget_get_window(Toplevel());
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(top, 0, 0, gdk_window_get_width(top), gdk_window_get_height(top));
    ASSERT_NE(pixels, nullptr);
    const std::string path = (::tarn::test::ArtefactDir() / name).string();
    EXPECT_TRUE(gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr)) << path;
    g_object_unref(pixels);
  }

  std::optional<std::string> storedState;
};

class StoredSize : public MainWindowSizingTest {
 protected:
  StoredSize() { storedState = R"({"editorHeight": 800, "editorWidth": 1300})"; }
};

TEST_F(StoredSize, TheWindowOpensWithItCentredAndFollowsThePageAndTheUser) {
  window->Show();
  ASSERT_EQ(host->Plug().EditorBridge().Window().Path(), folders->appData / "window-state.json");
  ASSERT_TRUE(AreaSettlesAt({1300, 800})) << AreaSize().width << "x" << AreaSize().height;
  // Half the screen less half the editor.
  EXPECT_EQ(Origin(), (Position{kScreenWidth / 2 - 1300 / 2, kScreenHeight / 2 - 800 / 2}));
  const PixelSize frame = Frame();
  const XSizeHints hints = Hints();
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ((PixelSize{hints.min_width, hints.min_height}), (PixelSize{1020 + frame.width, 620 + frame.height}));
  ASSERT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ((PixelSize{hints.max_width, hints.max_height}), (PixelSize{100000 + frame.width, 100000 + frame.height}));
  ASSERT_TRUE(WaitForPageState());
  ASSERT_TRUE(PageLaidOutAt({1300, 800}));
  SavePicture("standalone-window-stored-size.png");
  // Opening wrote nothing: the size is the one stored.
  EXPECT_EQ(SavedSize(), (PixelSize{1300, 800}));

  // The page's resize grip: the window follows, the size is kept.
  RequestEditorSizeFromPage(1100, 700);
  ASSERT_TRUE(AreaSettlesAt({1100, 700})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt({1100, 700}));
  EXPECT_TRUE(PageLaidOutAt({1100, 700}));
  EXPECT_EQ(Origin(), (Position{kScreenWidth / 2 - 1300 / 2, kScreenHeight / 2 - 800 / 2}));
  // Below the minimum: the smallest editor.
  RequestEditorSizeFromPage(600, 300);
  ASSERT_TRUE(AreaSettlesAt({1020, 620})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt({1020, 620}));
  // Up to the editor's maximum: the window stays within the screen.
  RequestEditorSizeFromPage(100000, 100000);
  const PixelSize room{kScreenWidth - frame.width, kScreenHeight - frame.height};
  ASSERT_TRUE(AreaSettlesAt(room)) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt(room));
  RequestEditorSizeFromPage(1020, 620);
  ASSERT_TRUE(AreaSettlesAt({1020, 620})) << AreaSize().width << "x" << AreaSize().height;

  // The user resizes the window: the page area follows, the size is kept.
  gtk_window_resize(GTK_WINDOW(Toplevel()), 1500 + frame.width, 950 + frame.height);
  ASSERT_TRUE(AreaSettlesAt({1500, 950})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt({1500, 950}));
  ASSERT_TRUE(PageLaidOutAt({1500, 950}));
  SavePicture("standalone-window-user-resized.png");
}

struct KeptSize {
  const char* name;
  const char* text;  // "window-state.json" as a host or a hand left it
  int width;         // the page area it opens at; 0: all the screen has
  int height;
};

void PrintTo(const KeptSize& kept, std::ostream* out) { *out << kept.name; }

class KeptSizeTest : public MainWindowSizingTest, public ::testing::WithParamInterface<KeptSize> {
 protected:
  KeptSizeTest() { storedState = GetParam().text; }
};

// A kept size held to what the editor can use (from a larger screen, or
// written by hand): the window opens within the screen, is never larger
// than it, and the file is not rewritten merely because the screen is
// smaller.
TEST_P(KeptSizeTest, TheWindowOpensWithinTheScreenAndTheFileStaysAsItWas) {
  window->Show();
  ASSERT_TRUE(WaitFor([&] { return AreaSize().width > 1; }, 30000));
  const PixelSize frame = Frame();
  const PixelSize opened{GetParam().width != 0 ? GetParam().width : kScreenWidth - frame.width,
                         GetParam().height != 0 ? GetParam().height : kScreenHeight - frame.height};
  ASSERT_TRUE(AreaSettlesAt(opened)) << AreaSize().width << "x" << AreaSize().height;
  const Position at = Origin();
  EXPECT_GE(at.x, 0);
  EXPECT_GE(at.y, 0);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(Toplevel()), &width, &height);
  EXPECT_LE(width, kScreenWidth);
  EXPECT_LE(height, kScreenHeight);
  ASSERT_TRUE(WaitForPageState());
  EXPECT_TRUE(PageLaidOutAt(opened));
  SavePicture(std::string("standalone-window-kept-") + GetParam().name + ".png");
  // Closing writes what is pending at once.
  window.reset();
  std::ifstream in(folders->appData / "window-state.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kept, KeptSizeTest,
    ::testing::Values(KeptSize{"beyond_x11", R"({"editorHeight": 32767, "editorWidth": 32767})", 0, 0},
                      KeptSize{"zero", R"({"editorHeight": 0, "editorWidth": 0})", 1020, 620},
                      KeptSize{"negative", R"({"editorHeight": 10, "editorWidth": -5})", 1020, 620},
                      KeptSize{"wide_and_flat", R"({"editorHeight": 3, "editorWidth": 100000})", 0, 620}),
    [](const ::testing::TestParamInfo<KeptSize>& kept) { return std::string(kept.param.name); });

class ScaleOneAndAHalf : public MainWindowSizingTest {};

TEST_F(ScaleOneAndAHalf, TheFirstSizeIsCorrectedOnceThenTheUsersSizesStay) {
  ::tarn::test::SetDisplayDpi(144);
  ::tarn::test::LogCapture log;
  window->Show();
  // The default editor of 1420 x 900 logical pixels at 1.5.
  ASSERT_TRUE(AreaSettlesAt({2130, 1350})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_EQ(log.Lines("OnParentWindowResize[APP]:"),
            (std::vector<std::string>{"OnParentWindowResize[APP]: init-correct 1530x930 -> 2130x1350 phys",
                                      "OnParentWindowResize[APP]: init complete at 2130x1350 phys"}));
  EXPECT_EQ(Origin(), (Position{kScreenWidth / 2 - 1420 / 2, kScreenHeight / 2 - 900 / 2}));
  const PixelSize frame = Frame();
  const XSizeHints hints = Hints();
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ((PixelSize{hints.min_width, hints.min_height}), (PixelSize{1530 + frame.width, 930 + frame.height}));
  ASSERT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ((PixelSize{hints.max_width, hints.max_height}), (PixelSize{150000 + frame.width, 150000 + frame.height}));
  ASSERT_TRUE(WaitForPageState());
  ASSERT_TRUE(PageLaidOutAt({1420, 900}));
  SavePicture("standalone-window-scale-1.5.png");

  // The user's size is not snapped back; it is kept in logical pixels.
  gtk_window_resize(GTK_WINDOW(Toplevel()), 1800 + frame.width, 1200 + frame.height);
  ASSERT_TRUE(AreaSettlesAt({1800, 1200})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt({1200, 800}));

  // The page asks in logical pixels; the window gets them at the scale.
  RequestEditorSizeFromPage(1100, 700);
  ASSERT_TRUE(AreaSettlesAt({1650, 1050})) << AreaSize().width << "x" << AreaSize().height;
  EXPECT_TRUE(FileSettlesAt({1100, 700}));
  ASSERT_TRUE(PageLaidOutAt({1100, 700}));
  SavePicture("standalone-window-scale-1.5-page-resized.png");
}

}  // namespace
}  // namespace tarn::app::gtk
