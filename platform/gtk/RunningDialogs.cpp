/*
 * Keeps a process-wide stack of the dialogs inside RunDialog, pushed before gtk_dialog_run and
 * removed after it returns, so that CancelRunningDialogs can answer each one from the innermost
 * out.
 */
#include "platform/gtk/RunningDialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace tarn::platform::gtk {

namespace {

struct RunningDialog {
  GtkDialog* dialog;
  int cancelResponse;
};

// Innermost last.
std::vector<RunningDialog>& Running() {
  static std::vector<RunningDialog> running;
  return running;
}

}  // namespace

int RunDialog(GtkDialog* dialog, int cancelResponse) {
  Running().push_back({dialog, cancelResponse});
  const int response = gtk_dialog_run(dialog);
  std::vector<RunningDialog>& running = Running();
  const auto found = std::find_if(running.rbegin(), running.rend(),
                                  [dialog](const RunningDialog& entry) { return entry.dialog == dialog; });
  // The search starts at the innermost end, and erase removes the matching entry wherever it sits,
  // since loops need not end in the order they began.
  if (found != running.rend()) running.erase(std::next(found).base());
  return response;
}

bool DialogsRunning() { return !Running().empty(); }

void CancelRunningDialogs() {
  // A copy: a response handler may run code that opens or ends a dialog.
  const std::vector<RunningDialog> running = Running();
  for (auto entry = running.rbegin(); entry != running.rend(); ++entry) {
    gtk_dialog_response(entry->dialog, entry->cancelResponse);
  }
}

}  // namespace tarn::platform::gtk
