#pragma once
// Works the real Preferences dialog as a user does: finds it once it
// shows, works its controls by their numbers step by step (one step per
// turn of the dialog's main loop, so that a click on "Apply" is answered
// before the next step), then ends it with a button. Port-in-use warnings
// are counted and closed.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/gtk/PreferencesDialog.h"
#include "core/base/FileIo.h"

namespace tarn::app::gtk::test {

inline constexpr int kApplyButton = 40024;

// A file's bytes as text (empty when it cannot be read).
inline std::string FileText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  ReadFileBytes(path, bytes, error);
  return std::string(bytes.begin(), bytes.end());
}

inline GtkWidget* FindWindow(const char* title) {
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

// The dialog's control with that number.
inline GtkWidget* Control(GtkWidget* root, const char* id) {
  if (std::string(gtk_widget_get_name(root)) == id) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const char* id;
    GtkWidget* found = nullptr;
  } search{id};
  gtk_container_forall(GTK_CONTAINER(root), +[](GtkWidget* child, gpointer data) {
    auto* s = static_cast<Search*>(data);
    if (s->found == nullptr) s->found = Control(child, s->id);
  }, &search);
  return search.found;
}

inline void Choose(GtkWidget* dialog, const char* id, int position) {
  GtkWidget* list = Control(dialog, id);
  ASSERT_NE(list, nullptr) << id;
  gtk_combo_box_set_active(GTK_COMBO_BOX(list), position);
}

// The drop-down list's menu, opened as a click on the list opens it; the
// menu's items in order.
inline GtkWidget* OpenMenu(GtkWidget* dialog, const char* id) {
  GtkWidget* list = Control(dialog, id);
  if (list == nullptr) return nullptr;
  gtk_combo_box_popup(GTK_COMBO_BOX(list));
  for (int turn = 0; turn < 100; ++turn) {
    gboolean shown = FALSE;
    g_object_get(list, "popup-shown", &shown, nullptr);
    if (shown) break;
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(list));
  return popup != nullptr ? gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)) : nullptr;
}

// Opens the list's menu and clicks its entry at position, as a user
// chooses: also the entry chosen already.
inline void ChooseInMenu(GtkWidget* dialog, const char* id, int position) {
  GtkWidget* menu = OpenMenu(dialog, id);
  ASSERT_TRUE(menu != nullptr && GTK_IS_MENU_SHELL(menu)) << id;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<guint>(position)));
  g_list_free(items);
  ASSERT_NE(item, nullptr) << id << " has no entry " << position;
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
  while (gtk_events_pending()) gtk_main_iteration();
}

// Saves what the screen shows where the dialog is (below).
inline void SaveScreenPicture(GtkWidget* dialog, const std::string& path);

// Opens the list's menu and closes it without a choice (Esc); given a
// path, the picture of the open menu is saved there first.
inline void DismissMenu(GtkWidget* dialog, const char* id, const std::string& picture = {}) {
  GtkWidget* menu = OpenMenu(dialog, id);
  ASSERT_TRUE(menu != nullptr && GTK_IS_MENU_SHELL(menu)) << id;
  if (!picture.empty()) SaveScreenPicture(dialog, picture);
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  while (gtk_events_pending()) gtk_main_iteration();
}

inline int Chosen(GtkWidget* dialog, const char* id) {
  return gtk_combo_box_get_active(GTK_COMBO_BOX(Control(dialog, id)));
}

// The texts of one column of a list's rows, in order.
inline std::vector<std::string> ColumnTexts(GtkTreeModel* model, int column) {
  std::vector<std::string> texts;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, column, &text, -1);
    texts.emplace_back(text != nullptr ? text : "");
    g_free(text);
  }
  return texts;
}

// The entries of a drop-down list, in order.
inline std::vector<std::string> Entries(GtkWidget* dialog, const char* id) {
  return ColumnTexts(gtk_combo_box_get_model(GTK_COMBO_BOX(Control(dialog, id))), 0);
}

// A click on the dialog's button for that response ("Apply", OK, Cancel).
inline void Click(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  ASSERT_NE(button, nullptr) << response;
  gtk_button_clicked(GTK_BUTTON(button));
}

// Saves the dialog's picture as a PNG once it has been drawn.
inline void SavePicture(GtkWidget* dialog, const std::string& path) {
  for (int i = 0; i < 50; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  GdkWindow* window = gtk_widget_get_window(dialog);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  ASSERT_NE(pixels, nullptr);
  gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
}

// Saves what the screen shows where the dialog is, with the menus open over
// it (they are windows of their own).
inline void SaveScreenPicture(GtkWidget* dialog, const std::string& path) {
  for (int i = 0; i < 50; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  GdkWindow* window = gtk_widget_get_window(dialog);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
  ASSERT_NE(pixels, nullptr);
  gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
}

using Step = std::function<void(GtkWidget*)>;

// Runs the dialog over host: the steps in turn, then a click on the button
// for response. Returns what the dialog returned; warnings counts the
// port-in-use warnings shown meanwhile.
inline bool RunPreferences(AppHost& host, const std::vector<Step>& steps, int response, int& warnings) {
  struct Script {
    const std::vector<Step>& steps;
    int response;
    std::size_t next = 0;
    bool done = false;
  } script{steps, response};
  const guint closer = g_timeout_add(20, +[](gpointer data) -> gboolean {
    GtkWidget* warning = FindWindow("Tarnwick");
    if (warning != nullptr) {
      ++*static_cast<int*>(data);
      gtk_dialog_response(GTK_DIALOG(warning), GTK_RESPONSE_OK);
    }
    return G_SOURCE_CONTINUE;
  }, &warnings);
  const guint worker = g_timeout_add(20, +[](gpointer data) -> gboolean {
    auto* s = static_cast<Script*>(data);
    GtkWidget* dialog = FindWindow("Preferences");
    if (dialog == nullptr || s->done) return G_SOURCE_CONTINUE;
    if (s->next < s->steps.size()) {
      s->steps[s->next++](dialog);
      return G_SOURCE_CONTINUE;
    }
    s->done = true;
    Click(dialog, s->response);
    return G_SOURCE_CONTINUE;
  }, &script);
  const bool ok = RunPreferencesDialog(host, nullptr);
  g_source_remove(worker);
  g_source_remove(closer);
  EXPECT_TRUE(script.done);
  return ok;
}

}  // namespace tarn::app::gtk::test
