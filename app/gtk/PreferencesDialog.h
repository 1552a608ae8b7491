#pragma once
// The Preferences dialog: audio driver, devices, buffer size, sample rate
// and channels (they take effect on Apply or OK), the MIDI inputs by check
// boxes and the MIDI output (they take effect at once), and the two MIDI
// channels. Cancel puts the settings back as they were when it opened.

#include "app/AppHost.h"

typedef struct _GtkWindow GtkWindow;

namespace tarn::app::gtk {

// Runs the dialog modally over owner; true when it ended with OK.
bool RunPreferencesDialog(AppHost& host, GtkWindow* owner);

}  // namespace tarn::app::gtk
