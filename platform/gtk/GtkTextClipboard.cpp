/*
 * Puts UTF-8 text on the CLIPBOARD selection by serving a heap copy from callbacks, and reads it
 * back by waiting for the owner's answer. WriteText hands the copy to GTK along with ServeText and
 * ForgetText; Store then asks a clipboard manager to keep what was served.
 */
#include "platform/gtk/GtkTextClipboard.h"

#include <gtk/gtk.h>

#include <string>

namespace tarn::platform::gtk {

namespace {

GtkClipboard* SystemClipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void ServeText(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
  const auto* owned = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(selection, owned->c_str(), static_cast<gint>(owned->size()));
}

void ForgetText(GtkClipboard*, gpointer text) { delete static_cast<std::string*>(text); }

}  // namespace

bool GtkTextClipboard::WriteText(std::string_view utf8) {
  // Text that is not valid UTF-8 is refused before the clipboard is touched.
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return false;
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  // Offers every text target GTK knows, so a reader asking for any text form is served.
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* text = new std::string(utf8);
  // GTK owns text from here on: ForgetText frees it when another owner
  // takes the clipboard, and at once when taking it fails.
  const bool taken = gtk_clipboard_set_with_data(SystemClipboard(), targets, static_cast<guint>(count), &ServeText,
                                                 &ForgetText, text) != FALSE;
  // Marks all targets as storable, so Store can hand them over later.
  if (taken) gtk_clipboard_set_can_store(SystemClipboard(), nullptr, 0);
  gtk_target_table_free(targets, count);
  if (!taken) delete text;
  return taken;
}

bool GtkTextClipboard::ReadText(std::string& utf8) {
  utf8.clear();
  gchar* text = gtk_clipboard_wait_for_text(SystemClipboard());
  if (text == nullptr) return false;
  utf8 = text;
  g_free(text);
  // Empty clipboard text counts as nothing read.
  return !utf8.empty();
}

void GtkTextClipboard::Store() { gtk_clipboard_store(SystemClipboard()); }

}  // namespace tarn::platform::gtk
