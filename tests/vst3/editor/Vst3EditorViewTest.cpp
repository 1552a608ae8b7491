// The VST3 editor in a host's window, as a host shows it: our test host
// loads the bundle, makes an X11 window of its own and attaches the
// plug-in's view to it; the editor helper's window appears inside it with
// the page, follows the host's resizes, and goes away with the view.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/PointerDrag.h"
#include "tests/vst3/Vst3TestSupport.h"
#include "tests/vst3/editor/EditorViewInHostWindow.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {
namespace {

using namespace Steinberg;

// The helper programs running as children of this process.
std::vector<pid_t> HelperChildren() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string command = line.substr(open + 1, close - open - 1);
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (parent == getpid() && state != 'Z' && command.rfind("tarnwick-editor", 0) == 0) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

TEST_F(Vst3EditorView, OpensEmbeddedInTheHostsWindowFollowsItAndEndsWithIt) {
  std::unique_ptr<IPlugView, ViewReleaser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(plugin->Controller()->createView("other"), nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->canResize(), kResultTrue);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 1420);
  EXPECT_EQ(size.getHeight(), 900);

  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  const auto start = Clock::now();
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(windows.parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  const auto attachTook = Clock::now() - start;
  // The helper's socket and the idle timer are served by our run loop.
  EXPECT_EQ(frame.EventHandlers(), 1);
  EXPECT_EQ(frame.Timers(), 1);
  EXPECT_EQ(HelperChildren().size(), 1u);

  ASSERT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; }));
  const auto embeddedAfter = Clock::now() - start;
  ASSERT_TRUE(PumpUntil([&] { return ShowsTheGrip(1420, 900); }));
  const auto shownAfter = Clock::now() - start;
  EXPECT_TRUE(SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-in-host-window.png"));
  std::printf("[ figures  ] attached() %.1f ms, helper window embedded after %.0f ms, editor drawn after %.0f ms "
              "(aim: drawn within 2000 ms of the host's open)\n",
              std::chrono::duration<double, std::milli>(attachTook).count(),
              std::chrono::duration<double, std::milli>(embeddedAfter).count(),
              std::chrono::duration<double, std::milli>(shownAfter).count());

  // The host resizes its window: the editor follows at the next idle tick,
  // and the view reports the new size.
  ResizeHostWindow(1600, 1000);
  ASSERT_TRUE(PumpUntil([&] {
    ViewRect now;
    view->getSize(&now);
    return now.getWidth() == 1600 && now.getHeight() == 1000;
  }));
  const bool followed = PumpUntil([&] { return ShowsTheGrip(1600, 1000); });
  SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-after-host-resize.png");
  ASSERT_TRUE(followed);
  EXPECT_TRUE(frame.Requests().empty());  // nothing to correct at scale 1

  // The host's size constraint.
  ViewRect small(0, 0, 800, 500);
  EXPECT_EQ(view->checkSizeConstraint(&small), kResultFalse);
  EXPECT_EQ(small.getWidth(), 1020);
  EXPECT_EQ(small.getHeight(), 620);

  // Closing the view ends the helper and empties the host's window.
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(frame.EventHandlers(), 0);
  EXPECT_TRUE(HelperChildren().empty());
  ASSERT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().empty(); }, 30000));
  // Between two openings the view reports the editor's logical size.
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 1600);
  EXPECT_EQ(size.getHeight(), 1000);

  // Opened again, it comes back.
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(windows.parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; }));
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(HelperChildren().empty());
  view->setFrame(nullptr);
}

// The page's own grip, dragged with the mouse: the page asks for the size,
// the view asks the host through resizeView, the host resizes its window,
// and the editor fills it.
TEST_F(Vst3EditorView, DraggingThePagesGripResizesTheHostsWindow) {
  std::unique_ptr<IPlugView, ViewReleaser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
  ASSERT_NE(view, nullptr);
  // The host's window at the size the view asks for (the editor's size is
  // kept from one opening to the next).
  ViewRect start;
  ASSERT_EQ(view->getSize(&start), kResultOk);
  const int width = start.getWidth();
  const int height = start.getHeight();
  ResizeHostWindow(width, height);
  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(windows.parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return ShowsTheGrip(width, height); })) << "the page's grip never showed";
  const Window helperWindow = windows.ChildrenOfParent().front();
  EXPECT_EQ(WindowSize(windows.display, helperWindow), std::make_pair(width, height));
  SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-grip-before-drag.png");

  // From the grip's middle (the editor's parent lies 20 pixels into the
  // host's window at the screen's origin), 180 right and 100 down.
  const int gripX = 20 + width - 12;
  const int gripY = 20 + height - 12;
  ASSERT_TRUE(DragPointer(windows.display, gripX, gripY, gripX + 180, gripY + 100, 12, [&] { frame.Pump(30); }))
      << "the X server has no XTest";

  const std::pair<int, int> wanted(width + 180, height + 100);
  ASSERT_TRUE(PumpUntil([&] { return WindowSize(windows.display, windows.parent) == wanted; }, 30000))
      << "the host's window stayed " << WindowSize(windows.display, windows.parent).first << "x"
      << WindowSize(windows.display, windows.parent).second;
  ASSERT_FALSE(frame.Requests().empty());
  EXPECT_EQ(frame.Requests().back().getWidth(), wanted.first);
  EXPECT_EQ(frame.Requests().back().getHeight(), wanted.second);
  // Every step of the drag asked for a size between the start and the end.
  for (const ViewRect& request : frame.Requests()) {
    EXPECT_GE(request.getWidth(), width);
    EXPECT_LE(request.getWidth(), wanted.first);
    EXPECT_GE(request.getHeight(), height);
    EXPECT_LE(request.getHeight(), wanted.second);
  }
  // The view reports the new size once its idle poll has seen the host's
  // window at it (the host's onSize is left to that poll).
  ViewRect size;
  const bool reported = PumpUntil([&] {
    return view->getSize(&size) == kResultOk && size.getWidth() == wanted.first && size.getHeight() == wanted.second;
  }, 30000);
  EXPECT_TRUE(reported) << "the view reports " << size.getWidth() << "x" << size.getHeight();
  // The editor fills the larger window, its grip in the new corner.
  const bool followed = PumpUntil([&] {
    return WindowSize(windows.display, helperWindow) == wanted && ShowsTheGrip(wanted.first, wanted.second);
  }, 30000);
  SavePng(windows.CaptureParent(), ArtefactDir() / "vst3-editor-grip-after-drag.png");
  EXPECT_TRUE(followed) << "the editor did not follow to " << wanted.first << "x" << wanted.second;
  std::printf("[ figures  ] grip drag: host window %dx%d -> %dx%d in %zu resizeView requests\n", width, height,
              WindowSize(windows.display, windows.parent).first, WindowSize(windows.display, windows.parent).second,
              frame.Requests().size());

  ASSERT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
}

// The window-state file every instance reads when it is made.
struct KeptEditorSize {
  explicit KeptEditorSize(const std::string& text) {
    std::filesystem::create_directories(Path().parent_path());
    std::ofstream(Path()) << text;
  }
  ~KeptEditorSize() { std::filesystem::remove(Path()); }
  static std::filesystem::path Path() { return Vst3TestFolder() / "Tarnwick" / "window-state.json"; }
};

// The X server this test's display belongs to, started beside this
// program by the display wrapper (tools/with-xvfb.sh): its resident memory
// in MiB, or nothing when it is not found.
std::optional<long> XServerResidentMiB() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != "Xvfb") {
      continue;
    }
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent != getppid()) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string field; std::getline(status, field);) {
      if (field.rfind("VmRSS:", 0) == 0) return std::stol(field.substr(6)) / 1024;
    }
  }
  return std::nullopt;
}

struct StoredSize {
  const char* name;
  const char* text;  // "window-state.json" as a host or a hand left it
  std::pair<int, int> opened;  // on this test's screen of 1920 x 1200
};

void PrintTo(const StoredSize& size, std::ostream* out) { *out << size.name; }

class Vst3EditorViewStoredSize : protected KeptEditorSize,
                                 public Vst3EditorView,
                                 public ::testing::WithParamInterface<StoredSize> {
 protected:
  Vst3EditorViewStoredSize() : KeptEditorSize(GetParam().text) {}
};

// A new instance's view reports a stored size held to the screen before the
// host makes its window (a host crashed painting one of 32767 x 32767, and
// another grew the X server to 4 GB); the editor is drawn at it, no window
// of ours is larger than the screen, the X server stays small, and the
// file is not rewritten merely because the screen is smaller.
TEST_P(Vst3EditorViewStoredSize, OpensWithinTheScreenAndTheFileStaysAsItWas) {
  const int screen = DefaultScreen(windows.display);
  const std::pair<int, int> room(DisplayWidth(windows.display, screen), DisplayHeight(windows.display, screen));
  std::unique_ptr<IPlugView, ViewReleaser> view(plugin->Controller()->createView(Vst::ViewType::kEditor));
  ASSERT_NE(view, nullptr);
  ViewRect start;
  ASSERT_EQ(view->getSize(&start), kResultOk);
  const std::pair<int, int> reported(start.getWidth(), start.getHeight());
  ASSERT_LE(reported.first, room.first) << "the host was told " << reported.first << "x" << reported.second;
  ASSERT_LE(reported.second, room.second) << "the host was told " << reported.first << "x" << reported.second;
  EXPECT_EQ(reported, GetParam().opened);
  const bool drawn = AttachAtTheScreensCorner(view.get(), reported);
  SavePng(windows.CaptureParent(), ArtefactDir() / (std::string("vst3-editor-stored-size-") + GetParam().name + ".png"));
  EXPECT_TRUE(drawn) << "the editor was not drawn at " << reported.first << "x" << reported.second;
  for (const Window child : windows.ChildrenOfParent()) {
    const std::pair<int, int> size = WindowSize(windows.display, child);
    EXPECT_LE(size.first, room.first);
    EXPECT_LE(size.second, room.second);
  }
  EXPECT_TRUE(frame.Requests().empty()) << "the host was asked for another size";
  if (const std::optional<long> resident = XServerResidentMiB()) {
    std::printf("[ figures  ] %s: X server resident %ld MiB with the editor at %dx%d\n", GetParam().name, *resident,
                reported.first, reported.second);
    EXPECT_LT(*resident, 1024);
  }
  ASSERT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
  std::ifstream file(Path());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kept, Vst3EditorViewStoredSize,
    ::testing::Values(StoredSize{"beyond_x11", R"({"editorHeight": 32767, "editorWidth": 32767})", {1920, 1200}},
                      StoredSize{"zero", R"({"editorHeight": 0, "editorWidth": 0})", {1020, 620}},
                      StoredSize{"negative", R"({"editorHeight": 10, "editorWidth": -5})", {1020, 620}},
                      StoredSize{"wide_and_flat", R"({"editorHeight": 3, "editorWidth": 100000})", {1920, 620}}),
    [](const ::testing::TestParamInfo<StoredSize>& kept) { return std::string(kept.param.name); });

}  // namespace
}  // namespace tarn::test
