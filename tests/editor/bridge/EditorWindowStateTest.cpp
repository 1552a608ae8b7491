// The editor's size: limits, logical and physical pixels at the usual
// scales, "window-state.json" read and written with its debounce and
// retry, and the page's resize requests through the bridge.
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/FileIo.h"
#include "editor/bridge/EditorWindowState.h"
#include "platform/fakes/FakeDisplayScreen.h"
#include "tests/editor/bridge/BridgeTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::editor {
namespace {

using platform::PixelSize;
using test::TempFolder;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ResizePayload(int32_t width, int32_t height) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(width) >> (8 * i)) & 0xFF);
    bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
  }
  return bytes;
}

TEST(EditorWindowState, ConstrainToTheLimits) {
  struct Case {
    PixelSize in, out;
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {{1420, 900}, {1420, 900}, true},     {{1000, 100001}, {1020, 100000}, false},
      {{0, 0}, {1020, 620}, false},         {{200000, 200000}, {100000, 100000}, false},
      {{2000, 100}, {2000, 620}, false},    {{1020, 620}, {1020, 620}, true},
      {{-5, 700}, {1020, 700}, false},
  };
  for (const Case& c : cases) {
    int w = c.in.width, h = c.in.height;
    EXPECT_EQ(ConstrainEditorResize(w, h), c.unchanged);
    EXPECT_EQ((PixelSize{w, h}), c.out);
  }
}

TEST(EditorWindowState, LogicalAndPhysicalPixelsAtEachScale) {
  struct Case {
    float scale;
    PixelSize logical, physical, backToLogical;
  };
  const std::vector<Case> cases = {
      {1.0f, {1420, 900}, {1420, 900}, {1420, 900}},
      {1.25f, {1420, 900}, {1775, 1125}, {1420, 900}},
      {1.5f, {1420, 900}, {2130, 1350}, {1420, 900}},
      {2.0f, {1420, 900}, {2840, 1800}, {1420, 900}},
      {1.5f, {1021, 621}, {1532, 932}, {1021, 621}},   // 1531.5 rounds up
      {1.25f, {1021, 623}, {1276, 779}, {1020, 623}},  // 1276.25 rounds down; back truncated
      {2.0f, {1020, 620}, {2040, 1240}, {1020, 620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const PixelSize physical{ToPhysical(c.logical.width, c.scale), ToPhysical(c.logical.height, c.scale)};
    EXPECT_EQ(physical, c.physical);
    EXPECT_EQ((PixelSize{ToLogical(physical.width, c.scale), ToLogical(physical.height, c.scale)}), c.backToLogical);
  }
}

TEST(EditorWindowState, LoadingTheFile) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    PixelSize editor, saved;
    std::string logStart;
  };
  const std::vector<Case> cases = {
      {"no file", nullptr, {1420, 900}, {1420, 900}, "WindowState: "},
      {"a size", R"({"editorWidth":1600,"editorHeight":1000})", {1600, 1000}, {1600, 1000},
       "WindowState: seeded new-instance editor size 1600x1000"},
      {"too small", R"({"editorWidth":500,"editorHeight":300})", {1020, 620}, {1020, 620},
       "WindowState: seeded new-instance editor size 1020x620"},
      {"exponent", R"({"editorWidth":1e3,"editorHeight":900})", {1420, 900}, {0, 0},
       "WindowState: missing/invalid size keys, using default"},
      {"fraction", R"({"editorWidth":1500.5,"editorHeight":900})", {1420, 900}, {0, 0},
       "WindowState: missing/invalid size keys, using default"},
      {"missing key", R"({"editorWidth":1500})", {1420, 900}, {0, 0}, "WindowState: missing/invalid size keys, using default"},
      {"an array", R"([1500,900])", {1420, 900}, {0, 0}, "WindowState: load failed/invalid ()"},
      {"not JSON", R"({"editorWidth":)", {1420, 900}, {0, 0}, "WindowState: load failed/invalid (Failed to parse JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp("window");
    EditorWindowState state(temp.path);
    if (c.content != nullptr) std::ofstream(state.Path()) << c.content;
    tarn::test::LogCapture log;
    state.Load();
    EXPECT_EQ(state.EditorSize(), c.editor);
    EXPECT_EQ(state.SavedSize(), c.saved);
    const auto lines = log.Lines("WindowState:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.logStart, 0), 0u) << lines[0];
  }
}

// A file far larger than two numbers need is refused unread, and kept.
TEST(EditorWindowState, AFileOfMoreThan64KiBIsRefusedAndKept) {
  TempFolder temp("window");
  EditorWindowState state(temp.path);
  const std::string content =
      R"({"editorWidth":1600,"editorHeight":1000,"padding":")" + std::string(64 * 1024, 'x') + "\"}";
  std::ofstream(state.Path()) << content;
  tarn::test::LogCapture log;
  state.Load();
  EXPECT_EQ(state.EditorSize(), (PixelSize{1420, 900}));
  EXPECT_EQ(state.SavedSize(), (PixelSize{0, 0}));
  EXPECT_EQ(log.Lines("WindowState:"),
            std::vector<std::string>{"WindowState: load failed/invalid (Failed to read file: " + PathToUtf8(state.Path()) +
                                     " (" + std::to_string(content.size()) + " bytes, more than the 65536 it may hold))"});
  EXPECT_EQ(ReadText(state.Path()), content);
}

// A file that could not be used stays until the next size is written, and
// is then kept beside it: one of 44 MB (refused unread) and one without a
// valid size.
TEST(EditorWindowState, ARefusedFileIsSetAsideBeforeTheNextSizeIsWritten) {
  struct Case {
    const char* name;
    std::uintmax_t size;     // a file this large of zeros, or
    const char* content;     // this text
  };
  const Case cases[] = {{"44 MB", 44u << 20, nullptr}, {"no valid size", 0, R"({"editorWidth":1500.5,"editorHeight":900})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp("window");
    EditorWindowState state(temp.path);
    if (c.content != nullptr) {
      std::ofstream(state.Path()) << c.content;
    } else {
      std::ofstream(state.Path()).close();
      std::filesystem::resize_file(state.Path(), c.size);
    }
    // The same file: its size and its text (a file of zeros has none).
    const auto same = [&](const std::filesystem::path& file) {
      return std::filesystem::file_size(file) == std::max<std::uintmax_t>(c.size, std::string(c.content ? c.content : "").size()) &&
             (c.content == nullptr || ReadText(file) == c.content);
    };
    state.Load();
    EXPECT_EQ(state.EditorSize(), (PixelSize{1420, 900}));
    ASSERT_TRUE(state.Refused().has_value());
    EXPECT_TRUE(same(state.Path())) << "kept where it was until a size is written";

    state.NoteEditorSize(1500, 950);
    tarn::test::LogCapture log;
    state.Save(true);  // the editor closes (the program quits)
    const std::filesystem::path aside = temp.path / "window-state.damaged.json";
    EXPECT_TRUE(std::filesystem::exists(aside) && same(aside));
    EXPECT_EQ(ReadText(state.Path()), "{\n  \"editorHeight\": 950,\n  \"editorWidth\": 1500\n}\n");
    const auto lines = log.Lines("WindowState:");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("; the file was set aside as " + PathToUtf8(aside)), std::string::npos) << lines[0];
  }
}

struct ClockedState {
  TempFolder temp{"window"};
  int64_t now = 1000;
  EditorWindowState state{temp.path, [this] { return now; }};
};

TEST(EditorWindowState, SizesWithin400MsAreWrittenOnceWithTheLast) {
  ClockedState s;
  s.state.Load();  // no file: the saved size is the default
  s.state.NoteEditorSize(1500, 950);
  s.now += 200;
  s.state.NoteEditorSize(1600, 1000);
  s.now += 399;
  s.state.Save(false);
  EXPECT_FALSE(std::filesystem::exists(s.state.Path()));
  s.now += 1;
  s.state.Save(false);
  EXPECT_EQ(ReadText(s.state.Path()), "{\n  \"editorHeight\": 1000,\n  \"editorWidth\": 1600\n}\n");
  EXPECT_FALSE(s.state.Dirty());

  // Back to the saved size before the save is due, through another size:
  // compared with the pending size, so it is still written.
  s.state.NoteEditorSize(1700, 1000);
  s.state.NoteEditorSize(1600, 1000);
  EXPECT_TRUE(s.state.Dirty());
  s.now += 400;
  s.state.Save(false);
  EXPECT_FALSE(s.state.Dirty());

  // Round trip into a new instance.
  EditorWindowState reread(s.temp.path);
  reread.Load();
  EXPECT_EQ(reread.EditorSize(), (PixelSize{1600, 1000}));
}

TEST(EditorWindowState, AFailedSaveIsTriedAgainAfterASecond) {
  ClockedState s;
  const auto folder = s.temp.path / "app";
  std::ofstream(folder) << "a file where the folder should be";
  EditorWindowState state(folder, [&] { return s.now; });
  state.NoteEditorSize(1500, 900);
  s.now += 400;
  tarn::test::LogCapture log;
  state.Save(false);
  EXPECT_TRUE(state.Dirty());
  EXPECT_EQ(log.Lines("WindowState:"),
            std::vector<std::string>{"WindowState: save failed (Failed to create destination folder: " + PathToUtf8(folder) + ")"});
  std::filesystem::remove(folder);
  s.now += 999;
  state.Save(false);
  EXPECT_TRUE(state.Dirty());
  s.now += 1;
  state.Save(false);
  EXPECT_FALSE(state.Dirty());
  EXPECT_TRUE(std::filesystem::exists(state.Path()));
  state.NoteEditorSize(1700, 900);
  state.Save(true);  // closing the editor does not wait
  EXPECT_EQ(state.SavedSize(), (PixelSize{1700, 900}));
}

TEST(EditorWindowState, PageResizeInTheStandaloneWindow) {
  test::BridgeFixture f;
  f.windows.Add(0x51, {2130, 1350}, 1.5f);
  EditorSession session = f.Session(0x51);
  session.windows = &f.windows;
  f.bridge->Open(std::move(session));

  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(2000, 100)));
  EXPECT_EQ(f.bridge->Window().EditorSize(), (PixelSize{2000, 620}));
  ASSERT_EQ(f.windows.resizes.size(), 1u);
  EXPECT_EQ(f.windows.resizes[0].requested, (PixelSize{3000, 930}));
  // The watch notes what the window got.
  EXPECT_TRUE(f.bridge->Window().WatchRunning());
  EXPECT_EQ(f.bridge->Window().PendingSize(), (PixelSize{2000, 620}));

  // The same size again changes nothing.
  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(2000, 620)));
  EXPECT_EQ(f.windows.resizes.size(), 1u);

  // A window the screen caps keeps what it got; the size noted is that.
  f.windows.windows[0x51].cap = PixelSize{2400, 1500};
  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(200000, 200000)));
  EXPECT_EQ(f.windows.resizes.back().requested, (PixelSize{150000, 150000}));
  EXPECT_EQ(f.bridge->Window().PendingSize(), (PixelSize{1600, 1000}));
}

TEST(EditorWindowState, IdleAsksTheWindowForItsSizeOnlyWhileAWatchRuns) {
  test::BridgeFixture f;
  f.windows.Add(0x51, {1420, 900});
  EditorSession session = f.Session(0x51);
  session.windows = &f.windows;
  f.bridge->Open(std::move(session));
  ASSERT_FALSE(f.bridge->Window().WatchRunning());
  const int before = f.windows.clientSizeQueries;
  for (int tick = 0; tick < 50; ++tick) f.bridge->TrackEditorSize();
  EXPECT_EQ(f.windows.clientSizeQueries, before);

  // After a page resize the watch notes what the window ends up with.
  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(1300, 800)));
  ASSERT_TRUE(f.bridge->Window().WatchRunning());
  f.windows.windows[0x51].client = PixelSize{1250, 780};
  f.bridge->TrackEditorSize();
  EXPECT_EQ(f.bridge->Window().PendingSize(), (PixelSize{1250, 780}));
}

// The standalone's own window at each scale: the minimum it is given and,
// at a scale other than 1, one correction of its first size to the
// editor's size times the scale (truncated).
TEST(EditorWindowState, TheStandaloneWindowsFirstSizeIsCorrectedForTheScale) {
  struct Case {
    float scale;
    PixelSize editor, opened, minimum;
    std::optional<PixelSize> corrected;  // nothing: no correction asked
  };
  const std::vector<Case> cases = {
      {1.0f, {1420, 900}, {1420, 900}, {1020, 620}, std::nullopt},
      {1.25f, {1420, 900}, {1420, 900}, {1275, 775}, PixelSize{1775, 1125}},
      {1.5f, {1420, 900}, {1530, 930}, {1530, 930}, PixelSize{2130, 1350}},
      {2.0f, {1420, 900}, {2040, 1240}, {2040, 1240}, PixelSize{2840, 1800}},
      {1.25f, {1021, 623}, {1276, 779}, {1275, 775}, PixelSize{1276, 778}},
      {1.5f, {1020, 620}, {1530, 930}, {1530, 930}, std::nullopt},  // already right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    test::BridgeFixture f;
    f.windows.Add(0x51, c.opened, c.scale);
    f.bridge->Window().SetEditorSize(c.editor);
    EditorSession session = f.Session(0x51);
    session.windows = &f.windows;
    f.bridge->Open(std::move(session));
    EXPECT_EQ(f.windows.windows[0x51].minimum, c.minimum);
    EXPECT_EQ(f.bridge->InitCorrectPending(), c.scale != 1.0f);

    f.bridge->OnParentWindowResize(c.opened.width, c.opened.height);
    if (c.corrected) {
      ASSERT_EQ(f.windows.resizes.size(), 1u);
      EXPECT_EQ(f.windows.resizes[0].requested, *c.corrected);
      EXPECT_TRUE(f.bridge->InitCorrectPending());
      EXPECT_FALSE(f.bridge->Window().Dirty()) << "the size before the correction is not the user's";
      f.bridge->OnParentWindowResize(c.corrected->width, c.corrected->height);
    }
    EXPECT_EQ(f.windows.resizes.size(), c.corrected ? 1u : 0u);
    EXPECT_FALSE(f.bridge->InitCorrectPending());
    // The corrected size is the editor's own (truncated back at 1.25).
    EXPECT_EQ(f.view.bounds.back().width, ToLogical(f.windows.windows[0x51].client->width, c.scale));
    EXPECT_EQ(f.view.bounds.back().height, ToLogical(f.windows.windows[0x51].client->height, c.scale));
  }
}

// A kept size the screen cannot show whole (the file from a larger screen,
// or written by hand) opens the standalone's window within the screen's
// work area, at any scale.
TEST(EditorWindowState, AKeptSizeBeyondTheScreenOpensWithinIt) {
  struct Case {
    float scale;
    PixelSize kept, opened;
  };
  const std::vector<Case> cases = {
      {1.0f, {32767, 32767}, {2500, 1350}},
      {1.0f, {3000, 1000}, {2500, 1000}},
      {1.5f, {32767, 32767}, {1666, 900}},
      {1.0f, {1600, 1000}, {1600, 1000}},  // it fits
      {2.0f, {32767, 32767}, {1250, 675}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    test::BridgeFixture f;
    std::filesystem::create_directories(f.bridge->Window().Path().parent_path());
    std::ofstream(f.bridge->Window().Path())
        << "{\"editorWidth\":" << c.kept.width << ",\"editorHeight\":" << c.kept.height << "}";
    f.bridge->Window().Load();
    f.windows.Add(0x51, {800, 600}, c.scale).largest = PixelSize{2500, 1350};
    EditorSession session = f.Session(0x51);
    session.windows = &f.windows;
    f.bridge->Open(std::move(session));
    f.bridge->FitEditorSizeToScreen();
    EXPECT_EQ(f.bridge->Window().EditorSize(), c.opened);
  }
}

// A size read from the file is held to the screen when it is loaded, before
// any host asks for it or any window takes it (a host crashed painting a
// window of 32767 x 32767); opening at the held size writes nothing, so the
// file stays as it was. Without a known screen the editor's own limits hold.
// The default size is held the same way, for an editor without a size.
TEST(EditorWindowState, AStoredSizeIsHeldToTheScreenWhenLoaded) {
  struct Case {
    const char* stored;
    std::optional<platform::ScreenRoom> screen;
    bool physical;  // the AAX build's window state
    PixelSize held;
    PixelSize heldDefault;
  };
  const platform::ScreenRoom screen{{1920, 1200}, 1.0f};
  const platform::ScreenRoom scaled{{1920, 1200}, 1.5f};
  const platform::ScreenRoom small{{1024, 768}, 1.0f};
  const std::vector<Case> cases = {
      {R"({"editorHeight": 32767, "editorWidth": 32767})", screen, false, {1920, 1200}, {1420, 900}},
      {R"({"editorHeight": 0, "editorWidth": 0})", screen, false, {1020, 620}, {1420, 900}},
      {R"({"editorHeight": 10, "editorWidth": -5})", screen, false, {1020, 620}, {1420, 900}},
      {R"({"editorHeight": 3, "editorWidth": 100000})", screen, false, {1920, 620}, {1420, 900}},
      {R"({"editorHeight": 1000, "editorWidth": 1600})", screen, false, {1600, 1000}, {1420, 900}},
      {R"({"editorHeight": 32767, "editorWidth": 32767})", scaled, false, {1280, 800}, {1280, 800}},
      {R"({"editorHeight": 32767, "editorWidth": 32767})", scaled, true, {1920, 1200}, {1420, 900}},
      {R"({"editorHeight": 32767, "editorWidth": 32767})", std::nullopt, false, {32767, 32767}, {1420, 900}},
      {R"({"editorHeight": 1000, "editorWidth": 1600})", small, false, {1024, 768}, {1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.screen ? " on a screen at " + std::to_string(c.screen->scale) : " no screen") +
                 (c.physical ? ", physical" : ""));
    platform::FakeDisplayScreen display(c.screen);
    EditorBridgeSetup setup;
    setup.screen = &display;
    setup.physicalSizes = c.physical;
    test::BridgeFixture f(setup);
    std::filesystem::create_directories(f.bridge->Window().Path().parent_path());
    std::ofstream(f.bridge->Window().Path()) << c.stored;
    f.bridge->LoadWindowState();
    EXPECT_EQ(f.bridge->Window().EditorSize(), c.held);
    EXPECT_EQ(f.bridge->Window().SavedSize(), c.held);
    EXPECT_EQ(f.bridge->Window().DefaultSize(), c.heldDefault);
    // The editor opens at it and closes: nothing to write.
    f.bridge->Window().NoteEditorSize(c.held.width, c.held.height);
    f.bridge->Window().Finish(c.held);
    EXPECT_EQ(ReadText(f.bridge->Window().Path()), c.stored);
  }
}

TEST(EditorWindowState, TheCorrectionIsTriedOnceAndTheUsersSizesStay) {
  test::BridgeFixture f;
  auto& window = f.windows.Add(0x51, {1420, 900}, 1.5f);
  EditorSession session = f.Session(0x51);
  session.windows = &f.windows;
  f.bridge->Open(std::move(session));

  // Minimised: nothing, and the correction still waits.
  window.client = PixelSize{0, 0};
  f.bridge->OnParentWindowResize(0, 0);
  EXPECT_TRUE(f.windows.resizes.empty());
  EXPECT_TRUE(f.bridge->InitCorrectPending());

  // The screen holds less than the target: the window keeps what it got.
  window.client = PixelSize{1420, 900};
  window.cap = PixelSize{1900, 1000};
  tarn::test::LogCapture log;
  f.bridge->OnParentWindowResize(1420, 900);
  ASSERT_EQ(f.windows.resizes.size(), 1u);
  EXPECT_EQ(f.windows.resizes[0].requested, (PixelSize{2130, 1350}));
  // A resize from before the request took effect is not its answer.
  window.client = PixelSize{1420, 900};
  f.bridge->OnParentWindowResize(1420, 900);
  EXPECT_TRUE(f.bridge->InitCorrectPending());
  EXPECT_FALSE(f.bridge->Window().Dirty());
  window.client = PixelSize{1900, 1000};
  f.bridge->OnParentWindowResize(1900, 1000);
  EXPECT_FALSE(f.bridge->InitCorrectPending());
  EXPECT_EQ(f.bridge->Window().PendingSize(), (PixelSize{1266, 666}));

  // The user's later sizes are never snapped back.
  window.cap.reset();
  window.client = PixelSize{1600, 1000};
  f.bridge->OnParentWindowResize(1600, 1000);
  EXPECT_EQ(f.windows.resizes.size(), 1u);
  EXPECT_EQ(f.bridge->Window().PendingSize(), (PixelSize{1066, 666}));
  EXPECT_EQ(log.Lines("OnParentWindowResize[APP]:"),
            (std::vector<std::string>{
                "OnParentWindowResize[APP]: init-correct 1420x900 -> 2130x1350 phys",
                "OnParentWindowResize[APP]: init-correct got 1900x1000 phys instead of 2130x1350, keeping it"}));
}

TEST(EditorWindowState, PageResizeThroughTheHost) {
  test::BridgeFixture f;
  std::vector<PixelSize> asked;
  EditorSession session = f.Session();
  session.resizeThroughHost = [&](int w, int h) { asked.push_back({w, h}); };
  f.bridge->Open(std::move(session));
  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(0, 0) + "extra bytes"));
  f.bridge->OnPageMessage(test::TaggedFromPage(100, ResizePayload(1700, 1100)));
  EXPECT_EQ(asked, (std::vector<PixelSize>{{1020, 620}, {1700, 1100}}));
}

TEST(EditorWindowState, ClosingTheEditorSavesWhatIsPending) {
  test::BridgeFixture f;
  f.windows.Add(0x51, {1800, 1000}, 1.0f);
  EditorSession session = f.Session(0x51);
  session.windows = &f.windows;
  f.bridge->LoadWindowState();
  f.bridge->Open(std::move(session));
  f.bridge->OnParentWindowResize(1800, 1000);
  EXPECT_EQ(f.view.bounds.back(), (platform::FakeWebView::Bounds{0, 0, 1800, 1000}));
  f.bridge->Close();
  EditorWindowState reread(f.folders.appData);
  reread.Load();
  EXPECT_EQ(reread.EditorSize(), (PixelSize{1800, 1000}));
}

}  // namespace
}  // namespace tarn::editor
