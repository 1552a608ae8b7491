#pragma once
// The standalone's main window with the real plug-in object (no audio or
// MIDI devices) in a folder of its own, and the page driven by scripts.
// PrepareFolders runs before the plug-in object is made, so that a test
// can leave files there that it reads at construction.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppHost.h"
#include "app/SingleInstance.h"
#include "app/gtk/MainWindow.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeUserFolders.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/plugin/PageClipboardCheck.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/PageWait.h"
#include "tests/support/KeptAnswer.h"

namespace tarn::app::gtk {

class MainWindowFixture : public ::tarn::test::GtkTest {
 protected:
  using Path = std::filesystem::path;
  static constexpr int kEvaluateGiveUpMs =
      static_cast<int>(std::chrono::milliseconds(::tarn::test::kGiveUp).count());

  virtual void PrepareFolders(const platform::FakeUserFolders& /*folders*/) {}

  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("tarnwick-mainwindow-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    folders = std::make_unique<platform::FakeUserFolders>(root);
    PrepareFolders(*folders);
    AppOptions options;
    options.noIo = true;
    options.userFolders = folders.get();
    options.midiSystem = &midi;
    options.urlOpener = urlOpener;
    host = std::make_unique<AppHost>(options);
    host->Init();
    instance = std::make_unique<SingleInstance>(root);
    window = std::make_unique<MainWindow>(*host, *instance, MainWindowOptions{});
  }
  void TearDown() override {
    window.reset();
    instance.reset();
    host.reset();
    std::filesystem::remove_all(root);
  }

  // The script's result. The answer is kept apart from this call, so that
  // one that comes after the wait gave up (a page busy loading on a loaded
  // machine) lands where nobody reads it.
  std::string Evaluate(const std::string& script, int timeoutMs = kEvaluateGiveUpMs) {
    const ::tarn::test::KeptAnswer<std::optional<std::string>> answer;
    window->PageView().EvaluateScript(script, answer.Callback());
    EXPECT_TRUE(WaitFor([&] { return answer.Came(); }, timeoutMs)) << script;
    return answer.Came() ? answer.Value().value_or("(none)") : "";
  }
  ::tarn::test::PageDriver Driver() {
    return {[this](const std::string& script) { return Evaluate(script); },
            [](std::function<bool()> done, int timeoutMs) { return WaitFor(done, timeoutMs); }, [] { Pump(10); }};
  }
  // The page has painted a frame since the call: two animation frames
  // have run (the first may still be the one being drawn).
  bool PagePainted() {
    Evaluate("window.__tarnPainted = false; requestAnimationFrame(() => requestAnimationFrame(() => "
             "{ window.__tarnPainted = true; })); 'armed'");
    return WaitFor([&] { return Evaluate("String(window.__tarnPainted)") == "true"; });
  }
  // A picture of the page, kept among the test's artefacts.
  void SavePageSnapshot(const std::string& name) {
    const ::tarn::test::KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
    window->PageView().TakeSnapshot(snapshot.Callback());
    ASSERT_TRUE(WaitFor([&] { return snapshot.Came(); }));
    const std::optional<platform::RgbaImage>& image = snapshot.Value();
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(::tarn::test::SavePng(*image, ::tarn::test::ArtefactDir() / name));
  }
  // The page's process may take as long to run a script as to load it.
  bool WaitForPageState() {
    return WaitFor(
        [&] {
          return Evaluate("document.getElementById('splash').className", ::tarn::test::kPageGuardMs) == "hidden";
        },
        ::tarn::test::kPageGuardMs);
  }

  Path root;
  platform::UrlOpener* urlOpener = nullptr;  // set by PrepareFolders to stand in for the desktop's
  platform::FakeMidiSystem midi;
  std::unique_ptr<platform::FakeUserFolders> folders;
  std::unique_ptr<AppHost> host;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<MainWindow> window;
};

}  // namespace tarn::app::gtk
