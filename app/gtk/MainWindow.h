#pragma once
// The standalone's main window: a "File" menu (Preferences…, Quit), a
// bar that says when audio does not play, and the editor page in the web
// view. It opens centred on the screen with the editor's size (the editor
// bridge corrects that for the screen's scale and keeps the minimum);
// the page's resize requests resize it through the bridge. It runs the
// framework's idle tick every 20 ms and, in screenshot mode, saves a
// picture of the page once it has been drawn and closes itself.

#include <functional>
#include <memory>
#include <string>

#include "app/AppHost.h"
#include "app/SingleInstance.h"
#include "app/gtk/QuitSignals.h"
#include "platform/WebView.h"

typedef struct _GtkWindow GtkWindow;

namespace tarn::app::gtk {

struct MainWindowOptions {
  // Empty: a normal run. Else the PNG to write before closing.
  std::string screenshotPath;
  // Runs the Preferences dialog; true when it ended with OK.
  std::function<bool(GtkWindow* owner)> runPreferences;
  // When the program started (steady clock, ms), for the start-up time.
  long long startedAtMs = 0;
  // The requests to end that the program heard from its start (one per
  // process, made before its threads: see QuitSignals); null: none reach
  // the window.
  QuitSignals* quitSignals = nullptr;
};

class MainWindow {
 public:
  MainWindow(AppHost& host, SingleInstance& instance, MainWindowOptions options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and runs until it is closed; the program's exit code
  // (not 0 when a screenshot was asked for and could not be saved).
  int Run();
  // Opens the editor and shows the window, with its timers, without running
  // the main loop (Run does both; tests run the loop themselves).
  void Show();
  // The web view that shows the editor page.
  platform::WebView& PageView();

  struct Impl;

 private:
  std::unique_ptr<Impl> mImpl;
};

}  // namespace tarn::app::gtk
