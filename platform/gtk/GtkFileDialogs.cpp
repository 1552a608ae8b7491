/*
 * Builds one modal GTK file chooser per call, to open a file, save one or pick a folder, and loops
 * on its answer until it gives a usable local path or is cancelled. Run sets the chooser up from
 * the request (title, owner, filters, starting folder, proposed name), then runs it through
 * RunDialog so that a request to end the program can cancel it. An answer that fails the mode's
 * check shows the chooser again instead of returning. In save mode the extension is added before
 * the replace question. CaseInsensitivePattern rewrites each filter pattern before GTK sees it.
 */
#include "platform/gtk/GtkFileDialogs.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cctype>
#include <system_error>

#include "platform/gtk/RunningDialogs.h"
#include "platform/gtk/X11Windows.h"

namespace tarn::platform::gtk {

namespace fs = std::filesystem;

namespace {

enum class Mode { kOpen, kSave, kFolder };

// Keeps the dialog above its owner: directly for this process's own GTK
// windows; through the X11 transient-for hint for another process's.
void KeepAbove(GtkWidget* dialog, NativeWindow owner) {
  if (owner == kNoWindow) return;
  GdkDisplay* display = gdk_display_get_default();
  // Finds a GDK window only when owner belongs to this process; another process's window gives
  // null and falls through to the X11 hint below.
  GdkWindow* own = gdk_x11_window_lookup_for_display(display, static_cast<Window>(owner));
  gpointer widget = nullptr;
  if (own != nullptr) gdk_window_get_user_data(own, &widget);
  if (widget != nullptr && GTK_IS_WIDGET(widget)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(widget));
    if (GTK_IS_WINDOW(top)) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(top));
      return;
    }
  }
  const NativeWindow top = TopLevelOf(owner);
  if (top == kNoWindow) return;
  // The dialog needs a GdkWindow of its own before a transient-for hint can be set on it.
  gtk_widget_realize(dialog);
  // The foreign window may already be gone; X errors from here on are trapped and ignored.
  gdk_x11_display_error_trap_push(display);
  if (GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(top))) {
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
    g_object_unref(foreign);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

void AddFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  // The first filter is the one selected when the dialog opens; an empty list adds no filter at
  // all.
  bool first = true;
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.label.c_str());
    for (const std::string& pattern : filter.patterns) {
      // Each pattern is made case-insensitive before GTK sees it, e.g. "*.mid" becomes
      // "*.[mM][iI][dD]".
      gtk_file_filter_add_pattern(gtkFilter, CaseInsensitivePattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);  // takes the floating reference
    if (first) gtk_file_chooser_set_filter(chooser, gtkFilter);
    first = false;
  }
}

// Asks whether to replace an existing file. The chooser's own question is
// not used: it looks at the name when Save is pressed, and its inline
// completion can still turn "song" into "song.twp" before the name is read
// back, so an existing file would be chosen without a question.
bool ConfirmReplace(GtkWidget* parent, const fs::path& path) {
  // The question is modal over the chooser, and %s gets only the file's name, not its folder.
  GtkWidget* question = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "A file named “%s” already exists. Do you want to replace it?",
                                               path.filename().c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                         nullptr);
  // Enter answers Cancel, not Replace.
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  // A cancel from CancelRunningDialogs counts as not replacing.
  const bool replace = RunDialog(GTK_DIALOG(question), GTK_RESPONSE_CANCEL) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(question);
  return replace;
}

std::optional<fs::path> Run(Mode mode, const FileDialogRequest& request) {
  const GtkFileChooserAction action = mode == Mode::kSave     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : mode == Mode::kFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* defaultTitle = mode == Mode::kSave ? "Save File" : mode == Mode::kFolder ? "Select Folder" : "Open File";
  const char* accept = mode == Mode::kSave ? "_Save" : mode == Mode::kFolder ? "_Select" : "_Open";
  // An empty title in the request falls back to one named after the mode; the dialog gets no
  // parent here, since KeepAbove sets that below.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.empty() ? defaultTitle : request.title.c_str(), nullptr,
                                                  action, "_Cancel", GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  KeepAbove(dialog, request.owner);
  if (mode != Mode::kFolder) AddFilters(chooser, request.filters);
  std::error_code error;
  // A starting folder that is missing or not a directory is ignored, and the error code keeps the
  // check from throwing.
  if (!request.initialFolder.empty() && fs::is_directory(request.initialFolder, error)) {
    gtk_file_chooser_set_current_folder(chooser, request.initialFolder.c_str());
  }
  if (mode == Mode::kSave) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    if (!request.proposedName.empty()) gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
  }

  std::optional<fs::path> chosen;
  // Each turn runs the dialog once more; any answer but Accept, a cancel from CancelRunningDialogs
  // included, ends the loop with nothing chosen.
  while (RunDialog(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name == nullptr) continue;  // not a local file
    fs::path path(name);
    g_free(name);
    // An open answer that is not a regular file, or a folder answer that is not a directory, shows
    // the dialog again instead of returning.
    if (mode == Mode::kOpen && !fs::is_regular_file(path, error)) continue;
    if (mode == Mode::kFolder && !fs::is_directory(path, error)) continue;
    if (mode == Mode::kSave) {
      // The question is about the file the caller will write.
      path = WithSaveExtension(std::move(path), request.defaultExtension, request.saveExtension);
      // Declining the replacement reopens the chooser so another name can be picked; a failed
      // exists check counts as no file there.
      if (fs::exists(path, error) && !ConfirmReplace(dialog, path)) continue;
    }
    chosen = std::move(path);
    break;
  }
  // Reached on every way out of the loop, chosen or not.
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

std::string CaseInsensitivePattern(const std::string& pattern) {
  // The catch-all becomes "*", so that it also lists names with no dot in them.
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    // isalpha, tolower and toupper take an unsigned char value; a negative char would be
    // undefined.
    const auto byte = static_cast<unsigned char>(c);
    // Letters become a two-letter class such as "[mM]"; wildcards, digits and other characters
    // pass through unchanged.
    if (std::isalpha(byte) != 0) {
      out += '[';
      out += static_cast<char>(std::tolower(byte));
      out += static_cast<char>(std::toupper(byte));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<fs::path> GtkFileDialogs::OpenFile(const FileDialogRequest& request) {
  return Run(Mode::kOpen, request);
}

std::optional<fs::path> GtkFileDialogs::SaveFile(const FileDialogRequest& request) {
  return Run(Mode::kSave, request);
}

std::optional<fs::path> GtkFileDialogs::PickFolder(const FileDialogRequest& request) {
  return Run(Mode::kFolder, request);
}

}  // namespace tarn::platform::gtk
