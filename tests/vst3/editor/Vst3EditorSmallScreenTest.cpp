// The VST3 editor on a screen smaller than its default size of 1420 x 900
// (a private Xvfb of 1024 x 768 without a window manager: the work area is
// the whole screen), no size kept from before: the view reports the
// default held to the screen from its first getSize on, before the host
// has made its window, so that the host opens its window at a size the
// screen shows whole and the editor, once attached, asks it for no other.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/vst3/editor/EditorViewInHostWindow.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {
namespace {

using namespace Steinberg;

using Vst3EditorViewOnASmallScreen = Vst3EditorView;

TEST_F(Vst3EditorViewOnASmallScreen, ReportsItsDefaultSizeHeldToTheScreenBeforeItIsAttached) {
  const int screen = DefaultScreen(windows.display);
  ASSERT_EQ(std::make_pair(DisplayWidth(windows.display, screen), DisplayHeight(windows.display, screen)),
            std::make_pair(1024, 768));
  std::unique_ptr<IPlugView, ViewReleaser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
  ASSERT_NE(view, nullptr);
  ViewRect start;
  ASSERT_EQ(view->getSize(&start), kResultOk);
  const std::pair<int, int> reported(start.getWidth(), start.getHeight());
  EXPECT_EQ(reported, std::make_pair(1024, 768)) << "the host was told the size before it was held to the screen";

  const bool drawn = AttachAtTheScreensCorner(view.get(), reported);
  SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-on-a-small-screen.png");
  EXPECT_TRUE(drawn) << "the editor was not drawn at " << reported.first << "x" << reported.second;
  EXPECT_TRUE(frame.Requests().empty()) << "the host was asked for another size once the view was attached";
  ViewRect attached;
  ASSERT_EQ(view->getSize(&attached), kResultOk);
  EXPECT_EQ(std::make_pair(attached.getWidth(), attached.getHeight()), reported);
  ASSERT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
}

}  // namespace
}  // namespace tarn::test
