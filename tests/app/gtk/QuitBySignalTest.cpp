// A request to end the program (SIGTERM: a logout, a service stop) while a
// dialog runs its own loop: the dialog ends as its Cancel would end it, the
// window closes, and the quit ends within its bound (with room for a loaded
// machine) with the sound and the settings written.
#include <signal.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/QuitDeadline.h"
#include "app/SingleInstance.h"
#include "app/StandaloneState.h"
#include "app/gtk/MainWindow.h"
#include "app/gtk/PreferencesDialog.h"
#include "core/base/FileIo.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessTree.h"

// As the program does: the requests to end blocked before any thread
// exists (a library starts one as it loads), taken by QuitSignals alone.
__attribute__((section(".preinit_array"), used)) static auto* const kQuitSignalsBlocked =
    &tarn::app::gtk::BlockQuitSignalsAtLoad;

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A top-level window of this process that shows now and passes the check.
GtkWidget* ShownWindow(const std::function<bool(GtkWindow*)>& check) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && check(window)) found = GTK_WIDGET(window);
  }
  g_list_free(windows);
  return found;
}

GtkWidget* PreferencesShown() {
  return ShownWindow([](GtkWindow* window) {
    const char* title = gtk_window_get_title(window);
    return title != nullptr && std::string(title) == "Preferences";
  });
}

GtkWidget* FileChooserShown() {
  return ShownWindow([](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window) != 0; });
}

// The menu item with that label inside widget.
GtkWidget* MenuItem(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_MENU_ITEM(widget)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    if (text != nullptr && label == text) return widget;
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
    if (submenu != nullptr) return MenuItem(submenu, label);
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = MenuItem(GTK_WIDGET(child->data), label);
  }
  g_list_free(children);
  return found;
}

std::string FileText(const fs::path& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  ReadFileBytes(path, bytes, error);
  return std::string(bytes.begin(), bytes.end());
}

struct DialogCase;

class QuitBySignalTest : public ::tarn::test::GtkTest {
 public:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarnwick-quit-signal-" + std::to_string(::getpid()));
    fs::remove_all(root);
    folders = std::make_unique<platform::FakeUserFolders>(root);
    AppOptions options;
    options.noIo = true;
    options.userFolders = folders.get();
    options.midiSystem = &midi;
    host = std::make_unique<AppHost>(options);
    host->Init();
    instance = std::make_unique<SingleInstance>(root);
    quitSignals = std::make_unique<QuitSignals>();
    MainWindowOptions windowOptions;
    windowOptions.runPreferences = [this](GtkWindow* owner) { return RunPreferencesDialog(*host, owner); };
    windowOptions.quitSignals = quitSignals.get();
    window = std::make_unique<MainWindow>(*host, *instance, windowOptions);
  }
  void TearDown() override {
    window.reset();
    instance.reset();
    host.reset();
    quitSignals.reset();
    fs::remove_all(root);
  }

  void EndWhileADialogRuns(const DialogCase& dialog);

  fs::path root;
  platform::FakeMidiSystem midi;
  std::unique_ptr<platform::FakeUserFolders> folders;
  std::unique_ptr<AppHost> host;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<QuitSignals> quitSignals;
  std::unique_ptr<MainWindow> window;
};

struct DialogCase {
  const char* name;
  // Opens the dialog (from the main loop: it runs until the dialog ends).
  std::function<void(QuitBySignalTest&, GtkWidget* mainWindow)> open;
  std::function<GtkWidget*()> shown;
};

// Runs one case: the dialog opened, SIGTERM once it shows, then the quit as
// the program makes it (the window goes, then the host).
void QuitBySignalTest::EndWhileADialogRuns(const DialogCase& dialog) {
  SCOPED_TRACE(dialog.name);
  const fs::path stateFile = folders->appData / kStandaloneStateFile;
  const fs::path settingsFile = host->File().Path();
  window->Show();
  GtkWidget* mainWindow = ShownWindow([](GtkWindow* shown) {
    const char* title = gtk_window_get_title(shown);
    return title != nullptr && std::string(title) == "Tarnwick";
  });
  ASSERT_NE(mainWindow, nullptr);
  // An edit of the sound and of a setting, neither written yet.
  host->Plug().SetVoiceParamRaw(7, 50);
  host->Settings().midiInChannel = 7;
  std::vector<uint8_t> sound;
  ASSERT_TRUE(host->Plug().SerializeState(sound));
  const ::tarn::test::LogCapture log;

  struct Watch {
    std::function<GtkWidget*()> shown;
    std::optional<Clock::time_point> signalled;
    std::optional<double> dialogEndedAfter;  // seconds from the signal
    bool cancelledByHand = false;
  } watch{dialog.shown, std::nullopt, std::nullopt, false};
  // The test's own hand: SIGTERM once the dialog shows; Cancel pressed
  // should the dialog still show ten seconds later, so that a fault ends
  // the case instead of hanging it.
  const guint watcher = g_timeout_add(20, +[](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    GtkWidget* shown = w->shown();
    if (!w->signalled) {
      if (shown == nullptr) return G_SOURCE_CONTINUE;
      w->signalled = Clock::now();
      ::kill(::getpid(), SIGTERM);
      return G_SOURCE_CONTINUE;
    }
    const double since = std::chrono::duration<double>(Clock::now() - *w->signalled).count();
    if (shown == nullptr) {
      if (!w->dialogEndedAfter) w->dialogEndedAfter = since;
      return G_SOURCE_CONTINUE;
    }
    if (since > 10.0 && GTK_IS_DIALOG(shown)) {
      w->cancelledByHand = true;
      gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_CONTINUE;
  }, &watch);
  struct Opening {
    QuitBySignalTest* test;
    GtkWidget* mainWindow;
    const DialogCase* dialog;
  } opening{this, mainWindow, &dialog};
  g_idle_add(+[](gpointer data) -> gboolean {
    auto* o = static_cast<Opening*>(data);
    o->dialog->open(*o->test, o->mainWindow);
    return G_SOURCE_REMOVE;
  }, &opening);

  const bool closed = WaitFor([&] { return !log.Lines("Standalone: editor closed").empty(); }, 60000);
  g_source_remove(watcher);
  ASSERT_TRUE(closed) << "the window did not close";
  ASSERT_TRUE(watch.signalled.has_value()) << "the dialog never showed";
  window.reset();
  host.reset();
  const double took = std::chrono::duration<double>(Clock::now() - *watch.signalled).count();

  EXPECT_FALSE(watch.cancelledByHand) << "the dialog stayed open after the signal until Cancel was pressed";
  EXPECT_TRUE(watch.dialogEndedAfter.has_value()) << "the dialog outlived the window";
  EXPECT_LT(took, std::chrono::duration<double>(kLongestClosing + ::tarn::test::kLoadMargin).count())
      << "the quit ended " << took << " s after the signal";
  std::vector<uint8_t> saved;
  std::string why;
  const std::string bytes = FileText(stateFile);
  ASSERT_TRUE(StandaloneStateChunk(std::vector<uint8_t>(bytes.begin(), bytes.end()), saved, why)) << why;
  EXPECT_EQ(saved, sound) << "the sound of the moment was not written";
  const std::string settings = FileText(settingsFile);
  EXPECT_NE(settings.find("inchan=7\n"), std::string::npos) << settings;
  std::printf("[ figures  ] %s: the dialog ended %.3f s and the quit %.3f s after the signal (the devices' closing "
              "is bound to %.0f s)\n",
              dialog.name, watch.dialogEndedAfter.value_or(-1.0), took,
              std::chrono::duration<double>(kLongestClosing).count());
}

TEST_F(QuitBySignalTest, EndsADialogAsCancelWouldAndQuitsWithTheFilesWritten) {
  const DialogCase cases[] = {
      {"File > Preferences",
       [](QuitBySignalTest&, GtkWidget* mainWindow) {
         GtkWidget* item = MenuItem(mainWindow, "_Preferences\u2026");
         ASSERT_NE(item, nullptr);
         gtk_menu_item_activate(GTK_MENU_ITEM(item));
       },
       &PreferencesShown},
      {"the editor's save dialog",
       [](QuitBySignalTest& test, GtkWidget*) {
         test.host->Plug().HandlePresetAction(R"({"operation":"saveVoice"})");
       },
       &FileChooserShown},
  };
  for (const DialogCase& dialog : cases) {
    if (host == nullptr) SetUp();
    EndWhileADialogRuns(dialog);
    if (HasFatalFailure()) return;
    TearDown();
  }
}

// The web view's processes, started while every thread here blocks the
// requests to end, get them back (as the program's own do), so that a
// request to one of them ends it as it ends any program.
TEST_F(QuitBySignalTest, TheWebViewsProcessesGetTheRequestsToEndBack) {
  const std::initializer_list<int> requests = {SIGTERM, SIGINT, SIGHUP};
  const ::tarn::test::LogCapture log;
  window->Show();
  ASSERT_TRUE(WaitFor([&] { return !log.Lines("OnWebContentLoaded").empty(); }, ::tarn::test::kPageGuardMs))
      << "the page never loaded";
  EXPECT_TRUE(::tarn::test::BlocksEach(::tarn::test::BlockedSignals("/proc/thread-self/status"), requests))
      << "this program does not block the requests as the program does";
  const std::vector<pid_t> started = ::tarn::test::DescendantsOf(::getpid());
  ASSERT_FALSE(started.empty()) << "the web view started no process";
  for (pid_t child : started) {
    const fs::path process = fs::path("/proc") / std::to_string(child);
    std::string name;
    std::getline(std::ifstream(process / "comm"), name);
    EXPECT_FALSE(::tarn::test::BlocksAny(::tarn::test::BlockedSignals(process / "status"), requests))
        << name << " (" << child << ") keeps them blocked";
  }
}

}  // namespace
}  // namespace tarn::app::gtk
