// The Preferences dialog as a user sees it, under a private Xvfb: its
// picture is kept as a test artefact; Cancel leaves the settings as they
// were when it opened.
#include "app/gtk/PreferencesDialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/gtk/GtkSession.h"

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;

GtkWidget* FindWindow(const char* title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    const char* name = gtk_window_get_title(GTK_WINDOW(item->data));
    if (name != nullptr && std::string(name) == title && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

struct Check {
  std::string picture;
  bool seen = false;
};

TEST(PreferencesDialog, ShowsItsControlsAndCancelKeepsTheSettings) {
  std::string error;
  ASSERT_TRUE(platform::gtk::StartGtk(error)) << error;
  const fs::path root = fs::temp_directory_path() / ("tarnwick-prefs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const platform::FakeUserFolders folders(root);
  platform::FakeMidiSystem midi;
  midi.inputs = {"Keys", "Pads", "virtual input"};
  midi.outputs = {"Synth Out"};
  AppOptions options;
  options.userFolders = &folders;
  options.midiSystem = &midi;
  AppHost host(options);
  host.Init();
  host.Settings().midiInDevices = "Keys";
  const HostSettings before = host.Settings();

  Check check;
  check.picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-dialog.png";
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  g_timeout_add(1500, +[](gpointer data) -> gboolean {
    auto* seen = static_cast<Check*>(data);
    GtkWidget* dialog = FindWindow("Preferences");
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
    if (picture != nullptr) {
      gdk_pixbuf_save(picture, seen->picture.c_str(), "png", nullptr, nullptr);
      g_object_unref(picture);
    }
    seen->seen = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }, &check);

  EXPECT_FALSE(RunPreferencesDialog(host, nullptr));
  EXPECT_TRUE(check.seen);
  EXPECT_TRUE(fs::exists(check.picture));
  EXPECT_EQ(host.Settings(), before);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarn::app::gtk
