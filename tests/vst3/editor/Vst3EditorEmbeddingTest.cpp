// The VST3 editor embedded while the host maps, unmaps, resizes and
// reparents its window in the orders real hosts use (HostWindowOrders.h),
// on a desktop whose window manager frames the host's windows and syncs
// their frames (PretendWindowManager.h): whatever the order, once the
// host's window is in sight the editor is drawn and live at the window's
// size; and so it is at every attach of one view that the host removes and
// attaches again. The picture of each case is kept as a test artefact.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/vst3/Vst3TestSupport.h"
#include "tests/vst3/editor/EditorAttachCycle.h"
#include "tests/vst3/editor/HostFrame.h"
#include "tests/vst3/editor/HostWindowOrders.h"
#include "tests/vst3/editor/PretendWindowManager.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {

// The order's name in the test's messages (found beside HostOrder).
void PrintTo(const HostOrder& order, std::ostream* out) { *out << order.name; }

namespace {

using namespace Steinberg;

std::pair<int, int> WindowSize(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {0, 0};
  return {attributes.width, attributes.height};
}

// A view the test ends with removed from the host's window, whatever
// happened before.
struct ViewCloser {
  void operator()(IPlugView* view) const {
    view->removed();
    view->setFrame(nullptr);
    view->release();
  }
};

// A view the test has removed itself.
struct ViewReleaser {
  void operator()(IPlugView* view) const {
    view->setFrame(nullptr);
    view->release();
  }
};

// Each case starts as a first opening: no editor size kept from another.
struct NoKeptEditorSize {
  NoKeptEditorSize() { std::filesystem::remove(Vst3TestFolder() / "Tarnwick" / "window-state.json"); }
};

class Vst3EditorEmbeddingRig : public ::testing::Test, private NoKeptEditorSize {
 protected:
  Vst3EditorEmbeddingRig()
      : windows(1420, 900), frame([this](int width, int height) {
          rig.resize(width, height);
          return true;
        }) {
    IgnoreXErrors();
    rig.display = windows.display;
    rig.top = windows.top;
    rig.parent = windows.parent;
    rig.resize = [this](int width, int height) {
      // The windows around the editor's (a frame, another top) grow with it.
      for (Window around : rig.made) {
        XResizeWindow(windows.display, around, static_cast<unsigned>(width + 40), static_cast<unsigned>(height + 40));
      }
      XResizeWindow(windows.display, windows.top, static_cast<unsigned>(width + 40),
                    static_cast<unsigned>(height + 40));
      XResizeWindow(windows.display, windows.parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSync(windows.display, False);
    };
    rig.pump = [this](int ms) { frame.Pump(ms); };
  }
  ~Vst3EditorEmbeddingRig() override {
    for (Window made : rig.made) XDestroyWindow(windows.display, made);
    frame.unregisterEventHandler(&windowManager);
  }

  void SetUp() override {
    ASSERT_TRUE(windowManager.Running()) << "another window manager runs on the display";
    frame.registerEventHandler(&windowManager, windowManager.Fd());
    // The host's window is shown on the desktop: framed by the manager.
    XUnmapWindow(windows.display, windows.top);
    XMapWindow(windows.display, windows.top);
    XSync(windows.display, False);
    ASSERT_TRUE(PumpUntil([&] { return windowManager.FrameOf(windows.top) != 0; }, 30000));
  }

  // Generous: a loaded machine may take tens of seconds to start WebKit.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = test::kPageGuardMs) {
    return frame.PumpUntil(done, timeoutMs);
  }

  // The view attached to the host's window; null when it could not be.
  std::unique_ptr<IPlugView, ViewCloser> Attach() {
    std::unique_ptr<IPlugView, ViewCloser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
    if (view == nullptr || view->setFrame(&frame) != kResultOk ||
        view->attached(reinterpret_cast<void*>(windows.parent), kPlatformTypeX11EmbedWindowID) != kResultOk) {
      return nullptr;
    }
    return view;
  }

  // The editor drawn at that size: the page's grip in the corner of a page
  // as large as the window (the splash is gone once the plug-in's state
  // arrived).
  bool DrawnAt(int width, int height) { return ShowsResizeGrip(windows.display, windows.parent, 0, 0, width, height); }

  void ResizeEditorWindow(int width, int height) { rig.resize(width, height); }

  // The bridge's last word since mark on the page's sight is "in sight
  // again" (or, when it need not have spoken, nothing). Its word comes over
  // the helper's socket, the picture over X: either may come first, so the
  // word is waited for.
  ::testing::AssertionResult BridgeSaysInSight(std::uintmax_t mark, bool mustSpeak) {
    const auto said = [&] { return BundleLogLines(mark, "EditorBridge: the page is"); };
    const bool inSight = PumpUntil([&] {
      const std::vector<std::string> lines = said();
      return lines.empty() ? !mustSpeak : lines.back() == "EditorBridge: the page is in sight again";
    });
    if (inSight) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the bridge said: " << ::testing::PrintToString(said());
  }

  Vst3Fixture plugin;
  PretendWindowManager windowManager;
  HostWindows windows;
  vst3host::HostFrame frame;
  HostWindowRig rig;
};

class Vst3EditorEmbedding : public Vst3EditorEmbeddingRig, public ::testing::WithParamInterface<HostOrder> {};

TEST_P(Vst3EditorEmbedding, TheEditorIsDrawnAtTheWindowsSizeOnceTheHostShowsIt) {
  const HostOrder& order = GetParam();
  const std::uintmax_t logStart = BundleLogSize();
  RunSteps(order, Moment::kBeforeAttach, rig);
  const auto view = Attach();
  ASSERT_NE(view, nullptr);
  RunSteps(order, Moment::kRightAfterAttach, rig);
  ASSERT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; })) << "the helper's window never came";
  RunSteps(order, Moment::kOnceEmbedded, rig);

  const bool drawn = PumpUntil([&] { return DrawnAt(order.width, order.height); });
  SavePng(windows.CaptureParent(), ArtefactDir() / ("vst3-editor-embedding-" + order.name + ".png"));
  ASSERT_TRUE(drawn) << "the editor stayed blank; the bridge said:\n"
                     << ::testing::PrintToString(BundleLogLines(logStart, "EditorBridge: the page"));
  const std::vector<Window> children = windows.ChildrenOfParent();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(WindowSize(windows.display, children.front()), std::make_pair(order.width, order.height));
  EXPECT_TRUE(frame.Requests().empty()) << "nothing to correct at scale 1 on a first opening";
  // The page in sight is the bridge's last word on it.
  EXPECT_TRUE(BridgeSaysInSight(logStart, false));
  // And live: it follows the next resize.
  ResizeEditorWindow(order.width + 60, order.height + 40);
  EXPECT_TRUE(PumpUntil([&] { return DrawnAt(order.width + 60, order.height + 40); }))
      << "the editor did not follow a resize";

  EXPECT_EQ(view->removed(), kResultOk);
}

// A host that hides the editor's own window besides its window around it,
// and shows the editor's window last: the editor comes back with it. (GTK
// may also map the editor's window only after the embedding has checked
// whether it can be seen, which gives the same order.)
TEST_F(Vst3EditorEmbeddingRig, TheEditorsOwnWindowShownLastBringsTheEditorBack) {
  const auto view = Attach();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return DrawnAt(1420, 900); })) << "the editor was never drawn";

  const std::uintmax_t mark = BundleLogSize();
  XUnmapWindow(windows.display, windows.parent);
  XSync(windows.display, False);
  ASSERT_TRUE(PumpUntil([&] {
    return BundleLogLines(mark, "EditorBridge: the page is") ==
           std::vector<std::string>{"EditorBridge: the page is out of sight"};
  }));
  XUnmapSubwindows(windows.display, windows.parent);
  XMapWindow(windows.display, windows.parent);
  // A resize after the map: once the plug-in hears of the new size, the
  // helper has handled the map before it (X reports in order).
  ResizeEditorWindow(1419, 900);
  ASSERT_TRUE(PumpUntil([&] { return !BundleLogLines(mark, "OnParentWindowResize: arg=1419x900").empty(); }));
  XMapSubwindows(windows.display, windows.parent);
  XSync(windows.display, False);

  const bool drawn = PumpUntil([&] { return DrawnAt(1419, 900); });
  SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-embedding-own-window-shown-last.png");
  EXPECT_TRUE(drawn) << "the editor stayed blank";
  EXPECT_TRUE(BridgeSaysInSight(mark, true));
}

// A host that removes the editor and attaches the same view again (to its
// own controls and back), each time in the next order of its window's
// events, its run loop served a while (0-300 ms) before each moment's
// events: every attach is drawn at its window's size, in sight, and
// removed() leaves no helper behind.
TEST(Vst3EditorAttachCycles, EveryAttachOfTheViewIsDrawnWhateverTheOrder) {
  NoKeptEditorSize firstOpening;
  Vst3Fixture plugin;
  PretendWindowManager windowManager;
  ASSERT_TRUE(windowManager.Running()) << "another window manager runs on the display";
  IgnoreXErrors();
  EditorAttachCycles cycles(windowManager);
  const std::unique_ptr<IPlugView, ViewReleaser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->setFrame(&cycles.Frame()), kResultOk);
  std::mt19937 random(45);
  std::uniform_int_distribution<int> delayMs(0, 300);
  int cycle = 0;
  for (const HostOrder& order : HostWindowOrders()) {
    SCOPED_TRACE("cycle " + std::to_string(++cycle) + ": " + order.name);
    const std::uintmax_t logStart = BundleLogSize();
    const AttachOutcome outcome = cycles.Cycle(view.get(), order, delayMs(random));
    ASSERT_TRUE(outcome.attached);
    SavePng(outcome.picture, ArtefactDir() / ("vst3-editor-attach-cycle-" + order.name + ".png"));
    ASSERT_TRUE(outcome.embedded) << "the helper's window never came";
    ASSERT_TRUE(outcome.drawn) << "the editor stayed blank; the bridge said:\n"
                               << ::testing::PrintToString(BundleLogLines(logStart, "EditorBridge: the page"));
    EXPECT_EQ(outcome.editorSize, outcome.windowSize);
    const std::vector<std::string> sight = BundleLogLines(logStart, "EditorBridge: the page is");
    if (!sight.empty()) {
      EXPECT_EQ(sight.back(), "EditorBridge: the page is in sight again");
    }
    EXPECT_FALSE(outcome.helperLeft) << "the helper outlived removed()";
  }
}

INSTANTIATE_TEST_SUITE_P(HostOrders, Vst3EditorEmbedding, ::testing::ValuesIn(HostWindowOrders()),
                         [](const ::testing::TestParamInfo<HostOrder>& param) { return param.param.name; });

}  // namespace
}  // namespace tarn::test
