#pragma once
// Windows of a pretend plug-in host: its own X connection (as a host has),
// a top-level window and the child window it would give a plug-in's editor.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace tarn::test {

// The colour a window shows at (x, y) as 0xRRGGBB; 0 outside it.
inline unsigned long PixelOf(Display* display, Window window, int x, int y) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || x < 0 || y < 0 || x >= attributes.width ||
      y >= attributes.height) {
    return 0;
  }
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

// Whether the editor page's resize grip shows in the lower right corner of
// an editor at (x, y) of that size in the window: its grey stripes, drawn
// once the page's splash has gone.
inline bool ShowsResizeGrip(Display* display, Window window, int x, int y, int width, int height) {
  return PixelOf(display, window, x + width - 3, y + height - 3) == 0x777777;
}

// What a window shows on screen, its children included.
inline platform::RgbaImage CaptureWindow(Display* display, Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  platform::RgbaImage out;
  if (image == nullptr) return out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      uint8_t* p = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
      p[0] = static_cast<uint8_t>((pixel >> 16) & 0xff);
      p[1] = static_cast<uint8_t>((pixel >> 8) & 0xff);
      p[2] = static_cast<uint8_t>(pixel & 0xff);
      p[3] = 255;
    }
  }
  XDestroyImage(image);
  return out;
}

class HostWindows {
 public:
  HostWindows(int width, int height) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error("no X display");
    const int screen = DefaultScreen(display);
    top = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width + 40, height + 40, 0, 0,
                              0x303030);
    XStoreName(display, top, "Pretend host");
    XSelectInput(display, top, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    // The editor's parent, red so that it shows where the editor does not.
    parent = XCreateSimpleWindow(display, top, 20, 20, width, height, 0, 0, 0xff0000);
    XMapWindow(display, parent);
    XMapWindow(display, top);
    XSync(display, False);
  }
  ~HostWindows() {
    if (top != 0) XDestroyWindow(display, top);
    XCloseDisplay(display);
  }
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  // The windows directly inside the parent.
  std::vector<Window> ChildrenOfParent() const {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, parent, &root, &up, &children, &count) != 0) found.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return found;
  }

  // What the parent shows on screen, the editor inside it included.
  platform::RgbaImage CaptureParent() const { return CaptureWindow(display, parent); }

  Display* display = nullptr;
  Window top = 0;
  Window parent = 0;
};

}  // namespace tarn::test
