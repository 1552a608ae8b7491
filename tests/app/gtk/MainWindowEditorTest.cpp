// The standalone's main window with the real plug-in object and the real
// editor page in WebKitGTK, under a private Xvfb: a control moved in the
// page changes the plug-in's parameter, a change made in the plug-in shows
// in the page, and the window's picture is kept as a test artefact.
#include "app/gtk/MainWindow.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/AppHost.h"
#include "app/SingleInstance.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/plugin/PageClipboardCheck.h"

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;

class MainWindowEditorTest : public test::GtkTest {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarnwick-mainwindow-" + std::to_string(::getpid()));
    fs::remove_all(root);
    folders = std::make_unique<platform::FakeUserFolders>(root);
    AppOptions options;
    options.noIo = true;
    options.userFolders = folders.get();
    options.midiSystem = &midi;
    host = std::make_unique<AppHost>(options);
    host->Init();
    instance = std::make_unique<SingleInstance>(root);
    window = std::make_unique<MainWindow>(*host, *instance, MainWindowOptions{});
  }
  void TearDown() override {
    window.reset();
    instance.reset();
    host.reset();
    fs::remove_all(root);
  }

  std::string Evaluate(const std::string& script) {
    std::string result;
    bool done = false;
    window->PageView().EvaluateScript(script, [&](std::optional<std::string> value) {
      result = value.value_or("(none)");
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; })) << script;
    return result;
  }
  test::PageDriver Driver() {
    return {[this](const std::string& script) { return Evaluate(script); },
            [](std::function<bool()> done, int timeoutMs) { return WaitFor(done, timeoutMs); }, [] { Pump(10); }};
  }
  bool WaitForPageState() {
    return WaitFor([&] { return Evaluate("document.getElementById('splash').className") == "hidden"; }, 60000);
  }
  std::string Readout(int index) {
    return Evaluate("(function(){const e = document.querySelector('[data-testid=\"param-" + std::to_string(index) +
                    "-readout\"]'); return e ? e.textContent : '(missing)';})()");
  }

  fs::path root;
  platform::FakeMidiSystem midi;
  std::unique_ptr<platform::FakeUserFolders> folders;
  std::unique_ptr<AppHost> host;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowEditorTest, ThePageAndThePluginObjectReachEachOtherThroughTheWindow) {
  window->Show();
  // The splash goes once the plug-in has answered the page's start with its
  // schema and values: that answer travelled plug-in to page.
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  Tarnwick& plug = host->Plug();
  EXPECT_EQ(Readout(7), "99");

  // A key on a focused slider in the page: a gesture through the bridge
  // into the plug-in object (OP1's output down to 0).
  Evaluate("(function(){const s = document.querySelector('[data-testid=\"param-7\"]'); s.focus();"
           "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'Home', bubbles: true})); return 'sent';})()");
  ASSERT_TRUE(WaitFor([&] { return plug.Params().At(7).Normalized() == 0.0; }))
      << "the page's gesture did not reach the plug-in";
  EXPECT_EQ(Readout(7), "0");

  // A value set in the plug-in object reaches the page with the next ticks.
  plug.SetVoiceParamRaw(7, 42);
  EXPECT_TRUE(WaitFor([&] { return Readout(7) == "42"; })) << Readout(7);
  plug.SetVoiceParamRaw(26, 5);
  EXPECT_TRUE(WaitFor([&] { return Readout(26) == "5"; })) << Readout(26);

  std::optional<platform::RgbaImage> image;
  bool done = false;
  window->PageView().TakeSnapshot([&](std::optional<platform::RgbaImage> taken) {
    image = std::move(taken);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / "standalone-editor-round-trip.png"));
}

TEST_F(MainWindowEditorTest, CopyAndPasteInThePageGoThroughTheSystemClipboard) {
  window->Show();
  ASSERT_TRUE(WaitForPageState()) << "the page never got the plug-in's initial state";
  test::PageDriver page = Driver();
  test::CheckChainCopyAndPasteThroughTheSystemClipboard(page, host->Plug());
}

}  // namespace
}  // namespace tarn::app::gtk
