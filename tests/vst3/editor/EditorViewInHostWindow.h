#pragma once
// The VST3 editor view in a host's window, as a host shows it: our test host
// loads the bundle and makes an X11 window of its own with the editor's
// parent inside it, and serves the view's run loop from the test's thread.
// The fixture of the editor view's display tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/vst3/Vst3TestSupport.h"
#include "tests/vst3/editor/HostFrame.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {

struct ViewReleaser {
  void operator()(Steinberg::IPlugView* view) const { view->release(); }
};

class Vst3EditorView : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  Vst3EditorView()
      : windows(1420, 900), frame([this](int width, int height) {
          ResizeHostWindow(width, height);
          return true;
        }) {}

  // The host's window with the editor's parent inside it, 20 pixels in.
  void ResizeHostWindow(int width, int height) {
    XResizeWindow(windows.display, windows.top, static_cast<unsigned>(width + 40),
                  static_cast<unsigned>(height + 40));
    XResizeWindow(windows.display, windows.parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(windows.display, False);
  }

  // Generous: a loaded machine may take tens of seconds to start WebKit.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = test::kPageGuardMs) {
    return frame.PumpUntil(done, timeoutMs);
  }

  // The page's grip in the lower right corner of an editor of that size:
  // the editor drawn, not its splash (which shows only until the plug-in's
  // state has arrived, so a check that comes later would miss it), the
  // host window's red or the helper's empty window.
  bool ShowsTheGrip(int width, int height) {
    return ShowsResizeGrip(windows.display, windows.parent, 0, 0, width, height);
  }

  // The host makes its window as large as the view said, the editor's part
  // at the screen's corner, and attaches the view: whether the editor was
  // drawn at that size.
  bool AttachAtTheScreensCorner(Steinberg::IPlugView* view, std::pair<int, int> size) {
    XMoveWindow(windows.display, windows.top, -20, -20);
    ResizeHostWindow(size.first, size.second);
    EXPECT_EQ(view->setFrame(&frame), Steinberg::kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(windows.parent), Steinberg::kPlatformTypeX11EmbedWindowID),
              Steinberg::kResultOk);
    if (!PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; })) return false;
    return PumpUntil([&] { return ShowsTheGrip(size.first, size.second); });
  }

  // The size of a window as the X server has it.
  static std::pair<int, int> WindowSize(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return {0, 0};
    return {attributes.width, attributes.height};
  }

  Vst3Fixture plugin;
  HostWindows windows;
  vst3host::HostFrame frame;
};

}  // namespace tarn::test
