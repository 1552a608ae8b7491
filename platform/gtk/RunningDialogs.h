#pragma once
// The modal dialogs this process runs now, each inside gtk_dialog_run's
// loop of its own (a question over a file chooser, a warning over the
// Preferences). A request to end the program (a signal) cannot end those
// loops from outside: it answers each dialog as its Cancel button would,
// and the code that ran it goes on as after a user's Cancel. GTK's thread
// only.

typedef struct _GtkDialog GtkDialog;

namespace tarn::platform::gtk {

// gtk_dialog_run, with the dialog known as running meanwhile; cancelResponse
// is the answer CancelRunningDialogs gives it.
int RunDialog(GtkDialog* dialog, int cancelResponse);

// Whether a dialog runs now (its loop has not returned yet).
bool DialogsRunning();

// Answers every running dialog with its cancel response. Each loop ends
// once the loops inside it have ended; a dialog that its caller runs again
// after the answer needs another call.
void CancelRunningDialogs();

}  // namespace tarn::platform::gtk
