#pragma once
// A drag with the X server's own pointer (the XTest extension), as a
// person's mouse makes it: the events reach whichever window is under the
// pointer, in whatever process owns it, and the button grabs the pointer
// for that window as a real press does.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>

namespace tarn::test {

// Presses the left button at (fromX, fromY) of the screen, moves in steps
// to (toX, toY) and releases it there. between() runs after every event so
// that the receiving loops can serve it. False when the server has no XTest.
inline bool DragPointer(Display* display, int fromX, int fromY, int toX, int toY, int steps,
                        const std::function<void()>& between) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == 0) return false;
  const int screen = DefaultScreen(display);
  auto send = [&] {
    XFlush(display);
    between();
  };
  XTestFakeMotionEvent(display, screen, fromX, fromY, CurrentTime);
  send();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  send();
  for (int i = 1; i <= steps; ++i) {
    XTestFakeMotionEvent(display, screen, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps,
                         CurrentTime);
    send();
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  send();
  return true;
}

}  // namespace tarn::test
