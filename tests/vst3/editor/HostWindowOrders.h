#pragma once
// The orders in which plug-in hosts map, unmap, resize and reparent the
// window they give an editor, around the moments of its embedding: before
// the view is attached, right after (while the editor helper starts), and
// once the helper's window has arrived (the page not loaded yet). Each
// order ends with the editor's window in sight at a known size, where the
// editor must be drawn and live. Shared by the embedding test and the
// attach-cycle benchmark.

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace tarn::test {

// The host's windows: top holds parent, the editor's window, 20 pixels in.
struct HostWindowRig {
  Display* display = nullptr;
  Window top = 0;
  Window parent = 0;
  // Resizes the editor's window (and top around it).
  std::function<void(int width, int height)> resize;
  // Serves the host's run loop for ms milliseconds.
  std::function<void(int ms)> pump;
  // Windows an order made (a frame, another top), destroyed after the case.
  std::vector<Window> made;
};

enum class Moment { kBeforeAttach, kRightAfterAttach, kOnceEmbedded };

struct HostStep {
  Moment at;
  std::function<void(HostWindowRig&)> act;
};

struct HostOrder {
  std::string name;
  std::vector<HostStep> steps;
  int width = 1420;  // the editor's window at the end
  int height = 900;
};

// Every order, for a host whose windows start in sight at 1420 x 900 on a
// desktop with a reparenting window manager (PretendWindowManager.h).
const std::vector<HostOrder>& HostWindowOrders();

// Runs the steps of order due at moment, in their order.
void RunSteps(const HostOrder& order, Moment at, HostWindowRig& rig);

// X errors about windows that are gone or not viewable (a picture taken a
// moment too early) are no reason to end the test program.
void IgnoreXErrors();

}  // namespace tarn::test
