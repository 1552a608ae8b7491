#include "app/gtk/MainWindow.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "app/PngFile.h"
#include "app/gtk/MainWindowEditorArea.h"
#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "editor/bridge/EditorWindowState.h"
#include "editor/page/EmbeddedPage.h"
#include "framework/PluginHost.h"
#include "platform/gtk/GtkFileDialogs.h"
#include "platform/gtk/GtkSession.h"
#include "platform/gtk/GtkTextClipboard.h"
#include "platform/gtk/RunningDialogs.h"
#include "platform/gtk/WebKitPageView.h"

namespace tarn::app::gtk {

struct MainWindow::Impl {
  Impl(AppHost& appHost, SingleInstance& single, MainWindowOptions windowOptions)
      : host(appHost), instance(single), options(std::move(windowOptions)) {}

  AppHost& host;
  SingleInstance& instance;
  MainWindowOptions options;
  platform::gtk::WebKitPageView view{ProcessLogSink()};
  platform::gtk::GtkFileDialogs dialogs;
  platform::gtk::GtkTextClipboard clipboard;
  std::unique_ptr<MainWindowEditorArea> editorArea;
  GtkWidget* window = nullptr;
  GtkWidget* infoBar = nullptr;
  GtkWidget* infoLabel = nullptr;
  guint idleTimer = 0;
  guint instanceWatch = 0;
  guint firstRenderTimer = 0;  // the next look for the page's first full render
  guint screenshotTimer = 0;
  guint endTimer = 0;        // a quit asked for while dialogs still ran
  QuitSignals* quitSignals = nullptr;
  bool pageLoaded = false;
  int pageWidth = 0;
  int pageHeight = 0;
  guint areaResizeIdle = 0;
  bool screenshotTaken = false;
  // Generous: on a busy machine the page took 14 s to load and longer to draw.
  static constexpr long long kFirstRenderWaitMs = 60000;
  static constexpr guint kOverdueRenderLookMs = 500;
  long long firstRenderLoadedAtMs = 0;
  bool firstRenderOverdue = false;
  bool running = false;
  int exitCode = 0;
  std::string shownProblem;

  void Build() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tarnwick");
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);

    GtkWidget* menuBar = gtk_menu_bar_new();
    GtkWidget* fileItem = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* fileMenu = gtk_menu_new();
    GtkWidget* preferences = gtk_menu_item_new_with_mnemonic("_Preferences\u2026");
    gtk_widget_add_accelerator(preferences, "activate", accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Quit");
    // Ctrl+Q, as every GTK program quits.
    gtk_widget_add_accelerator(quit, "activate", accel, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), preferences);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quit);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), fileItem);
    g_signal_connect(preferences, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       GuardedEntry("Standalone: Preferences", [self] { static_cast<Impl*>(self)->OpenPreferences(); });
                     }), this);
    g_signal_connect_swapped(quit, "activate", G_CALLBACK(gtk_widget_destroy), window);

    infoBar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(infoBar), GTK_MESSAGE_WARNING);
    infoLabel = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(infoLabel), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(infoBar))), infoLabel);
    gtk_widget_set_no_show_all(infoBar, TRUE);

    GtkWidget* page = view.Widget();
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    // The page fills the area; a new size is applied after the allocation
    // that reported it, not inside it.
    g_signal_connect(page, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* given, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       if (given->width == impl->pageWidth && given->height == impl->pageHeight) return;
                       impl->pageWidth = given->width;
                       impl->pageHeight = given->height;
                       // Several allocations before the idle call make one
                       // resize, with the last size.
                       if (impl->areaResizeIdle != 0) return;
                       impl->areaResizeIdle = g_idle_add(+[](gpointer data) -> gboolean {
                         auto* owner = static_cast<Impl*>(data);
                         owner->areaResizeIdle = 0;
                         GuardedEntry("Standalone: the editor's new size", [owner] { owner->OnEditorAreaResize(); });
                         return G_SOURCE_REMOVE;
                       }, impl);
                     }), this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), infoBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    editorArea = std::make_unique<MainWindowEditorArea>(window, page);

    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<Impl*>(self)->OnDestroy();
                     }), this);
    ShowAudioProblem();
  }

  // The page area opens with the editor's size in pixels (the bridge
  // corrects it for a screen scale other than 1), the window's top left
  // corner at half the screen less half the editor, and no maximum below
  // the editor's maximum at the screen's scale.
  void PlaceWindow() {
    host.Plug().EditorBridge().FitEditorSizeToScreen();
    const platform::PixelSize editorSize = host.Plug().EditorBridge().Window().EditorSize();
    const int gdkScale = editorArea->GdkScale();
    const platform::PixelSize frame = editorArea->Frame();
    gtk_window_resize(GTK_WINDOW(window), editorSize.width / gdkScale + frame.width,
                      editorSize.height / gdkScale + frame.height);
    const float scale = editorArea->Scale(editorArea->Handle());
    editorArea->SetMaximumClientSize({static_cast<int>(static_cast<float>(editor::kMaxEditorSize) * scale),
                                      static_cast<int>(static_cast<float>(editor::kMaxEditorSize) * scale)});
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle screen;
    gdk_monitor_get_geometry(monitor, &screen);
    const int x = (screen.width * gdkScale / 2 - editorSize.width / 2) / gdkScale;
    const int y = (screen.height * gdkScale / 2 - editorSize.height / 2) / gdkScale;
    gtk_window_move(GTK_WINDOW(window), screen.x + x, screen.y + y);
  }

  // An audio problem, and the files of the program's own that it could not
  // use at the start.
  std::string Problems() const {
    const std::string files = host.FileProblems();
    if (files.empty()) return host.AudioProblem();
    if (host.AudioProblem().empty()) return files;
    std::string both = host.AudioProblem();
    both += '\n';
    both += files;
    return both;
  }

  void ShowAudioProblem() {
    const std::string problem = Problems();
    shownProblem = problem;
    gtk_label_set_text(GTK_LABEL(infoLabel), problem.c_str());
    if (problem.empty()) {
      gtk_widget_hide(infoBar);
    } else {
      gtk_widget_show(infoLabel);
      gtk_widget_show(infoBar);
    }
  }

  // The editor opens in the plug-in object's editor bridge: the page's
  // messages go to the bridge and the bridge's scripts come back to the
  // page. Keys the page hands back to its host are not forwarded: this
  // window is the host, and a key sent to it would reach the page again.
  void OpenEditor() {
    g_signal_connect(view.NativeView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       GuardedEntry("Standalone: the page's load", [self] { static_cast<Impl*>(self)->OnPageLoaded(); });
                     }), this);
    editor::EditorSession session;
    session.view = &view;
    session.parent = editorArea->Handle();
    session.windows = editorArea.get();
    session.dialogs = &dialogs;
    session.clipboard = &clipboard;
    host.Plug().OpenEditor(std::move(session));
  }

  void OnPageLoaded() {
    pageLoaded = true;
    Log("Standalone: editor page loaded %lld ms after start", platform::gtk::MainLoopNowMs() - options.startedAtMs);
    WaitForFirstRender(platform::gtk::MainLoopNowMs());
  }

  // The page shows its splash until it has the plug-in's state and has
  // drawn it. The log tells when it did (the start-up figure a user feels),
  // however late that is. A screenshot is of the editor, so it is taken
  // 500 ms after the first full render, or of whatever shows when none came
  // in a minute (which the log and the terminal then say); the watch goes
  // on after that, less often, for a page that a busy machine draws later.
  void WaitForFirstRender(long long loadedAtMs) {
    view.EvaluateScript("window.__tarnFirstRenderMs !== undefined", [this, loadedAtMs](std::optional<std::string> rendered) {
      // An answer that comes after the window closed starts no new wait: the
      // wait's timer would outlive the window and reach for its page.
      if (window == nullptr) return;
      const long long now = platform::gtk::MainLoopNowMs();
      if (rendered == "true") {
        Log("Standalone: editor drawn %lld ms after start", now - options.startedAtMs);
        if (!options.screenshotPath.empty()) StartScreenshotTimer(500);
        return;
      }
      const bool overdue = now - loadedAtMs > kFirstRenderWaitMs;
      if (overdue && !firstRenderOverdue) {
        firstRenderOverdue = true;
        Log("Standalone: the editor had not drawn %lld ms after its page loaded", now - loadedAtMs);
        if (!options.screenshotPath.empty()) {
          std::fprintf(stderr, "tarnwick: the editor did not draw in time; the screenshot shows what was there\n");
          StartScreenshotTimer(500);
        }
      }
      if (firstRenderTimer != 0) g_source_remove(firstRenderTimer);
      firstRenderLoadedAtMs = loadedAtMs;
      firstRenderTimer = g_timeout_add(overdue ? kOverdueRenderLookMs : 50, +[](gpointer self) -> gboolean {
        auto* impl = static_cast<Impl*>(self);
        impl->firstRenderTimer = 0;
        GuardedEntry("Standalone: the first render watch",
                     [impl] { impl->WaitForFirstRender(impl->firstRenderLoadedAtMs); });
        return G_SOURCE_REMOVE;
      }, this);
    });
  }

  // The area's new size (GTK's units): the editor follows it.
  void OnEditorAreaResize() {
    const int scale = editorArea->GdkScale();
    host.Plug().EditorBridge().OnParentWindowResize(pageWidth * scale, pageHeight * scale);
  }

  void CloseEditor() {
    host.Plug().CloseEditor();
    g_signal_handlers_disconnect_by_data(view.NativeView(), this);
    clipboard.Store();
  }

  void StartScreenshotTimer(guint ms) {
    if (screenshotTimer != 0) g_source_remove(screenshotTimer);
    screenshotTimer = g_timeout_add(ms, +[](gpointer self) -> gboolean {
      auto* impl = static_cast<Impl*>(self);
      impl->screenshotTimer = 0;
      GuardedEntry("Standalone: the screenshot", [impl] { impl->TakeScreenshot(); });
      return G_SOURCE_REMOVE;
    }, this);
  }

  void TakeScreenshot() {
    if (screenshotTaken) return;
    screenshotTaken = true;
    view.TakeSnapshot([this](std::optional<platform::RgbaImage> image) {
      std::string error = "The web view gave no picture.";
      if (image && WritePngFile(*image, options.screenshotPath, error)) {
        Log("Standalone: screenshot %dx%d saved to %s", image->width, image->height, options.screenshotPath.c_str());
      } else {
        std::fprintf(stderr, "tarnwick: screenshot not saved: %s\n", error.c_str());
        Log("Standalone: screenshot not saved: %s", error.c_str());
        exitCode = 1;
      }
      if (window != nullptr) gtk_widget_destroy(window);
    });
  }

  void OpenPreferences() {
    if (!options.runPreferences) return;
    if (options.runPreferences(GTK_WINDOW(window))) host.SaveSettings();
    if (window != nullptr) ShowAudioProblem();
  }

  // A quitting instance brings no window forward: a start from now on
  // finds it quitting and waits for it to be gone.
  void StopAnsweringStarts() {
    if (instanceWatch != 0) g_source_remove(instanceWatch);
    instanceWatch = 0;
    instance.StopListening();
  }

  // A request to end the program: the window closes as Quit closes it. A
  // dialog that runs now (Preferences, a file chooser, a question over it)
  // runs a loop of its own, and the window's shutdown must not pull the
  // editor or the host from under the code that opened it: each dialog is
  // answered as its Cancel button would be, and the window closes once
  // every dialog's loop has returned.
  void End() {
    StopAnsweringStarts();
    if (window == nullptr || endTimer != 0) return;
    if (!platform::gtk::DialogsRunning()) {
      gtk_widget_destroy(window);
      return;
    }
    platform::gtk::CancelRunningDialogs();
    endTimer = g_timeout_add(20, +[](gpointer self) -> gboolean {
      auto* impl = static_cast<Impl*>(self);
      // A dialog run again after its Cancel (a chooser after its question)
      // is answered again.
      if (platform::gtk::DialogsRunning()) {
        platform::gtk::CancelRunningDialogs();
        return G_SOURCE_CONTINUE;
      }
      impl->endTimer = 0;
      if (impl->window != nullptr) gtk_widget_destroy(impl->window);
      return G_SOURCE_REMOVE;
    }, this);
  }

  void OnDestroy() {
    // The editor closes first; the host then stops audio and MIDI and
    // releases the plug-in (the caller destroys it after Run returns). The
    // window's own shutdown goes on whatever closing the editor met.
    GuardedEntry("Standalone: closing the editor", [this] { CloseEditor(); });
    Log("Standalone: editor closed");
    window = nullptr;
    StopAnsweringStarts();
    if (idleTimer != 0) g_source_remove(idleTimer);
    if (firstRenderTimer != 0) g_source_remove(firstRenderTimer);
    if (screenshotTimer != 0) g_source_remove(screenshotTimer);
    g_signal_handlers_disconnect_by_data(view.Widget(), this);
    if (areaResizeIdle != 0) g_source_remove(areaResizeIdle);
    if (endTimer != 0) g_source_remove(endTimer);
    idleTimer = firstRenderTimer = screenshotTimer = areaResizeIdle = endTimer = 0;
    // Kept (a request from now on only adds its line to the log): this may
    // run inside their own handler.
    if (quitSignals != nullptr) quitSignals->Ending();
    running = false;
  }
};

MainWindow::MainWindow(AppHost& host, SingleInstance& instance, MainWindowOptions options)
    : mImpl(std::make_unique<Impl>(host, instance, std::move(options))) {
  mImpl->Build();
}

MainWindow::~MainWindow() {
  if (mImpl->window != nullptr) gtk_widget_destroy(mImpl->window);
}

platform::WebView& MainWindow::PageView() { return mImpl->view; }

int MainWindow::Run() {
  Show();
  Impl& impl = *mImpl;
  impl.running = true;
  while (impl.running) gtk_main_iteration_do(TRUE);
  return impl.exitCode;
}

void MainWindow::Show() {
  Impl& impl = *mImpl;
  impl.OpenEditor();
  // The contents first, so that the bars' heights are known when the
  // window is sized.
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(impl.window)));
  impl.PlaceWindow();
  gtk_widget_show(impl.window);
  impl.idleTimer = g_timeout_add(20, +[](gpointer self) -> gboolean {
    GuardedEntry("Standalone: idle tick", [self] {
      auto* window = static_cast<Impl*>(self);
      window->host.OnIdle();
      // A stream that stopped by itself, or plays again.
      if (window->Problems() != window->shownProblem) window->ShowAudioProblem();
    });
    return G_SOURCE_CONTINUE;
  }, &impl);
  if (impl.instance.ListenFd() >= 0) {
    impl.instanceWatch = g_unix_fd_add(impl.instance.ListenFd(), G_IO_IN, +[](gint, GIOCondition, gpointer self) -> gboolean {
      auto* window = static_cast<Impl*>(self);
      if (window->instance.Accept() && window->window != nullptr) {
        Log("Standalone: a second start asked this window to come forward");
        gtk_window_present(GTK_WINDOW(window->window));
      }
      return G_SOURCE_CONTINUE;
    }, &impl);
  }
  // The system's request to end (logout, kill, Ctrl+C in a terminal) closes
  // the window as Quit does, so that shutdown runs in its order; one heard
  // while the program started does so now.
  impl.quitSignals = impl.options.quitSignals;
  if (impl.quitSignals != nullptr) impl.quitSignals->SetHandler([&impl] { impl.End(); });
  // A page that never reports itself loaded is pictured anyway.
  if (!impl.options.screenshotPath.empty()) impl.StartScreenshotTimer(20000);
}

}  // namespace tarn::app::gtk
