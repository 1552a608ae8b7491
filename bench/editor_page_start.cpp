// The editor page's start in the WebKitGTK view the standalone uses, with
// the real plug-in object and its editor bridge behind it: from the load
// the bridge asks for to the page's first full render (its splash gone,
// the plug-in's state drawn). Each iteration opens the editor afresh in
// the same view, as a reopened editor does; the first also starts WebKit's
// processes. Reported: the time since the load was asked (the iteration's)
// and the page's own figure from its navigation on.
// Needs an X display: tools/with-xvfb.sh build/bench/bench_editor_page_start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/plugin/HeadlessHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUrlOpener.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/gtk/GtkSession.h"
#include "platform/gtk/WebKitPageView.h"

#include <gtk/gtk.h>

namespace {

using namespace tarn::platform;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1420;
constexpr int kHeight = 900;

struct EditorWindow {
  EditorWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view.Widget());
    view.SetBounds(0, 0, kWidth, kHeight);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_widget_show_all(window);
  }
  ~EditorWindow() { gtk_widget_destroy(window); }
  gtk::WebKitPageView view;
  GtkWidget* window = nullptr;
};

// The page's first full render in ms after its navigation, once it has one.
std::optional<double> FirstRender(gtk::WebKitPageView& view) {
  std::optional<std::string> answer;
  bool done = false;
  view.EvaluateScript("window.__tarnFirstRenderMs === undefined ? 'no' : String(window.__tarnFirstRenderMs)",
                      [&](std::optional<std::string> value) {
                        answer = std::move(value);
                        done = true;
                      });
  if (!gtk::RunMainLoopUntil([&] { return done; }, 30000) || !answer || *answer == "no") return std::nullopt;
  return std::stod(*answer);
}

void EditorPageFirstRender(benchmark::State& state) {
  std::string error;
  if (!gtk::StartGtk(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnwick-bench-page-start-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  FakeUserFolders folders{folder};
  FakeMidiStack stack;
  FakeMidiSystem midi;
  FakeUrlOpener urls;
  tarn::InstanceInfo info;
  info.userFolders = &folders;
  info.midiStack = &stack;
  info.midiSystem = &midi;
  info.urlOpener = &urls;
  tarn::HeadlessHost host(info);
  host.Reset(48000.0, 256);
  EditorWindow window;
  double pageMs = 0.0;
  for (auto _ : state) {
    // The page of the previous iteration stays until the new one replaces
    // it: its figure must not count for the new one.
    bool cleared = false;
    window.view.EvaluateScript("window.__tarnFirstRenderMs = undefined; 'cleared'",
                               [&](std::optional<std::string>) { cleared = true; });
    gtk::RunMainLoopUntil([&] { return cleared; }, 30000);
    const auto start = Clock::now();
    tarn::editor::EditorSession session;
    session.view = &window.view;
    host.Plug().OpenEditor(std::move(session));
    std::optional<double> rendered;
    while (!(rendered = FirstRender(window.view))) {
      if (Clock::now() - start > std::chrono::seconds(60)) {
        state.SkipWithError("the page was not drawn within a minute");
        return;
      }
      gtk::RunMainLoopUntil([] { return false; }, 5);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    pageMs += *rendered;
    host.Plug().CloseEditor();
  }
  state.counters["page_first_render_ms"] = pageMs / static_cast<double>(state.iterations());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(EditorPageFirstRender)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
