/*
 * Answers window and screen questions on X11 through the Xlib connection behind GDK's default
 * display. Every function returns false, nullopt, kNoWindow or 1.0 when that display is not X11.
 * Xlib requests run inside Trapped, so a server error such as a vanished window becomes a failed
 * result instead of reaching GDK's error handler. Sizes are in physical pixels. Windows that this
 * process owns through GTK are resized via GTK in GDK units; any other window is changed with Xlib
 * directly.
 */
#include "platform/gtk/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/XftDpi.h"

namespace tarn::platform::gtk {

namespace {

Display* XDisplayOfGdk() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// Runs request inside GDK's error trap; false when the server reported an
// error for it.
template <typename Request>
bool Trapped(Request request) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  const bool ok = request();
  return gdk_x11_display_error_trap_pop(display) == 0 && ok;
}

// The GTK window of this process whose X window this is; null for other
// processes' windows.
GtkWindow* OwnGtkWindow(NativeWindow window) {
  // GDK finds only the X windows it created in this process. The widget stored in the window's
  // user data must be a GtkWindow, so a child widget's window yields null.
  GdkWindow* gdkWindow = gdk_x11_window_lookup_for_display(gdk_display_get_default(), static_cast<Window>(window));
  if (gdkWindow == nullptr) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdkWindow, &widget);
  return widget != nullptr && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

int GdkScaleOf(GtkWindow* window) {
  // A non-positive scale is treated as 1, which keeps the divisions in ResizeClient and
  // SetMinimumClientSize from dividing by zero.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return scale > 0 ? scale : 1;
}

}  // namespace

std::optional<PixelSize> ScreenSize() {
  Display* display = XDisplayOfGdk();
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  return PixelSize{DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

PixelSize WithinScreen(PixelSize size) {
  if (const std::optional<PixelSize> screen = ScreenSize()) {
    size.width = std::min(size.width, screen->width);
    size.height = std::min(size.height, screen->height);
  }
  return size;
}

float DisplayScale() {
  Display* display = XDisplayOfGdk();
  if (display == nullptr) return 1.0f;
  float dpi = 0.0f;
  // Read the root's property afresh: the connection's copy is as old as
  // the connection.
  Trapped([&] {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length argument is in 32-bit units, so up to 256 KiB of resources are read. With 8-bit
    // data, count is the byte count.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      dpi = XftDpiFromResources(std::string_view(reinterpret_cast<const char*>(data), count));
    }
    if (data != nullptr) XFree(data);
    return true;
  });
  // Xft.dpi is measured against 96, so 144 gives 1.5. A missing, unreadable or zero value gives
  // 1.0.
  return dpi > 0.0f ? dpi / 96.0f : 1.0f;
}

bool WindowExists(NativeWindow window) {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow) return false;
  XWindowAttributes attributes;
  // A destroyed or never-created id makes XGetWindowAttributes fail or raise BadWindow, and either
  // way the result is false.
  return Trapped([&] { return XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0; });
}

NativeWindow TopLevelOf(NativeWindow window) {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow) return kNoWindow;
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  Window current = static_cast<Window>(window);
  Window managed = None;
  Window highest = None;
  // Walks parent links upward from the window itself, at most 64 levels, stopping below the root.
  // A zero-length read of WM_STATE only tests whether the property exists. Each hit overwrites
  // managed, so the highest ancestor carrying WM_STATE wins. With no hit, the last window reached
  // is returned; any X error returns kNoWindow.
  const bool ok = Trapped([&] {
    for (int depth = 0; depth < 64; ++depth) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, current, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                             &data) == Success &&
          type != None) {
        managed = current;
      }
      if (data != nullptr) XFree(data);
      Window root = None, parent = None;
      Window* children = nullptr;
      unsigned int childCount = 0;
      if (XQueryTree(display, current, &root, &parent, &children, &childCount) == 0) return false;
      if (children != nullptr) XFree(children);
      highest = current;
      if (parent == root || parent == None) return true;
      current = parent;
    }
    return true;
  });
  if (!ok) return kNoWindow;
  return managed != None ? managed : highest;
}

std::optional<PixelSize> X11NativeWindows::ClientSize(NativeWindow window) const {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow) return std::nullopt;
  XWindowAttributes attributes;
  if (!Trapped([&] { return XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0; })) {
    return std::nullopt;
  }
  // The inside size of the window, without its border.
  return PixelSize{attributes.width, attributes.height};
}

float X11NativeWindows::Scale(NativeWindow window) const {
  if (window == kNoWindow) return 1.0f;
  // One scale serves every window; the window only needs to be a real id.
  return DisplayScale();
}

bool X11NativeWindows::ResizeClient(NativeWindow window, PixelSize size) {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow || size.width <= 0 || size.height <= 0) return false;
  size = WithinScreen(size);
  if (GtkWindow* own = OwnGtkWindow(window)) {
    const int scale = GdkScaleOf(own);
    // GTK takes GDK units. For example, 1600×1000 at scale 2 becomes 800×500, and integer division
    // drops an odd pixel.
    gtk_window_resize(own, size.width / scale, size.height / scale);
    return true;
  }
  return Trapped([&] {
    XResizeWindow(display, static_cast<Window>(window), static_cast<unsigned>(size.width),
                  static_cast<unsigned>(size.height));
    // XSync makes the server's error, if any, arrive while the trap is still pushed.
    XSync(display, False);
    return true;
  });
}

std::optional<PixelSize> X11NativeWindows::LargestClientSize(NativeWindow window) const {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow) return std::nullopt;
  int x = 0;
  int y = 0;
  if (!Trapped([&] {
        Window child = None;
        return XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &x, &y,
                                     &child) != 0;
      })) {
    return std::nullopt;
  }
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (gdkDisplay == nullptr) return std::nullopt;
  // GDK counts in its own units, physical pixels / the monitor's integer
  // scale; the window's corner, else the first monitor.
  GdkMonitor* found = nullptr;
  for (int i = 0; i < gdk_display_get_n_monitors(gdkDisplay) && found == nullptr; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(gdkDisplay, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // Monitor geometry is multiplied by its scale so it can be compared with the physical origin.
    // At scale 2, a monitor 1280 units wide spans pixels 0–2559.
    if (x >= geometry.x * scale && x < (geometry.x + geometry.width) * scale && y >= geometry.y * scale &&
        y < (geometry.y + geometry.height) * scale) {
      found = monitor;
    }
  }
  if (found == nullptr) found = gdk_display_get_monitor(gdkDisplay, 0);
  if (found == nullptr) return std::nullopt;
  GdkRectangle area;
  // The work area leaves out space the desktop reserves, and it is scaled back to physical pixels.
  gdk_monitor_get_workarea(found, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(found));
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return PixelSize{area.width * scale, area.height * scale};
}

bool X11NativeWindows::SetMinimumClientSize(NativeWindow window, PixelSize size) {
  Display* display = XDisplayOfGdk();
  if (display == nullptr || window == kNoWindow) return false;
  if (GtkWindow* own = OwnGtkWindow(window)) {
    const int scale = GdkScaleOf(own);
    GdkGeometry geometry{};
    geometry.min_width = size.width / scale;
    geometry.min_height = size.height / scale;
    gtk_window_set_geometry_hints(own, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    return true;
  }
  return Trapped([&] {
    XSizeHints hints{};
    long supplied = 0;
    // The existing hints are read first so that fields other than the minimum size survive. If the
    // read fails, hints stays zeroed and only PMinSize is set.
    XGetWMNormalHints(display, static_cast<Window>(window), &hints, &supplied);
    hints.flags |= PMinSize;
    hints.min_width = size.width;
    hints.min_height = size.height;
    XSetWMNormalHints(display, static_cast<Window>(window), &hints);
    XSync(display, False);
    return true;
  });
}

}  // namespace tarn::platform::gtk
