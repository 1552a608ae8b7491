#include "platform/gtk/EmbeddedEditorWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/EntryGuard.h"
#include "platform/gtk/X11Windows.h"

namespace tarn::platform::gtk {

struct EmbeddedEditorWindow::Impl {
  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
  GdkWindow* parent = nullptr;  // a foreign window of GDK's, for its events
  ParentSizeHandler onParentSize;
  ClosedHandler onClosed;
  ViewableHandler onViewable;
  bool viewable = true;  // as last reported
  // The windows from the parent up to the root's child, whose mapping
  // decides whether ours can be seen; we ask X for their structure events.
  std::vector<Window> ancestors;
  bool destroying = false;
  bool xGone = false;  // X destroyed the window with its parent; GTK was not told

  static void OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window = nullptr;
    if (!self->destroying && self->onClosed) self->onClosed();
  }

  static GdkFilterReturn OnParentEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type == ConfigureNotify && self->onParentSize) {
      self->onParentSize({event->xconfigure.width, event->xconfigure.height});
    }
    return GDK_FILTER_CONTINUE;
  }

  // X destroys a window's children with it. GTK, told of that, tears the
  // window down while parts of it are still in use; instead it is not told,
  // the window counts as closed, and its owner destroys it in an orderly way.
  static GdkFilterReturn OnOwnEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type != DestroyNotify || self->window == nullptr || self->xGone ||
        event->xdestroywindow.window != GDK_WINDOW_XID(gtk_widget_get_window(self->window))) {
      return GDK_FILTER_CONTINUE;
    }
    self->xGone = true;
    if (self->onClosed) self->onClosed();
    return GDK_FILTER_REMOVE;
  }

  void ForgetParent() {
    ForgetAncestors();
    if (parent == nullptr) return;
    gdk_window_remove_filter(parent, &Impl::OnParentEvent, this);
    g_object_unref(parent);
    parent = nullptr;
  }

  Display* XDisplay() const { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

  void ForgetAncestors() {
    if (ancestors.empty()) return;
    gdk_window_remove_filter(nullptr, &Impl::OnAncestorEvent, this);
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    // The parent's events stay selected: GDK asked for them through its
    // foreign window and watches its size with them.
    for (std::size_t i = 1; i < ancestors.size(); ++i) XSelectInput(XDisplay(), ancestors[i], NoEventMask);
    gdk_x11_display_error_trap_pop_ignored(display);
    ancestors.clear();
  }

  // Listens to the mapping of every window between ours and the root (the
  // host's plug-in window, its frame), walked again when one of them moves
  // to another parent.
  void WatchAncestors(Window from) {
    ForgetAncestors();
    Display* xdisplay = XDisplay();
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    Window at = from;
    while (at != 0) {
      Window root = 0;
      Window up = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(xdisplay, at, &root, &up, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (at == root) break;
      ancestors.push_back(at);
      if (ancestors.size() > 1) XSelectInput(xdisplay, at, StructureNotifyMask);
      at = up;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!ancestors.empty()) gdk_window_add_filter(nullptr, &Impl::OnAncestorEvent, this);
  }

  bool IsAncestor(Window w) const {
    for (Window ancestor : ancestors) {
      if (ancestor == w) return true;
    }
    return false;
  }

  void UpdateViewable() {
    if (window == nullptr || !gtk_widget_get_realized(window)) return;
    GdkDisplay* display = gdk_display_get_default();
    XWindowAttributes attributes{};
    gdk_x11_display_error_trap_push(display);
    const Window own = GDK_WINDOW_XID(gtk_widget_get_window(window));
    const bool known = XGetWindowAttributes(XDisplay(), own, &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored(display);
    const bool now = known && attributes.map_state == IsViewable;
    if (now == viewable) return;
    viewable = now;
    // An X event filter: nothing may leave it.
    if (onViewable) GuardEntry("Editor window: its visibility", {}, [&] { onViewable(now); });
  }

  static GdkFilterReturn OnAncestorEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    switch (event->type) {
      case MapNotify:
        if (self->IsAncestor(event->xmap.window)) self->UpdateViewable();
        break;
      case UnmapNotify:
        if (self->IsAncestor(event->xunmap.window)) self->UpdateViewable();
        break;
      case ReparentNotify:
        if (self->IsAncestor(event->xreparent.window)) {
          self->WatchAncestors(self->ancestors.front());
          self->UpdateViewable();
        }
        break;
      default: break;
    }
    return GDK_FILTER_CONTINUE;
  }
};

EmbeddedEditorWindow::EmbeddedEditorWindow(GtkWidget* content, ParentSizeHandler onParentSize,
                                           ClosedHandler onClosed)
    : mImpl(new Impl) {
  mImpl->content = content;
  mImpl->onParentSize = std::move(onParentSize);
  mImpl->onClosed = std::move(onClosed);
  mImpl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(mImpl->window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(mImpl->window), TRUE);
  gtk_container_add(GTK_CONTAINER(mImpl->window), content);
  g_signal_connect(mImpl->window, "destroy", G_CALLBACK(Impl::OnDestroyed), mImpl);
}

EmbeddedEditorWindow::~EmbeddedEditorWindow() {
  mImpl->ForgetParent();
  mImpl->destroying = true;
  if (mImpl->window != nullptr) {
    GdkDisplay* display = gdk_display_get_default();
    // Requests about a window X already destroyed fail; that is expected.
    gdk_x11_display_error_trap_push(display);
    if (GdkWindow* own = gtk_widget_get_window(mImpl->window)) gdk_window_remove_filter(own, &Impl::OnOwnEvent, mImpl);
    // The content belongs to its owner, not to this window.
    if (gtk_widget_get_parent(mImpl->content) == mImpl->window) {
      gtk_container_remove(GTK_CONTAINER(mImpl->window), mImpl->content);
    }
    gtk_widget_destroy(mImpl->window);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  delete mImpl;
}

bool EmbeddedEditorWindow::Embed(NativeWindow parent) {
  GdkDisplay* display = gdk_display_get_default();
  if (mImpl->window == nullptr || !WindowExists(parent)) return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  mImpl->ForgetParent();
  mParent = parent;

  // Listen to the parent's size and end before anything can happen to it.
  gdk_x11_display_error_trap_push(display);
  mImpl->parent = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(parent));
  if (mImpl->parent != nullptr) {
    gdk_window_set_events(mImpl->parent,
                          static_cast<GdkEventMask>(gdk_window_get_events(mImpl->parent) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(mImpl->parent, &Impl::OnParentEvent, mImpl);
  }
  XWindowAttributes attributes{};
  const bool parentExists = XGetWindowAttributes(xdisplay, static_cast<Window>(parent), &attributes) != 0;
  gdk_x11_display_error_trap_pop_ignored(display);
  if (!parentExists || mImpl->parent == nullptr) return false;

  const int scale = std::max(1, gtk_widget_get_scale_factor(mImpl->window));
  gtk_window_set_default_size(GTK_WINDOW(mImpl->window), std::max(1, attributes.width / scale),
                              std::max(1, attributes.height / scale));
  gtk_widget_realize(mImpl->window);
  gdk_window_add_filter(gtk_widget_get_window(mImpl->window), &Impl::OnOwnEvent, mImpl);
  gdk_x11_display_error_trap_push(display);
  XReparentWindow(xdisplay, GDK_WINDOW_XID(gtk_widget_get_window(mImpl->window)), static_cast<Window>(parent), 0, 0);
  XSync(xdisplay, False);
  const bool moved = gdk_x11_display_error_trap_pop(display) == 0;
  if (!moved) return false;
  gtk_widget_show_all(mImpl->window);
  mImpl->WatchAncestors(static_cast<Window>(parent));
  mImpl->viewable = true;
  mImpl->UpdateViewable();
  if (mImpl->onParentSize) mImpl->onParentSize({attributes.width, attributes.height});
  return true;
}

void EmbeddedEditorWindow::SetViewableHandler(ViewableHandler handler) { mImpl->onViewable = std::move(handler); }

void EmbeddedEditorWindow::Resize(PixelSize size) {
  if (mImpl->window == nullptr || size.width <= 0 || size.height <= 0) return;
  const int scale = std::max(1, gtk_widget_get_scale_factor(mImpl->window));
  gtk_window_resize(GTK_WINDOW(mImpl->window), std::max(1, size.width / scale), std::max(1, size.height / scale));
}

NativeWindow EmbeddedEditorWindow::Handle() const {
  if (mImpl->window == nullptr || !gtk_widget_get_realized(mImpl->window)) return kNoWindow;
  return static_cast<NativeWindow>(GDK_WINDOW_XID(gtk_widget_get_window(mImpl->window)));
}

}  // namespace tarn::platform::gtk
