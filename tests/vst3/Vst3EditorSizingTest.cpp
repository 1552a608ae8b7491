// The editor's size in a VST3 host's window: the first-attach and reopen
// corrections, the plain resizes that follow the host window, the page's
// resize requests and the host's size constraints, as tables of host
// windows (client size in physical pixels and scale).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fakes/FakeNativeWindows.h"
#include "vst3/sizing/Vst3EditorSizing.h"

namespace tarn::test {
namespace {

using platform::PixelSize;
using vst3::Vst3EditorSizing;

constexpr platform::NativeWindow kHostWindow = 0x2a00007;

struct RecordingSizingHost final : vst3::EditorSizingHost {
  std::vector<PixelSize> hostResizes;
  std::vector<PixelSize> bounds;
  std::vector<PixelSize> notedSizes;
  int watchStarts = 0;
  std::vector<std::optional<PixelSize>> finished;

  void RequestHostResize(int width, int height) override { hostResizes.push_back({width, height}); }
  void SetWebViewBounds(int width, int height) override { bounds.push_back({width, height}); }
  void NoteEditorSize(int width, int height) override { notedSizes.push_back({width, height}); }
  void StartEditorSizeWatch() override { ++watchStarts; }
  void FinishWindowState(std::optional<PixelSize> finalLogical) override { finished.push_back(finalLogical); }
};

std::vector<uint8_t> Payload(int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  for (int32_t v : {width, height}) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(u >> shift));
  }
  return bytes;
}

struct Sizing {
  platform::FakeNativeWindows windows;
  RecordingSizingHost host;
  Vst3EditorSizing sizing{windows, host};

  // The host attaches the view to its window of client (physical) at scale.
  void Attach(PixelSize client, float scale) {
    windows.Add(kHostWindow, client, scale);
    sizing.OpenWindow(kHostWindow, true);
  }
  // The host grants the last request (or changes its window).
  void HostWindowBecomes(PixelSize client) { windows.windows[kHostWindow].client = client; }
};

std::string Describe(const std::vector<PixelSize>& sizes) {
  std::string text;
  for (const PixelSize& s : sizes) text += std::to_string(s.width) + "x" + std::to_string(s.height) + " ";
  return text;
}

// The first attach without a size of our own: hosts that took the reported
// size as physical pixels (at the default or the minimum) or shrank the
// editor below the minimum get asked for the default size, scaled.
struct FirstAttachCase {
  const char* what;
  float scale;
  PixelSize client;
  std::optional<PixelSize> request;
};

TEST(Vst3EditorSizing, FirstAttachCorrection) {
  const FirstAttachCase cases[] = {
      {"default taken as physical", 1.5f, {1420, 900}, PixelSize{2130, 1350}},
      {"default as physical, 4 off", 1.5f, {1424, 896}, PixelSize{2130, 1350}},
      {"minimum taken as physical", 1.25f, {1275, 775}, PixelSize{1775, 1125}},
      {"shrunk below the minimum", 2.0f, {2000, 1200}, PixelSize{2840, 1800}},
      {"scaled by the host", 1.5f, {2130, 1350}, std::nullopt},
      {"another size, above the minimum", 1.5f, {1600, 1000}, std::nullopt},
      {"scale 1: no check", 1.0f, {1420, 900}, std::nullopt},
  };
  for (const FirstAttachCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sizing f;
    f.Attach(c.client, c.scale);
    f.sizing.PollHostWindowSize();
    if (c.request) {
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request}));
      EXPECT_EQ(f.sizing.EditorSize(), *c.request);
      // Nothing else moves until the host window shows the new size.
      EXPECT_EQ(f.sizing.State().storedLogicalWidth, 1420);
      EXPECT_FALSE(f.sizing.State().hasStoredSize);
      EXPECT_TRUE(f.host.notedSizes.empty());
    } else {
      EXPECT_TRUE(f.host.hostResizes.empty()) << Describe(f.host.hostResizes);
      EXPECT_EQ(f.sizing.EditorSize(), c.client);
    }
    EXPECT_EQ(f.sizing.State().hostAttachChecked, c.scale != 1.0f);
  }
}

TEST(Vst3EditorSizing, AfterTheFirstAttachCorrectionThePollAdoptsTheGrantedSize) {
  Sizing f;
  f.Attach({1420, 900}, 1.5f);
  f.sizing.PollHostWindowSize();
  ASSERT_EQ(Describe(f.host.hostResizes), "2130x1350 ");
  f.HostWindowBecomes({2130, 1350});
  f.sizing.PollHostWindowSize();
  EXPECT_EQ(f.host.hostResizes.size(), 1u);
  EXPECT_EQ(f.sizing.State().storedLogicalWidth, 1420);  // (int)(2130 / 1.5)
  EXPECT_EQ(f.sizing.State().storedLogicalHeight, 900);
  EXPECT_TRUE(f.sizing.State().hasStoredSize);
  EXPECT_EQ(Describe(f.host.notedSizes), "1420x900 ");
  EXPECT_EQ(Describe({f.host.bounds.back()}), "1420x900 ");
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{2130, 1350}));
  // At most one first-attach correction in the object's life.
  f.sizing.CloseWindow();
  f.sizing.ResetAfterStateLoad();
  f.Attach({1420, 900}, 1.5f);
  f.sizing.PollHostWindowSize();
  EXPECT_EQ(f.host.hostResizes.size(), 1u);
}

// Reopening: the host window is compared with the stored size, scaled; a
// correction is asked for again when the page has loaded.
struct ReopenCase {
  const char* what;
  float scale;
  std::optional<PixelSize> stored;    // from the window-state file
  std::optional<PixelSize> preAttach;  // a host onSize before the attach
  PixelSize client;
  std::optional<PixelSize> request;
};

TEST(Vst3EditorSizing, ReopenCorrection) {
  const ReopenCase cases[] = {
      {"stored size not scaled by the host", 1.5f, PixelSize{1600, 1000}, {}, {1600, 1000}, PixelSize{2400, 1500}},
      {"stored size within 4", 1.5f, PixelSize{1600, 1000}, {}, {2404, 1496}, std::nullopt},
      {"stored size 5 off", 1.5f, PixelSize{1600, 1000}, {}, {2405, 1500}, PixelSize{2400, 1500}},
      {"stored size at scale 1", 1.0f, PixelSize{1600, 1000}, {}, {1420, 900}, PixelSize{1600, 1000}},
      {"no stored size, pre-attach 1.5 times the default", 1.0f, {}, PixelSize{2132, 1346}, {1800, 1100},
       PixelSize{1420, 900}},
      {"no stored size, client within 24 of 1.5 times", 1.0f, {}, {}, {2150, 1370}, PixelSize{1420, 900}},
      {"no stored size, client 30 off", 1.0f, {}, {}, {2160, 1350}, std::nullopt},
      {"no stored size, pre-attach 9 off", 1.0f, {}, PixelSize{2139, 1350}, {2160, 1350}, std::nullopt},
      {"no stored size, scaled display", 1.5f, {}, {}, {2130, 1350}, std::nullopt},
  };
  for (const ReopenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sizing f;
    if (c.stored) f.sizing.SeedStoredSize(c.stored->width, c.stored->height);
    if (c.preAttach) f.sizing.ForwardHostResize(c.preAttach->width, c.preAttach->height);
    EXPECT_EQ(f.sizing.State().preAttachPending, c.preAttach.has_value());
    f.Attach(c.client, c.scale);
    f.sizing.PollHostWindowSize();
    if (c.request) {
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request}));
      EXPECT_TRUE(f.sizing.State().deferredHostResize);
      // The page loads; the host did not grant the request: asked again.
      f.sizing.OnWebContentLoaded();
      f.sizing.ApplyDeferredHostResize();
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request, *c.request}));
      EXPECT_FALSE(f.sizing.State().deferredHostResize);
    } else {
      EXPECT_TRUE(f.host.hostResizes.empty()) << Describe(f.host.hostResizes);
      EXPECT_EQ(f.sizing.EditorSize(), c.client);
      EXPECT_EQ(f.sizing.State().storedLogicalWidth, static_cast<int>(static_cast<float>(c.client.width) / c.scale));
      EXPECT_EQ(f.sizing.State().storedLogicalHeight,
                static_cast<int>(static_cast<float>(c.client.height) / c.scale));
    }
  }
}

// A kept size the screen cannot show whole: the host opened its window at
// it (it asks getSize before any window exists); with the host window's
// first size the helper reports its screen's work area, and the editor
// asks for the size within it, keeps that, and notes what the window gets
// for saving.
struct ScreenCase {
  const char* what;
  float scale;
  PixelSize stored;
  PixelSize client;
  std::optional<PixelSize> request;
  PixelSize storedAfter;
};

TEST(Vst3EditorSizing, AKeptSizeBeyondTheScreenIsBroughtWithinIt) {
  const PixelSize room{2560, 1400};
  const ScreenCase cases[] = {
      {"X11's largest window", 1.0f, {32767, 32767}, {32767, 32767}, PixelSize{2560, 1400}, {2560, 1400}},
      {"wider than the screen", 1.0f, {3000, 1000}, {3000, 1000}, PixelSize{2560, 1000}, {2560, 1000}},
      {"at scale 1.5", 1.5f, {32767, 32767}, {32767, 32767}, PixelSize{2559, 1400}, {1706, 933}},
      {"host capped it already", 1.0f, {32767, 32767}, {2560, 1400}, PixelSize{2560, 1400}, {2560, 1400}},
      {"a size that fits", 1.0f, {1600, 1000}, {1600, 1000}, std::nullopt, {1600, 1000}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sizing f;
    f.sizing.SeedStoredSize(c.stored.width, c.stored.height);
    f.Attach(c.client, c.scale);
    f.windows.windows[kHostWindow].largest = room;
    f.sizing.PollHostWindowSize();
    if (c.request) {
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request}));
      f.HostWindowBecomes(*c.request);
      f.sizing.PollHostWindowSize();
      f.sizing.PollHostWindowSize();
      EXPECT_EQ(f.host.hostResizes.size(), 1u) << Describe(f.host.hostResizes);
      EXPECT_EQ(Describe(f.host.notedSizes), Describe({c.storedAfter}));
    } else {
      EXPECT_TRUE(f.host.hostResizes.empty()) << Describe(f.host.hostResizes);
    }
    EXPECT_EQ(f.sizing.State().storedLogicalWidth, c.storedAfter.width);
    EXPECT_EQ(f.sizing.State().storedLogicalHeight, c.storedAfter.height);
  }
}

TEST(Vst3EditorSizing, HostResizesFollowThePollNotTheNotification) {
  Sizing f;
  f.Attach({1420, 900}, 1.0f);
  f.sizing.PollHostWindowSize();
  const std::size_t noted = f.host.notedSizes.size();
  f.sizing.ForwardHostResize(1800, 1000);
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1420, 900}));
  EXPECT_EQ(f.host.notedSizes.size(), noted);
  f.sizing.PollHostWindowSize();  // unchanged window: nothing
  EXPECT_EQ(f.host.notedSizes.size(), noted);
  f.HostWindowBecomes({1700, 1100});
  f.sizing.PollHostWindowSize();
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1700, 1100}));
  EXPECT_EQ(Describe({f.host.notedSizes.back()}), "1700x1100 ");
  // A scale change alone is a resize too.
  f.windows.windows[kHostWindow].scale = 1.25f;
  f.sizing.PollHostWindowSize();
  EXPECT_EQ(Describe({f.host.notedSizes.back()}), "1360x880 ");
  EXPECT_EQ(Describe({f.host.bounds.back()}), "1360x880 ");
  EXPECT_TRUE(f.host.hostResizes.empty());
  // An empty client area is ignored.
  f.HostWindowBecomes({0, 0});
  f.sizing.OnParentWindowResize(0, 0);
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1700, 1100}));
}

struct ResizeCase {
  const char* what;
  float scale;
  bool attached;
  std::vector<uint8_t> payload;
  bool result;
  std::optional<PixelSize> stored;
  std::optional<PixelSize> request;
  std::optional<PixelSize> room;  // the work area of the host window's monitor, when known
};

TEST(Vst3EditorSizing, PageResizeRequests) {
  const ResizeCase cases[] = {
      {"scaled", 1.5f, true, Payload(1500, 1000), true, PixelSize{1500, 1000}, PixelSize{2250, 1500}, std::nullopt},
      {"below the minimum", 1.5f, true, Payload(900, 500), true, PixelSize{1020, 620}, PixelSize{1530, 930},
       std::nullopt},
      {"above the maximum", 1.0f, true, Payload(200000, 200000), true, PixelSize{100000, 100000},
       PixelSize{100000, 100000}, std::nullopt},
      {"beyond the screen", 1.0f, true, Payload(100000, 100000), true, PixelSize{2560, 1400}, PixelSize{2560, 1400},
       PixelSize{2560, 1400}},
      {"beyond the screen at 1.5", 1.5f, true, Payload(3000, 800), true, PixelSize{1706, 800}, PixelSize{2559, 1200},
       PixelSize{2560, 1400}},
      {"within the screen", 1.0f, true, Payload(2000, 1000), true, PixelSize{2000, 1000}, PixelSize{2000, 1000},
       PixelSize{2560, 1400}},
      {"not attached: not scaled", 1.5f, false, Payload(1500, 1000), true, PixelSize{1500, 1000},
       PixelSize{1500, 1000}, std::nullopt},
      {"the current size", 1.0f, true, Payload(1420, 900), true, PixelSize{1420, 900}, std::nullopt, std::nullopt},
      {"7 bytes", 1.0f, true, std::vector<uint8_t>(7, 0), false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sizing f;
    if (c.attached) {
      f.Attach({1420, 900}, c.scale);
      f.windows.windows[kHostWindow].largest = c.room;
      f.host.hostResizes.clear();
    }
    EXPECT_EQ(f.sizing.ResizeEditor(c.payload), c.result);
    if (c.stored) {
      EXPECT_EQ((PixelSize{f.sizing.State().storedLogicalWidth, f.sizing.State().storedLogicalHeight}), *c.stored);
      EXPECT_TRUE(f.sizing.State().hasStoredSize);
    } else {
      EXPECT_FALSE(f.sizing.State().hasStoredSize);
    }
    if (c.request) {
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request}));
      EXPECT_EQ(f.sizing.EditorSize(), *c.request);
      EXPECT_EQ(f.host.watchStarts, 1);
    } else {
      EXPECT_TRUE(f.host.hostResizes.empty());
      EXPECT_EQ(f.host.watchStarts, 0);
    }
  }
}

struct ConstrainCase {
  float scale;
  bool attached;
  PixelSize proposed;
  PixelSize result;
};

TEST(Vst3EditorSizing, HostSizeConstraint) {
  const ConstrainCase cases[] = {
      {1.5f, true, {1000, 600}, {1530, 930}},
      {1.5f, true, {1600, 1000}, {1600, 1000}},
      {1.5f, true, {200000, 160000}, {150000, 150000}},
      {1.0f, true, {1000, 600}, {1020, 620}},
      {1.0f, true, {1500, 1000}, {1500, 1000}},
      {1.5f, false, {1000, 600}, {1020, 620}},
      {2.0f, true, {0, 0}, {2040, 1240}},
  };
  for (const ConstrainCase& c : cases) {
    Sizing f;
    if (c.attached) f.Attach({1420, 900}, c.scale);
    int w = c.proposed.width;
    int h = c.proposed.height;
    EXPECT_EQ(f.sizing.ConstrainEditorResize(w, h), c.proposed == c.result);
    EXPECT_EQ((PixelSize{w, h}), c.result) << c.scale << " " << c.proposed.width << "x" << c.proposed.height;
  }
}

TEST(Vst3EditorSizing, ClosingSavesTheFinalSizeAndReportsTheStoredSizeUntilReopened) {
  Sizing f;
  f.Attach({2250, 1500}, 1.5f);
  f.sizing.PollHostWindowSize();
  ASSERT_TRUE(f.host.hostResizes.empty());
  f.HostWindowBecomes({2401, 1501});
  f.sizing.CloseWindow();
  ASSERT_EQ(f.host.finished.size(), 1u);
  EXPECT_EQ(f.host.finished[0], (PixelSize{1600, 1000}));  // truncated
  EXPECT_EQ(f.sizing.Parent(), platform::kNoWindow);
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1500, 1000}));  // the stored logical size
  EXPECT_FALSE(f.sizing.State().reopenPending);
  // Reopened: the view first reports the stored logical size.
  f.Attach({1500, 1000}, 1.5f);
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1500, 1000}));
  EXPECT_EQ(Describe({f.host.bounds.back()}), "1500x1000 ");
  f.sizing.PollHostWindowSize();
  EXPECT_EQ(Describe(f.host.hostResizes), "2250x1500 ");
}

// Without a size of its own, on a screen that cannot show the default whole,
// the view reports the default held to the screen before any attach (the
// host makes its window from what it is told), and the first-attach check
// takes the held size for the default.
struct HeldDefaultCase {
  const char* what;
  PixelSize held;  // logical, held to the screen's room at its scale
  float scale;
  PixelSize room;    // the work area, physical
  PixelSize client;  // the host's window, physical
  std::optional<PixelSize> request;
};

TEST(Vst3EditorSizing, TheDefaultHeldToTheScreenIsReportedFromTheStartAndTakenForTheDefault) {
  const HeldDefaultCase cases[] = {
      {"taken as it is, scale 1", {1024, 768}, 1.0f, {1024, 768}, {1024, 768}, std::nullopt},
      {"taken as physical, scale 1.5", {1280, 720}, 1.5f, {1920, 1080}, {1280, 720}, PixelSize{1920, 1080}},
      {"scaled by the host, scale 1.5", {1280, 720}, 1.5f, {1920, 1080}, {1920, 1080}, std::nullopt},
  };
  for (const HeldDefaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sizing f;
    f.sizing.HoldDefaultSize(c.held.width, c.held.height);
    EXPECT_EQ(f.sizing.EditorSize(), c.held);
    EXPECT_FALSE(f.sizing.State().hasStoredSize);
    f.Attach(c.client, c.scale);
    f.windows.windows[kHostWindow].largest = c.room;
    f.sizing.PollHostWindowSize();
    if (c.request) {
      EXPECT_EQ(Describe(f.host.hostResizes), Describe({*c.request}));
    } else {
      EXPECT_TRUE(f.host.hostResizes.empty()) << Describe(f.host.hostResizes);
      EXPECT_EQ(f.sizing.EditorSize(), c.client);
    }
  }
}

TEST(Vst3EditorSizing, StateLoadReturnsToTheDefaultHeldToTheScreen) {
  Sizing f;
  f.sizing.HoldDefaultSize(1024, 768);
  f.sizing.SeedStoredSize(1600, 1000);
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1600, 1000}));
  f.sizing.ResetAfterStateLoad();
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1024, 768}));
  EXPECT_EQ(f.sizing.State().storedLogicalWidth, 1024);
  EXPECT_EQ(f.sizing.State().storedLogicalHeight, 768);
  EXPECT_FALSE(f.sizing.State().hasStoredSize);
}

TEST(Vst3EditorSizing, StateLoadReturnsToTheDefaultSize) {
  Sizing f;
  f.sizing.SeedStoredSize(1600, 1000);
  f.sizing.ResetAfterStateLoad();
  EXPECT_EQ(f.sizing.EditorSize(), (PixelSize{1420, 900}));
  EXPECT_EQ(f.sizing.State().storedLogicalWidth, 1420);
  EXPECT_FALSE(f.sizing.State().hasStoredSize);
}

}  // namespace
}  // namespace tarn::test
