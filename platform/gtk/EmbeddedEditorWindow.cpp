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
  // The windows from ours up to the root's child: ours can be seen only
  // while every one of them is mapped. GDK hears of ours and of the parent
  // (its foreign window); of the others we ask X ourselves.
  std::vector<Window> chain;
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
    ForgetChain();
    if (parent == nullptr) return;
    gdk_window_remove_filter(parent, &Impl::OnParentEvent, this);
    g_object_unref(parent);
    parent = nullptr;
  }

  Display* XDisplay() const { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

  Window OwnXid() const {
    GdkWindow* own = window != nullptr ? gtk_widget_get_window(window) : nullptr;
    return own != nullptr ? GDK_WINDOW_XID(own) : 0;
  }

  // Events of ours and of the parent GDK asks for already; asking again
  // would replace what GDK asked for.
  bool SelectedByGdk(Window w) const {
    return w == OwnXid() || (parent != nullptr && w == GDK_WINDOW_XID(parent));
  }

  bool InChain(Window w) const { return std::find(chain.begin(), chain.end(), w) != chain.end(); }

  void ForgetChain() {
    if (chain.empty()) return;
    gdk_window_remove_filter(nullptr, &Impl::OnChainEvent, this);
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    for (Window w : chain) {
      if (!SelectedByGdk(w)) XSelectInput(XDisplay(), w, NoEventMask);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    chain.clear();
  }

  // Walks from our window up to the root's child, walked again whenever
  // one of them moves to another parent. Each window is listened to before
  // its parent is asked for, so that a move in between (a window manager
  // framing the host's window as it is shown) is heard of, never missed;
  // windows that stay in the chain are listened to throughout.
  void WatchChain() {
    Display* xdisplay = XDisplay();
    GdkDisplay* display = gdk_display_get_default();
    const Window root = DefaultRootWindow(xdisplay);
    std::vector<Window> walked;
    gdk_x11_display_error_trap_push(display);
    for (Window at = OwnXid(); at != 0 && at != root && walked.size() < 64;) {
      if (!SelectedByGdk(at) && !InChain(at)) XSelectInput(xdisplay, at, StructureNotifyMask);
      walked.push_back(at);
      Window top = 0;
      Window up = 0;
      Window* children = nullptr;
      unsigned count = 0;
      const bool known = XQueryTree(xdisplay, at, &top, &up, &children, &count) != 0;
      if (children != nullptr) XFree(children);
      at = known ? up : 0;
    }
    for (Window w : chain) {
      if (!SelectedByGdk(w) && std::find(walked.begin(), walked.end(), w) == walked.end()) {
        XSelectInput(xdisplay, w, NoEventMask);
      }
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    if (chain.empty() && !walked.empty()) gdk_window_add_filter(nullptr, &Impl::OnChainEvent, this);
    if (walked.empty() && !chain.empty()) gdk_window_remove_filter(nullptr, &Impl::OnChainEvent, this);
    chain = std::move(walked);
  }

  void UpdateViewable() {
    if (window == nullptr || !gtk_widget_get_realized(window)) return;
    GdkDisplay* display = gdk_display_get_default();
    XWindowAttributes attributes{};
    gdk_x11_display_error_trap_push(display);
    const bool known = XGetWindowAttributes(XDisplay(), OwnXid(), &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored(display);
    const bool now = known && attributes.map_state == IsViewable;
    if (now == viewable) return;
    viewable = now;
    // An X event filter: nothing may leave it.
    if (onViewable) GuardEntry("Editor window: its visibility", {}, [&] { onViewable(now); });
  }

  // Whether ours can be seen is asked of X afresh after every change in
  // the chain (ours included: GTK may map it after the embedding looked),
  // so that events that arrive late or out of order change nothing.
  static GdkFilterReturn OnChainEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    switch (event->type) {
      case MapNotify:
        if (self->InChain(event->xmap.window)) self->UpdateViewable();
        break;
      case UnmapNotify:
        if (self->InChain(event->xunmap.window)) self->UpdateViewable();
        break;
      case ReparentNotify:
        if (self->InChain(event->xreparent.window)) {
          self->WatchChain();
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
  // Never larger than the screen, whatever its parent's size.
  const PixelSize start = WithinScreen({attributes.width, attributes.height});
  gtk_window_set_default_size(GTK_WINDOW(mImpl->window), std::max(1, start.width / scale),
                              std::max(1, start.height / scale));
  gtk_widget_realize(mImpl->window);
  // No window manager manages a window inside another: with one that syncs
  // frames (_NET_WM_FRAME_DRAWN), GDK would wait after the first frame for
  // a word from it that never comes, and draw nothing more.
  gdk_x11_window_set_frame_sync_enabled(gtk_widget_get_window(mImpl->window), FALSE);
  gdk_window_add_filter(gtk_widget_get_window(mImpl->window), &Impl::OnOwnEvent, mImpl);
  gdk_x11_display_error_trap_push(display);
  XReparentWindow(xdisplay, GDK_WINDOW_XID(gtk_widget_get_window(mImpl->window)), static_cast<Window>(parent), 0, 0);
  XSync(xdisplay, False);
  const bool moved = gdk_x11_display_error_trap_pop(display) == 0;
  if (!moved) return false;
  gtk_widget_show_all(mImpl->window);
  mImpl->WatchChain();
  mImpl->viewable = true;
  mImpl->UpdateViewable();
  if (mImpl->onParentSize) mImpl->onParentSize({attributes.width, attributes.height});
  return true;
}

void EmbeddedEditorWindow::SetViewableHandler(ViewableHandler handler) { mImpl->onViewable = std::move(handler); }

void EmbeddedEditorWindow::Resize(PixelSize size) {
  if (mImpl->window == nullptr || size.width <= 0 || size.height <= 0) return;
  size = WithinScreen(size);
  const int scale = std::max(1, gtk_widget_get_scale_factor(mImpl->window));
  gtk_window_resize(GTK_WINDOW(mImpl->window), std::max(1, size.width / scale), std::max(1, size.height / scale));
}

NativeWindow EmbeddedEditorWindow::Handle() const {
  if (mImpl->window == nullptr || !gtk_widget_get_realized(mImpl->window)) return kNoWindow;
  return static_cast<NativeWindow>(GDK_WINDOW_XID(gtk_widget_get_window(mImpl->window)));
}

}  // namespace tarn::platform::gtk
