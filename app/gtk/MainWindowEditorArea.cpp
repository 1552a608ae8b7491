/*
 * Presents the editor's part of the main window to the editor bridge in physical pixels. It
 * converts to and from GTK's units with GdkScale and adds or subtracts Frame, the room the bars
 * and borders take. Each query and request first checks through Serves that it names the main
 * window's own X11 id; any other id gets nothing, a scale of 1 or false. ResizeClient caps its
 * request by LargestClientSize, and the display scale is cached for half a second.
 */
#include "app/gtk/MainWindowEditorArea.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/GtkSession.h"
#include "platform/gtk/X11Windows.h"

namespace tarn::app::gtk {

// Realising the window creates its GdkWindow, so an X11 id exists before the editor is given it.
// Under a GDK backend that is not X11 there is no id, and kNoWindow comes back.
platform::NativeWindow MainWindowEditorArea::Handle() const {
  if (mWindow == nullptr) return platform::kNoWindow;
  gtk_widget_realize(mWindow);
  GdkWindow* window = gtk_widget_get_window(mWindow);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return platform::kNoWindow;
  return static_cast<platform::NativeWindow>(gdk_x11_window_get_xid(window));
}

// The max keeps every division by the scale in this file away from zero.
int MainWindowEditorArea::GdkScale() const { return std::max(1, gtk_widget_get_scale_factor(mWindow)); }

std::optional<platform::PixelSize> MainWindowEditorArea::ClientSize(platform::NativeWindow window) const {
  if (!Serves(window) || !gtk_widget_get_realized(mArea)) return std::nullopt;
  GtkAllocation area;
  gtk_widget_get_allocation(mArea, &area);
  // A window not yet laid out reports 1 x 1.
  if (area.width <= 1 || area.height <= 1) return std::nullopt;
  // GTK's units times the scale: a 400 x 300 allocation at scale 2 reports 800 x 600 pixels.
  return platform::PixelSize{area.width * GdkScale(), area.height * GdkScale()};
}

float MainWindowEditorArea::Scale(platform::NativeWindow window) const {
  if (!Serves(window)) return 1.0f;
  // Reading the scale takes two round trips to the X server, and the
  // editor's size watch asks on every idle tick: a changed display setting
  // is seen within half a second instead.
  constexpr long long kScaleFreshMs = 500;
  const long long now = platform::gtk::MainLoopNowMs();
  // A read time of -1 means the scale was never read, so the first call always reads it.
  if (mScaleReadAtMs < 0 || now - mScaleReadAtMs >= kScaleFreshMs) {
    mScale = platform::gtk::DisplayScale();
    mScaleReadAtMs = now;
  }
  return mScale;
}

platform::PixelSize MainWindowEditorArea::Frame() const {
  int windowWidth = 0;
  int windowHeight = 0;
  gtk_window_get_size(GTK_WINDOW(mWindow), &windowWidth, &windowHeight);
  GtkAllocation area;
  gtk_widget_get_allocation(mArea, &area);
  // Once laid out, the frame is the window's size less the area's: an 800 x 640 window around an
  // 800 x 600 area gives 0 x 40.
  if (!gtk_widget_get_realized(mArea) || area.width <= 1) {
    // Not laid out yet: the bars' natural heights.
    GtkRequisition natural;
    gtk_widget_get_preferred_size(gtk_bin_get_child(GTK_BIN(mWindow)), nullptr, &natural);
    GtkRequisition areaNatural;
    gtk_widget_get_preferred_size(mArea, nullptr, &areaNatural);
    // Before layout, the child's natural size less the area's natural size stands for the bars; a
    // negative difference becomes 0.
    return {std::max(0, natural.width - areaNatural.width), std::max(0, natural.height - areaNatural.height)};
  }
  return {std::max(0, windowWidth - area.width), std::max(0, windowHeight - area.height)};
}

bool MainWindowEditorArea::ResizeClient(platform::NativeWindow window, platform::PixelSize size) {
  if (!Serves(window) || size.width <= 0 || size.height <= 0) return false;
  // The page may ask for up to 100000 pixels: the window stays within the
  // screen (X would make it 32767 wide and keep all of it in memory).
  if (const std::optional<platform::PixelSize> room = LargestClientSize(window)) {
    size.width = std::min(size.width, room->width);
    size.height = std::min(size.height, room->height);
  }
  const int scale = GdkScale();
  const platform::PixelSize frame = Frame();
  // Integer division turns pixels into GTK's units, rounding down: 801 pixels at scale 2 ask for
  // 400 units plus the frame.
  gtk_window_resize(GTK_WINDOW(mWindow), size.width / scale + frame.width, size.height / scale + frame.height);
  return true;
}

bool MainWindowEditorArea::SetMinimumClientSize(platform::NativeWindow window, platform::PixelSize size) {
  if (!Serves(window) || size.width <= 0 || size.height <= 0) return false;
  const int scale = GdkScale();
  // The minimum is set on the area, not the window, so GTK adds the bars' size itself.
  gtk_widget_set_size_request(mArea, size.width / scale, size.height / scale);
  return true;
}

std::optional<platform::PixelSize> MainWindowEditorArea::LargestClientSize(platform::NativeWindow window) const {
  if (!Serves(window)) return std::nullopt;
  GdkWindow* own = gtk_widget_get_window(mWindow);
  // A window not yet realised has no GdkWindow and so no monitor, which gives nullopt.
  GdkMonitor* monitor = own != nullptr ? gdk_display_get_monitor_at_window(gtk_widget_get_display(mWindow), own) : nullptr;
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const platform::PixelSize frame = Frame();
  const int width = area.width - frame.width;
  const int height = area.height - frame.height;
  // A work area no larger than the frame gives nullopt, and ResizeClient then leaves the size
  // uncapped.
  if (width <= 0 || height <= 0) return std::nullopt;
  return platform::PixelSize{width * GdkScale(), height * GdkScale()};
}

void MainWindowEditorArea::SetMaximumClientSize(platform::PixelSize size) {
  const int scale = GdkScale();
  const platform::PixelSize frame = Frame();
  GdkGeometry geometry{};
  geometry.max_width = size.width / scale + frame.width;
  geometry.max_height = size.height / scale + frame.height;
  // Only the maximum is hinted, and it adds the frame as measured at this call.
  gtk_window_set_geometry_hints(GTK_WINDOW(mWindow), nullptr, &geometry, GDK_HINT_MAX_SIZE);
}

}  // namespace tarn::app::gtk
