#pragma once
// Sets the display's "Xft.dpi" resource, which the screen's scale is read
// from (0 removes the resources). The DPI is not the first line, as on a
// desktop that sets other resources too. Include it after the test
// framework: X11's macros (None, Bool) collide with its names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace tarn::test {

inline void SetDisplayDpi(Display* display, int dpi) {
  if (dpi == 0) {
    XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
  } else {
    const std::string resources = "Xcursor.size:\t24\nXft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  }
  XSync(display, False);
}

// The same through GTK's own connection.
inline void SetDisplayDpi(int dpi) { SetDisplayDpi(gdk_x11_display_get_xdisplay(gdk_display_get_default()), dpi); }

}  // namespace tarn::test
