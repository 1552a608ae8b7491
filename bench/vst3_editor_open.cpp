// The time to open the VST3 editor view as a host opens it: the bundle
// loaded by our test host, the view attached to the host's X11 window, the
// editor helper started, its window embedded and the page drawn. Each
// iteration opens the view and closes it again (the helper ends with it).
// Reported: attached() itself, the helper's window embedded, the page's
// splash on screen, the editor drawn with the plug-in's state (the
// iteration's time), and removed().
// Then what an open editor costs the helper and its web processes while
// nothing plays, in sight and with the host's window hidden (a host whose
// close button only hides the window keeps the view attached), as
// percentages of one core.
// Last, 100 remove/attach cycles of the editor in every order of the host's
// window events, counting editors left blank (EditorAttachCycles).
// Needs an X display: tools/with-xvfb.sh -s "-screen 0 1920x1200x24".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/vst3/editor/EditorAttachCycle.h"
#include "tests/vst3/editor/HostFrame.h"
#include "tests/vst3/host/Vst3TestHost.h"

namespace {

using namespace Steinberg;
using tarn::test::HostWindows;
using tarn::test::ShowsResizeGrip;
using tarn::test::vst3host::ComponentHandler;
using tarn::test::vst3host::HostApplication;
using tarn::test::vst3host::HostFrame;
using tarn::test::vst3host::Vst3Instance;
using tarn::test::vst3host::Vst3Module;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1420;
constexpr int kHeight = 900;

void UsePrivateFolders() {
  static const bool done = [] {
    const auto path = std::filesystem::temp_directory_path() / "tarnwick-bench-vst3-editor";
    std::filesystem::create_directories(path);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TEMP"}) setenv(name, path.c_str(), 1);
    return true;
  }();
  (void)done;
}

// Whether the parent window shows the page's own background at (x, y).
bool ShowsThePage(const HostWindows& windows, int x, int y) {
  XImage* image = XGetImage(windows.display, windows.parent, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return ((pixel >> 16) & 0xff) == 0x60 && ((pixel >> 8) & 0xff) == 0x6f && (pixel & 0xff) == 0x77;
}

bool PumpUntil(HostFrame& frame, const std::function<bool()>& done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    frame.Pump(2);
  }
  return true;
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The processes started by pid, and theirs, in turn.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child) {
      found.push_back(child);
      const std::vector<pid_t> below = Descendants(child);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

// CPU time (user and system, clock ticks) of the processes this one started:
// the editor helper and WebKit's processes under it.
long long ChildrenTicks() {
  long long ticks = 0;
  for (pid_t pid : Descendants(getpid())) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14, 15.
    for (int at = 3; at <= 15 && fields >> field; ++at) {
      if (at >= 14) ticks += std::stoll(field);
    }
  }
  return ticks;
}

// Percent of one core the helper and its web processes use over seconds
// while the host's loop runs as usual.
double ChildrenCpuPercent(HostFrame& frame, double seconds) {
  const long long before = ChildrenTicks();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) frame.Pump(20);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return 100.0 * static_cast<double>(ChildrenTicks() - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
}

// The plug-in in our test host with an editor view created on a pretend
// host's window (not attached yet); error says why when it could not be.
struct ViewRig {
  HostApplication hostApp;
  ComponentHandler handler;
  std::unique_ptr<Vst3Instance> instance;
  std::unique_ptr<HostWindows> windows;
  HostFrame frame{[](int, int) { return true; }};
  IPlugView* view = nullptr;
  std::string error;

  ViewRig() {
    UsePrivateFolders();
    static Vst3Module module;
    if (!module.Loaded()) {
      error = module.Error();
      return;
    }
    instance = std::make_unique<Vst3Instance>(module, hostApp, handler);
    try {
      windows = std::make_unique<HostWindows>(kWidth, kHeight);
    } catch (const std::exception& failure) {
      error = failure.what();
      return;
    }
    view = instance->Controller()->createView(Vst::ViewType::kEditor);
    if (view == nullptr || view->setFrame(&frame) != kResultOk) error = "no editor view";
  }
  ~ViewRig() {
    if (view == nullptr) return;
    view->setFrame(nullptr);
    view->release();
  }
  bool Attach() {
    return view->attached(reinterpret_cast<void*>(windows->parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
  }
  // The editor drawn with the plug-in's state: the page's resize grip shows.
  bool Drawn() const { return ShowsResizeGrip(windows->display, windows->parent, 0, 0, kWidth, kHeight); }
};

void OpenEditorView(benchmark::State& state) {
  ViewRig rig;
  if (!rig.error.empty()) {
    state.SkipWithError(rig.error.c_str());
    return;
  }
  HostFrame& frame = rig.frame;
  double attachMs = 0.0, embeddedMs = 0.0, shownMs = 0.0, drawnMs = 0.0, removeMs = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!rig.Attach()) {
      state.SkipWithError("attached() failed");
      break;
    }
    attachMs += Ms(Clock::now() - start);
    if (!PumpUntil(frame, [&] { return rig.windows->ChildrenOfParent().size() == 1; }, 120000)) {
      state.SkipWithError("the helper's window did not appear");
      break;
    }
    embeddedMs += Ms(Clock::now() - start);
    if (!PumpUntil(frame, [&] { return ShowsThePage(*rig.windows, kWidth / 2, kHeight / 2); }, 120000)) {
      state.SkipWithError("the page did not show");
      break;
    }
    shownMs += Ms(Clock::now() - start);
    if (!PumpUntil(frame, [&] { return rig.Drawn(); }, 120000)) {
      state.SkipWithError("the editor was not drawn");
      break;
    }
    const auto drawn = Clock::now() - start;
    drawnMs += Ms(drawn);
    state.SetIterationTime(std::chrono::duration<double>(drawn).count());

    const auto closing = Clock::now();
    rig.view->removed();
    removeMs += Ms(Clock::now() - closing);
    PumpUntil(frame, [&] { return rig.windows->ChildrenOfParent().empty(); }, 30000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["attached_ms"] = attachMs / n;
  state.counters["embedded_ms"] = embeddedMs / n;
  state.counters["page_shown_ms"] = shownMs / n;
  state.counters["page_drawn_ms"] = drawnMs / n;
  state.counters["removed_ms"] = removeMs / n;
}
BENCHMARK(OpenEditorView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void IdleEditorCpu(benchmark::State& state) {
  ViewRig rig;
  if (!rig.error.empty() || !rig.Attach()) {
    state.SkipWithError(rig.error.empty() ? "attached() failed" : rig.error.c_str());
    return;
  }
  if (!PumpUntil(rig.frame, [&] { return rig.Drawn(); }, 120000)) {
    state.SkipWithError("the editor was not drawn");
    return;
  }
  constexpr double kSeconds = 5.0;
  double shown = 0.0, hidden = 0.0;
  for (auto _ : state) {
    rig.frame.Pump(1000);  // the page's first work done
    shown = ChildrenCpuPercent(rig.frame, kSeconds);
    XUnmapWindow(rig.windows->display, rig.windows->top);
    XSync(rig.windows->display, False);
    rig.frame.Pump(1000);
    hidden = ChildrenCpuPercent(rig.frame, kSeconds);
    XMapWindow(rig.windows->display, rig.windows->top);
    XSync(rig.windows->display, False);
  }
  rig.view->removed();
  state.counters["shown_cpu_pct"] = shown;
  state.counters["hidden_cpu_pct"] = hidden;
}
BENCHMARK(IdleEditorCpu)->Iterations(1)->Unit(benchmark::kSecond);

// Remove/attach cycles of one instance's editor view under load, as a host
// that switches between the plug-in's editor and its own controls makes
// them, each cycle in the next order of the host's map, unmap, resize and
// reparent events (tests/vst3/editor/HostWindowOrders.h) with a random
// delay (0-300 ms) before the events of each moment. Counted: editors not
// drawn at their window's size within 120 s ("blank"; a picture of each,
// and of the last cycle, is kept in build/test-artefacts/vst3), and helpers
// still running after removed() returned; the time from attached() to
// drawn. TARN_BENCH_BUSY_THREADS adds that many spinning threads of load.
void EditorAttachCycles(benchmark::State& state) {
  UsePrivateFolders();
  tarn::test::IgnoreXErrors();
  static Vst3Module module;
  if (!module.Loaded()) {
    state.SkipWithError(module.Error().c_str());
    return;
  }
  tarn::test::PretendWindowManager windowManager;
  if (!windowManager.Running()) {
    state.SkipWithError("another window manager runs on the display");
    return;
  }
  std::atomic<bool> spinning{true};
  std::vector<std::thread> load;
  if (const char* busy = std::getenv("TARN_BENCH_BUSY_THREADS")) {
    for (int i = std::atoi(busy); i > 0; --i) {
      load.emplace_back([&] {
        volatile unsigned long sink = 0;
        while (spinning.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  HostApplication hostApp;
  ComponentHandler handler;
  Vst3Instance instance(module, hostApp, handler);
  tarn::test::EditorAttachCycles cycles(windowManager);
  IPlugView* view = instance.Controller()->createView(Vst::ViewType::kEditor);
  view->setFrame(&cycles.Frame());
  std::mt19937 random(45);
  std::uniform_int_distribution<int> delay(0, 300);
  const std::vector<tarn::test::HostOrder>& orders = tarn::test::HostWindowOrders();
  int cycle = 0, blank = 0, helpersLeft = 0;
  std::vector<double> drawnMs;
  for (auto _ : state) {
    const tarn::test::HostOrder& order = orders[static_cast<std::size_t>(cycle++) % orders.size()];
    const tarn::test::AttachOutcome outcome = cycles.Cycle(view, order, delay(random));
    if (!outcome.attached) {
      state.SkipWithError("attached() failed");
      break;
    }
    if (outcome.drawn && outcome.editorSize == outcome.windowSize) {
      drawnMs.push_back(outcome.drawnMs);
    } else {
      ++blank;
      tarn::test::SavePng(outcome.picture, tarn::test::ArtefactDir() /
                                               ("vst3-editor-blank-cycle-" + std::to_string(cycle) + ".png"));
      std::printf("[ blank    ] cycle %d (%s): editor %dx%d in a window of %dx%d\n", cycle, order.name.c_str(),
                  outcome.editorSize.first, outcome.editorSize.second, outcome.windowSize.first,
                  outcome.windowSize.second);
      std::fflush(stdout);
    }
    if (outcome.helperLeft) ++helpersLeft;
    if (cycle == static_cast<int>(state.max_iterations)) {
      tarn::test::SavePng(outcome.picture, tarn::test::ArtefactDir() / "vst3-editor-last-attach-cycle.png");
    }
  }
  view->setFrame(nullptr);
  view->release();
  spinning = false;
  for (std::thread& thread : load) thread.join();
  std::sort(drawnMs.begin(), drawnMs.end());
  double load1 = 0.0;
  std::ifstream("/proc/loadavg") >> load1;
  state.counters["cycles"] = cycle;
  state.counters["blank"] = blank;
  state.counters["helpers_left"] = helpersLeft;
  state.counters["drawn_median_ms"] = drawnMs.empty() ? 0.0 : drawnMs[drawnMs.size() / 2];
  state.counters["drawn_max_ms"] = drawnMs.empty() ? 0.0 : drawnMs.back();
  state.counters["load_avg_1min"] = load1;
}
BENCHMARK(EditorAttachCycles)->Iterations(100)->Unit(benchmark::kSecond);

}  // namespace
