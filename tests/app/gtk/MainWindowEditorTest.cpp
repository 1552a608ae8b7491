// The standalone's main window with the real plug-in object and the real
// editor page in WebKitGTK, under a private Xvfb: a control moved in the
// page changes the plug-in's parameter, a change made in the plug-in shows
// in the page, and the window's picture is kept as a test artefact.
#include "platform/UrlOpenerLinux.h"
#include "app/gtk/MainWindow.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/WebKitPageView.h"
#include "tests/app/gtk/MainWindowFixture.h"
#include "tests/plugin/PageClipboardCheck.h"

// X11 last: its macros collide with the test framework's names.
#include <gdk/gdkx.h>

#include <X11/keysym.h>

#include "tests/platform/gtk/HostWindows.h"
#include "tests/platform/gtk/PointerDrag.h"
#include "tests/support/LogCapture.h"

namespace tarn::app::gtk {
namespace {

class MainWindowEditorTest : public MainWindowFixture {
 protected:
  std::string Readout(int index) {
    return Evaluate("(function(){const e = document.querySelector('[data-testid=\"param-" + std::to_string(index) +
                    "-readout\"]'); return e ? e.textContent : '(missing)';})()");
  }
};

TEST_F(MainWindowEditorTest, ThePageAndThePluginObjectReachEachOtherThroughTheWindow) {
  window->Show();
  // The splash goes once the plug-in has answered the page's start with its
  // schema and values: that answer travelled plug-in to page.
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  Tarnwick& plug = host->Plug();
  EXPECT_EQ(Readout(7), "99");

  // A key on a focused slider in the page: a gesture through the bridge
  // into the plug-in object (OP1's output down to 0).
  Evaluate("(function(){const s = document.querySelector('[data-testid=\"param-7\"]'); s.focus();"
           "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'Home', bubbles: true})); return 'sent';})()");
  ASSERT_TRUE(WaitFor([&] { return plug.Params().At(7).Normalized() == 0.0; }))
      << "the page's gesture did not reach the plug-in";
  EXPECT_EQ(Readout(7), "0");

  // A value set in the plug-in object reaches the page with the next ticks.
  plug.SetVoiceParamRaw(7, 42);
  EXPECT_TRUE(WaitFor([&] { return Readout(7) == "42"; })) << Readout(7);
  plug.SetVoiceParamRaw(26, 5);
  EXPECT_TRUE(WaitFor([&] { return Readout(26) == "5"; })) << Readout(26);

  SavePageSnapshot("standalone-editor-round-trip.png");
}

TEST_F(MainWindowEditorTest, CopyAndPasteInThePageGoThroughTheSystemClipboard) {
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  test::PageDriver page = Driver();
  test::CheckChainCopyAndPasteThroughTheSystemClipboard(page, host->Plug(), "standalone window");
}

// The page's own grip, dragged with the mouse: the window grows by the
// pointer's movement and the page fills it.
TEST_F(MainWindowEditorTest, DraggingThePagesGripResizesTheWindow) {
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  GtkWidget* view = dynamic_cast<platform::gtk::WebKitPageView&>(window->PageView()).Widget();
  GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(view));
  const auto viewSize = [&] {
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    return std::make_pair(area.width, area.height);
  };
  const auto windowSize = [&] {
    std::pair<int, int> size;
    gtk_window_get_size(top, &size.first, &size.second);
    return size;
  };
  ASSERT_TRUE(WaitFor([&] { return viewSize() == std::make_pair(1420, 900); })) << viewSize().first;
  const std::pair<int, int> before = windowSize();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window topWindow = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(top)));
  // Where the view lies in the window, and the window on the screen.
  int viewX = 0, viewY = 0, originX = 0, originY = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(view, GTK_WIDGET(top), 0, 0, &viewX, &viewY));
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(top)), &originX, &originY);
  ASSERT_TRUE(WaitFor([&] { return test::ShowsResizeGrip(display, topWindow, viewX, viewY, 1420, 900); }))
      << "the window never showed the page's grip";
  EXPECT_TRUE(test::SavePng(test::CaptureWindow(display, topWindow), test::ArtefactDir() / "standalone-grip-before-drag.png"));

  // From the grip's middle, 12 pixels in from the view's corner.
  const int gripX = originX + viewX + 1420 - 12;
  const int gripY = originY + viewY + 900 - 12;
  ASSERT_TRUE(test::DragPointer(display, gripX, gripY, gripX + 180, gripY + 100, 12, [] { Pump(30); }))
      << "the X server has no XTest";

  const bool resized = WaitFor([&] {
    return viewSize() == std::make_pair(1600, 1000) &&
           test::ShowsResizeGrip(display, topWindow, viewX, viewY, 1600, 1000);
  });
  EXPECT_TRUE(test::SavePng(test::CaptureWindow(display, topWindow), test::ArtefactDir() / "standalone-grip-after-drag.png"));
  ASSERT_TRUE(resized) << "the page's view is " << viewSize().first << "x" << viewSize().second
                       << ", the window does not show the page's grip in its new corner";
  EXPECT_EQ(windowSize(), std::make_pair(before.first + 180, before.second + 100));
  EXPECT_EQ(Evaluate("window.innerWidth + 'x' + window.innerHeight"), "1600x1000");
  std::printf("[ figures  ] grip drag: window %dx%d -> %dx%d, page 1420x900 -> 1600x1000\n", before.first,
              before.second, windowSize().first, windowSize().second);
}

// Ctrl+Q typed on the X server's keyboard while the page has the focus:
// the window closes as File > Quit closes it.
TEST_F(MainWindowEditorTest, CtrlQQuitsAsFileQuitDoes) {
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  GtkWidget* view = dynamic_cast<platform::gtk::WebKitPageView&>(window->PageView()).Widget();
  GtkWidget* top = gtk_widget_get_toplevel(view);
  gtk_widget_grab_focus(view);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XSetInputFocus(display, GDK_WINDOW_XID(gtk_widget_get_window(top)), RevertToParent, CurrentTime);
  ASSERT_TRUE(WaitFor([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(top)) != 0; }));
  const test::LogCapture log;
  const ::KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const ::KeyCode q = XKeysymToKeycode(display, XK_q);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, q, True, CurrentTime);
  XTestFakeKeyEvent(display, q, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
  EXPECT_TRUE(WaitFor([&] { return !log.Lines("Standalone: editor closed").empty(); }, 10000))
      << "Ctrl+Q did not close the window";
}

// A desktop without a program for PDF files: the opener starts, finds none
// and ends with 3. The page then says so, with where the manual lies.
class ManualWithoutViewerTest : public MainWindowFixture {
 protected:
  void PrepareFolders(const platform::FakeUserFolders& userFolders) override {
    const Path bin = root / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(userFolders.documents / "Tarnwick");
    std::ofstream(userFolders.documents / "Tarnwick" / "Tarnwick-Manual-en.pdf") << "%PDF";
    std::filesystem::create_directories(userFolders.appData);
    std::ofstream(userFolders.appData / "preferences.json") << R"({"lang":"en"})";
    // The window's own opener, named by its path: the process's PATH is
    // left alone, as other threads read the environment meanwhile.
    mOpener = std::make_unique<platform::LinuxUrlOpener>(platform::LogSink{}, (bin / "xdg-open").string());
    urlOpener = mOpener.get();
  }
  std::unique_ptr<platform::LinuxUrlOpener> mOpener;
};

TEST_F(ManualWithoutViewerTest, ThePageSaysWhereTheManualIs) {
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  Evaluate("document.querySelector('[data-testid=\"manual-button\"]').click(); 'clicked'");
  ASSERT_TRUE(WaitFor([&] {
    return Evaluate("(function(){const item = [...document.querySelectorAll('[role=menuitem]')]"
                    ".find(e => e.textContent === 'Manual (PDF)'); if (!item) return 'no'; item.click(); "
                    "return 'clicked';})()") == "clicked";
  })) << "the manual's menu never showed";
  std::string dialog;
  EXPECT_TRUE(WaitFor([&] {
    dialog = Evaluate("(function(){const d = document.querySelector('[role=dialog]'); return d ? d.innerText : '';})()");
    return dialog.find("Manual not opened") != std::string::npos;
  }, 60000)) << dialog;
  // The first place the program finds a manual: beside it in the build, or
  // the documents folder's.
  const std::size_t at = dialog.find('/');
  ASSERT_NE(at, std::string::npos) << dialog;
  std::string shown = dialog.substr(at);
  shown = shown.substr(0, shown.find('\n'));
  EXPECT_TRUE(std::filesystem::is_regular_file(shown)) << shown;
  EXPECT_EQ(std::filesystem::path(shown).filename(), "Tarnwick-Manual-en.pdf");
  SavePageSnapshot("standalone-manual-not-opened.png");
}

// The texts of the labels the window shows (its bars included).
void CollectShownLabels(GtkWidget* widget, std::string& texts) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    texts += gtk_label_get_text(GTK_LABEL(widget));
    texts += '\n';
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
      CollectShownLabels(child, *static_cast<std::string*>(data));
    }, &texts);
  }
}

// Files of the program's own far larger than they can be: a settings file
// of 100 MB (read whole it took 85 s and 612 MB) and a window size of
// 44 MB. Each is refused unread and kept; the window says where the
// settings went, the page which files it could not use.
class OversizedFilesTest : public MainWindowFixture {
 protected:
  void PrepareFolders(const platform::FakeUserFolders& userFolders) override {
    std::filesystem::create_directories(userFolders.localData);
    std::ofstream(userFolders.localData / "settings.ini") << "[audio]\nsr=48000\n";
    std::filesystem::resize_file(userFolders.localData / "settings.ini", 100u << 20);
    std::filesystem::create_directories(userFolders.appData);
    std::ofstream(userFolders.appData / "window-state.json").close();
    std::filesystem::resize_file(userFolders.appData / "window-state.json", 44u << 20);
    std::ofstream(userFolders.appData / "preferences.json") << R"({"lang":"en"})";
  }
};

TEST_F(OversizedFilesTest, AreKeptAndTheWindowAndThePageSaySo) {
  const Path settingsAside = folders->localData / "settings.damaged.ini";
  ASSERT_TRUE(std::filesystem::exists(settingsAside)) << "the settings file was not set aside at the start";
  EXPECT_EQ(std::filesystem::file_size(settingsAside), 100u << 20);
  EXPECT_LT(std::filesystem::file_size(folders->localData / "settings.ini"), 1024u);
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  GtkWidget* top = gtk_widget_get_toplevel(dynamic_cast<platform::gtk::WebKitPageView&>(window->PageView()).Widget());
  std::string labels;
  CollectShownLabels(top, labels);
  EXPECT_NE(labels.find("settings.ini (104857600 bytes, more than the 65536 it may hold); the file was set aside as " +
                        settingsAside.string()),
            std::string::npos)
      << labels;
  // The window writes its size soon after it opens, and sets the refused
  // file aside first: the page learns that, with the file's new name,
  // whether it was told before or after.
  const std::string setAside = (folders->appData / "window-state.json").string() +
                               " (46137344 bytes, more than the 65536 it may hold); the file was set aside as " +
                               (folders->appData / "window-state.damaged.json").string();
  std::string dialog;
  EXPECT_TRUE(WaitFor([&] {
    dialog = Evaluate("(function(){const d = document.querySelector('[role=dialog]'); return d ? d.innerText : '';})()");
    return dialog.find("Files not used") != std::string::npos && dialog.find(setAside) != std::string::npos;
  }, 60000)) << dialog;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  EXPECT_TRUE(PagePainted());
  EXPECT_TRUE(test::SavePng(test::CaptureWindow(display, GDK_WINDOW_XID(gtk_widget_get_window(top))),
                            test::ArtefactDir() / "standalone-files-not-used.png"));
  // The window's size is written (once it has one, or at the latest when it
  // closes), the refused file set aside first.
  window.reset();
  EXPECT_EQ(std::filesystem::file_size(folders->appData / "window-state.damaged.json"), 44u << 20);
  EXPECT_LT(std::filesystem::file_size(folders->appData / "window-state.json"), 1024u);
}

}  // namespace
}  // namespace tarn::app::gtk
