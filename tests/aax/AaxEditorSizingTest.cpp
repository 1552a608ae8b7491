// The AAX editor in physical pixels: the web view's bounds divided by the
// window's scale, the page's resize requests sent to the host's view
// unscaled, and the view as the host's GUI object reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "aax/AaxGui.h"
#include "aax/AaxWebViewArguments.h"
#include "platform/fakes/FakeDisplayScreen.h"
#include "platform/fakes/FakeNativeWindows.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/aax/AaxTestSupport.h"

namespace tarn::test {
namespace {

using platform::PixelSize;

constexpr platform::NativeWindow kContainerWindow = 0x3c00011;

std::vector<uint8_t> Payload(int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  for (int32_t v : {width, height}) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(u >> shift));
  }
  return bytes;
}

struct RecordingHost final : aax::AaxEditorSizingHost {
  std::vector<PixelSize> viewRequests;
  std::vector<std::pair<double, double>> bounds;
  std::vector<PixelSize> noted;
  int watchStarts = 0;
  std::vector<std::optional<PixelSize>> finished;

  bool RequestViewSize(int width, int height) override {
    viewRequests.push_back({width, height});
    return true;
  }
  void SetWebViewBounds(double width, double height) override { bounds.emplace_back(width, height); }
  void NoteEditorSize(int width, int height) override { noted.push_back({width, height}); }
  void StartEditorSizeWatch() override { ++watchStarts; }
  void FinishWindowState(std::optional<PixelSize> size) override { finished.push_back(size); }
};

struct Sizing {
  platform::FakeNativeWindows windows;
  RecordingHost host;
  aax::AaxEditorSizing sizing{windows, host};
  void Open(PixelSize client, float scale) {
    windows.Add(kContainerWindow, client, scale);
    sizing.OpenWindow(kContainerWindow, true);
  }
};

struct BoundsCase {
  float scale;
  bool open;
  PixelSize physical;
  double width;
  double height;
};

TEST(AaxEditorSizing, WebViewBoundsCoverThePhysicalSize) {
  const BoundsCase cases[] = {
      {1.5f, true, {1500, 1000}, 1000.0, 1000.0 / 1.5},  // 144 DPI
      {1.0f, true, {1500, 1000}, 1500.0, 1000.0},
      {2.0f, true, {1420, 900}, 710.0, 450.0},
      {1.5f, false, {1500, 1000}, 1500.0, 1000.0},  // no window: no scale
  };
  for (const BoundsCase& c : cases) {
    Sizing f;
    if (c.open) f.Open({1420, 900}, c.scale);
    f.host.bounds.clear();
    f.sizing.SetWebViewPhysicalSize(c.physical.width, c.physical.height);
    ASSERT_EQ(f.host.bounds.size(), 1u);
    EXPECT_NEAR(f.host.bounds[0].first, c.width, 1e-9) << c.scale;
    EXPECT_NEAR(f.host.bounds[0].second, c.height, 1e-9) << c.scale;
    // Scaled again by the view, the bounds are the physical size.
    if (c.open) {
      EXPECT_NEAR(f.host.bounds[0].second * c.scale, c.physical.height, 1e-3);
    }
  }
}

struct ResizeCase {
  float scale;
  std::vector<uint8_t> payload;
  bool result;
  std::optional<PixelSize> request;  // the host's view, physical
};

TEST(AaxEditorSizing, PageResizeRequestsArePhysicalAtEveryScale) {
  const ResizeCase cases[] = {
      {1.0f, Payload(900, 500), true, PixelSize{1020, 620}},
      {1.5f, Payload(900, 500), true, PixelSize{1020, 620}},
      {2.0f, Payload(1500, 1000), true, PixelSize{1500, 1000}},
      {1.5f, Payload(200000, 200000), true, PixelSize{100000, 100000}},
      {1.5f, Payload(1420, 900), true, std::nullopt},  // the current size
      {1.5f, std::vector<uint8_t>(7, 0), false, std::nullopt},
  };
  for (const ResizeCase& c : cases) {
    Sizing f;
    f.Open({1420, 900}, c.scale);
    f.host.bounds.clear();
    EXPECT_EQ(f.sizing.ResizeEditor(c.payload), c.result);
    if (c.request) {
      ASSERT_EQ(f.host.viewRequests.size(), 1u);
      EXPECT_EQ(f.host.viewRequests[0], *c.request) << c.scale;
      EXPECT_EQ(f.sizing.EditorSize(), *c.request);
      ASSERT_EQ(f.host.bounds.size(), 1u);
      EXPECT_NEAR(f.host.bounds[0].first * c.scale, c.request->width, 1e-3);
      EXPECT_EQ(f.host.watchStarts, 1);
    } else {
      EXPECT_TRUE(f.host.viewRequests.empty());
      EXPECT_TRUE(f.host.bounds.empty());
      EXPECT_EQ(f.host.watchStarts, 0);
      EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1420, 900}));
    }
  }
}

TEST(AaxEditorSizing, ParentResizeAndClosingKeepPhysicalSizes) {
  Sizing f;
  f.Open({1420, 900}, 1.5f);
  EXPECT_NEAR(f.host.bounds.back().first, 1420.0 / 1.5, 1e-9);
  f.windows.windows[kContainerWindow].client = PixelSize{1800, 1200};
  f.sizing.OnParentWindowResize(1800, 1200);
  ASSERT_EQ(f.host.noted.size(), 1u);
  EXPECT_EQ(f.host.noted[0], (PixelSize{1800, 1200}));
  f.windows.windows[kContainerWindow].client = PixelSize{1700, 1100};
  f.sizing.CloseWindow();
  ASSERT_EQ(f.host.finished.size(), 1u);
  EXPECT_EQ(f.host.finished[0], (PixelSize{1700, 1100}));
  EXPECT_EQ(f.sizing.Parent(), platform::kNoWindow);
  // An empty window is not noted.
  f.Open({0, 0}, 1.0f);
  f.sizing.OnParentWindowResize(0, 0);
  EXPECT_EQ(f.host.noted.size(), 1u);
}

// A kept size the screen cannot show whole opens within its work area; one
// that fits opens as it is.
TEST(AaxEditorSizing, AKeptSizeBeyondTheScreenOpensWithinIt) {
  struct Case {
    PixelSize kept;
    std::vector<PixelSize> requests;
  };
  const Case cases[] = {
      {{32767, 32767}, {{2560, 1400}}},
      {{3000, 1000}, {{2560, 1000}}},
      {{2560, 1400}, {}},
  };
  for (const Case& c : cases) {
    Sizing f;
    f.sizing.SetEditorSize(c.kept);
    f.windows.Add(kContainerWindow, c.kept, 1.5f).largest = PixelSize{2560, 1400};
    f.sizing.OpenWindow(kContainerWindow, true);
    EXPECT_EQ(f.host.viewRequests, c.requests) << c.kept.width;
    EXPECT_EQ(f.sizing.EditorSize(), c.requests.empty() ? c.kept : c.requests[0]);
  }
}

// A size kept in "window-state.json" (physical pixels in this build) is
// held to the screen as the screen is, whatever its scale, before the host
// first asks for the view's size; without a kept size, so is the default.
TEST(AaxEditorSizing, AKeptSizeIsHeldToTheScreenBeforeTheHostAsks) {
  struct Case {
    const char* what;
    const char* kept;  // nullptr: no file
    platform::ScreenRoom screen;
    AAX_Point reported;  // vert, horz
  };
  const Case cases[] = {
      {"kept beyond the screen", R"({"editorHeight": 32767, "editorWidth": 32767})", {{2560, 1440}, 1.5f}, {1440, 2560}},
      {"the default on a smaller screen", nullptr, {{1024, 768}, 1.0f}, {768, 1024}},
  };
  UseAaxTestFolder();
  const std::filesystem::path file = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Tarnwick" / "window-state.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(file.parent_path());
    if (c.kept != nullptr) std::ofstream(file) << c.kept;
    platform::FakeDisplayScreen screen(c.screen);
    InstanceInfo info;
    info.screen = &screen;
    std::unique_ptr<AAX_IEffectParameters> parameters(aax::MakeAaxEffectParameters(info));
    std::filesystem::remove(file);
    auto* plugin = dynamic_cast<aax::AaxPlugin*>(parameters.get());
    ASSERT_NE(plugin, nullptr);
    auto createGui = reinterpret_cast<AAX_CCreateEffectGUIProc>(RegisteredProc(kAAX_ProcPtrID_Create_EffectGUI));
    std::unique_ptr<AAX_IEffectGUI> gui(createGui());
    ASSERT_EQ(gui->Initialize(parameters.get()), AAX_SUCCESS);
    AAX_Point size;
    ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, c.reported.horz);
    EXPECT_EQ(size.vert, c.reported.vert);
    gui->Uninitialize();
  }
}

// Through the host's GUI object: the container's window, the view size, a
// resize request reaching the container, and a state load that leaves the
// editor size alone.
TEST(AaxEditorSizing, HostsViewThroughTheGuiObject) {
  unsetenv(aax::kWebViewArgumentsVariable);
  AaxInstance instance;
  platform::FakeNativeWindows windows;
  windows.Add(kContainerWindow, {1420, 900}, 1.5f);
  platform::FakeWebView webView;
  instance.plugin->SetEditorWindows(&windows);
  instance.plugin->SetEditorWebView(&webView);
  auto createGui = reinterpret_cast<AAX_CCreateEffectGUIProc>(RegisteredProc(kAAX_ProcPtrID_Create_EffectGUI));
  std::unique_ptr<AAX_IEffectGUI> gui(createGui());
  ASSERT_EQ(gui->Initialize(instance.parameters.get()), AAX_SUCCESS);
  TestViewContainer container;
  container.window = reinterpret_cast<void*>(kContainerWindow);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  EXPECT_STREQ(std::getenv(aax::kWebViewArgumentsVariable), aax::kForceScaleOneArgument);
  ASSERT_FALSE(webView.bounds.empty());
  EXPECT_EQ(webView.bounds.back(), (platform::FakeWebView::Bounds{0, 0, 947, 600}));  // 1420 x 900 / 1.5

  ASSERT_TRUE(instance.plugin->Sizing().ResizeEditor(Payload(1500, 1000)));
  ASSERT_EQ(container.requests.size(), 1u);
  EXPECT_EQ(container.requests[0].horz, 1500.0f);
  EXPECT_EQ(container.requests[0].vert, 1000.0f);
  AAX_Point size;
  ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 1500.0f);
  EXPECT_EQ(size.vert, 1000.0f);

  // A state load while the view is open leaves the editor size alone.
  uint32_t chunkSize = 0;
  ASSERT_EQ(instance.parameters->GetChunkSize(0x5441524E, &chunkSize), AAX_SUCCESS);
  std::vector<uint8_t> block(AAX_ChunkBlockSize(chunkSize));
  auto* chunk = new (block.data()) AAX_SPlugInChunk();
  chunk->fSize = static_cast<int32_t>(chunkSize);
  ASSERT_EQ(instance.parameters->GetChunk(0x5441524E, chunk), AAX_SUCCESS);
  ASSERT_EQ(instance.parameters->SetChunk(0x5441524E, chunk), AAX_SUCCESS);
  ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 1500.0f);

  // A second view in the process leaves the arguments as they are.
  ASSERT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  EXPECT_STREQ(std::getenv(aax::kWebViewArgumentsVariable), aax::kForceScaleOneArgument);
  gui->Uninitialize();
}

}  // namespace
}  // namespace tarn::test
