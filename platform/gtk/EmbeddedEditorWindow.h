#pragma once
// The editor helper's window: an undecorated GTK window that lives inside
// another process's X11 window (a plug-in host's). It is moved into the
// parent before it is first shown, so no window manager ever takes it for
// a top-level window of its own. It watches the parent's size and goes
// when the parent goes (X destroys the children of a destroyed window).
// It also tells when it can no longer be seen: a host may hide its plug-in
// window (or unmap the parent) and keep the view attached.

#include <functional>
#include <vector>

#include "platform/NativeWindows.h"

typedef struct _GtkWidget GtkWidget;

namespace tarn::platform::gtk {

class EmbeddedEditorWindow {
 public:
  using ParentSizeHandler = std::function<void(PixelSize clientSize)>;
  using ClosedHandler = std::function<void()>;
  // The window became viewable (true) or not: X shows a window only while
  // it and every window around it are mapped.
  using ViewableHandler = std::function<void(bool viewable)>;

  // content: the widget to show (kept by the window).
  EmbeddedEditorWindow(GtkWidget* content, ParentSizeHandler onParentSize, ClosedHandler onClosed);
  ~EmbeddedEditorWindow();
  EmbeddedEditorWindow(const EmbeddedEditorWindow&) = delete;
  EmbeddedEditorWindow& operator=(const EmbeddedEditorWindow&) = delete;

  // Moves the window into parent at (0, 0), sized to the parent's client
  // area, and shows it. False when the parent does not exist.
  bool Embed(NativeWindow parent);
  // The window's size in physical pixels.
  void Resize(PixelSize size);
  NativeWindow Handle() const;
  NativeWindow Parent() const { return mParent; }
  // Called on every change from Embed on, and at once when the window is
  // not viewable after it.
  void SetViewableHandler(ViewableHandler handler);

  struct Impl;

 private:
  Impl* mImpl;
  NativeWindow mParent = kNoWindow;
};

}  // namespace tarn::platform::gtk
