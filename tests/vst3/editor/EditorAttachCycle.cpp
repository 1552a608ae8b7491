#include "tests/vst3/editor/EditorAttachCycle.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/PageWait.h"
#include "tests/support/ProcessTree.h"

namespace tarn::test {

namespace {

using namespace Steinberg;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1420;
constexpr int kHeight = 900;
constexpr int kDrawnWithinMs = test::kPageGuardMs;

std::pair<int, int> SizeOf(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {0, 0};
  return {attributes.width, attributes.height};
}

// Whether a child process of this one (the editor helper) is still there
// and has not begun to end. A helper ended outright waits for the kernel to
// free its memory before it can be reaped (over 10 s for a sanitizer's
// build on a busy machine, after which the editor stops waiting for it).
bool HelperStillThere() {
  const std::vector<pid_t> children = ChildrenOf(::getpid());
  return std::any_of(children.begin(), children.end(), [](pid_t child) { return !EndBegun(child); });
}

}  // namespace

EditorAttachCycles::EditorAttachCycles(PretendWindowManager& windowManager)
    : mWindowManager(windowManager), mFrame([this](int width, int height) {
        if (mRig.resize) mRig.resize(width, height);
        return true;
      }) {
  mFrame.registerEventHandler(&mWindowManager, mWindowManager.Fd());
}

EditorAttachCycles::~EditorAttachCycles() { mFrame.unregisterEventHandler(&mWindowManager); }

bool EditorAttachCycles::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  return mFrame.PumpUntil(done, timeoutMs);
}

AttachOutcome EditorAttachCycles::Cycle(IPlugView* view, const HostOrder& order, int delayMs) {
  mWindows = std::make_unique<HostWindows>(kWidth, kHeight);
  mRig = HostWindowRig{};
  mRig.display = mWindows->display;
  mRig.top = mWindows->top;
  mRig.parent = mWindows->parent;
  mRig.resize = [this](int width, int height) {
    // The windows around the editor's (a frame, another top) grow with it.
    for (Window around : mRig.made) {
      XResizeWindow(mRig.display, around, static_cast<unsigned>(width + 40), static_cast<unsigned>(height + 40));
    }
    XResizeWindow(mRig.display, mRig.top, static_cast<unsigned>(width + 40), static_cast<unsigned>(height + 40));
    XResizeWindow(mRig.display, mRig.parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(mRig.display, False);
  };
  mRig.pump = [this](int ms) { mFrame.Pump(ms); };
  // The host's window shown on the desktop (framed) before anything else.
  XUnmapWindow(mRig.display, mRig.top);
  XMapWindow(mRig.display, mRig.top);
  XSync(mRig.display, False);
  PumpUntil([&] { return mWindowManager.FrameOf(mRig.top) != 0; }, 30000);

  AttachOutcome outcome;
  RunSteps(order, Moment::kBeforeAttach, mRig);
  const auto start = Clock::now();
  outcome.attached =
      view->attached(reinterpret_cast<void*>(mRig.parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
  if (outcome.attached) {
    mFrame.Pump(delayMs);
    RunSteps(order, Moment::kRightAfterAttach, mRig);
    outcome.embedded = PumpUntil([&] { return mWindows->ChildrenOfParent().size() == 1; }, kDrawnWithinMs);
    mFrame.Pump(delayMs);
    RunSteps(order, Moment::kOnceEmbedded, mRig);
    // Drawn at whatever size the host's window has: a view attached again
    // may ask for the size it had before.
    outcome.drawn = PumpUntil(
        [&] {
          const auto [width, height] = SizeOf(mRig.display, mRig.parent);
          return ShowsResizeGrip(mRig.display, mRig.parent, 0, 0, width, height);
        },
        kDrawnWithinMs);
    outcome.drawnMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    outcome.windowSize = SizeOf(mRig.display, mRig.parent);
    const std::vector<Window> children = mWindows->ChildrenOfParent();
    if (children.size() == 1) outcome.editorSize = SizeOf(mRig.display, children.front());
    outcome.picture = mWindows->CaptureParent();
    view->removed();
    outcome.helperLeft = HelperStillThere();
  }
  for (Window made : mRig.made) XDestroyWindow(mRig.display, made);
  mRig = HostWindowRig{};
  mWindows.reset();
  mWindowManager.Serve();
  return outcome;
}

}  // namespace tarn::test
