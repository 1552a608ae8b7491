// tarnwick-editor-helper: shows the editor page for a plug-in, inside the
// window its host gives, so that GTK and WebKit never load into the host's
// process. The plug-in starts it with its end of a socket on fd 3; it ends
// when the plug-in closes the socket or asks it to, when its window goes
// with the host's, and when the host's process ends; its web engine's
// processes end with it.
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/EditorHelperProtocol.h"
#include "platform/gtk/GtkSession.h"
#include "platform/gtk/helper/EditorHelperSession.h"
#include "platform/gtk/helper/HostWatch.h"
#include "platform/gtk/helper/OwnProcesses.h"

int main() {
  if (!tarn::platform::gtk::EndWithHost()) return 0;
  tarn::platform::gtk::KeepDescendantsInReach();
  // The plug-in's socket arrives without close-on-exec (it had to survive
  // our own start); the web engine's processes that GTK and WebKit start
  // must not inherit it, or they could write to the plug-in directly.
  fcntl(tarn::platform::helper_protocol::kHelperSocketFd, F_SETFD, FD_CLOEXEC);
  std::string error;
  if (!tarn::platform::gtk::StartGtk(error)) {
    std::fprintf(stderr, "tarnwick-editor-helper: %s\n", error.c_str());
    return 2;
  }
  // The host's windows (and with them ours) may vanish between any two
  // requests, so X errors about them can arrive at any time; for this
  // process they are never a reason to end. Requests whose outcome matters
  // are checked where they are made.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  {
    tarn::platform::gtk::EditorHelperSession session(tarn::platform::helper_protocol::kHelperSocketFd,
                                                     [] { gtk_main_quit(); });
    gtk_main();
    session.StoreClipboard();
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  // The web engine's processes would end only once they notice that we have.
  tarn::platform::gtk::EndDescendants();
  return 0;
}
