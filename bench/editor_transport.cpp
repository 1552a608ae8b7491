// The editor transport's round trips, in the real web view: a parameter
// gesture from the page to the plug-in and its value back to the page, and
// a 2 MB tagged document from the plug-in into the page. Both in this
// process (the standalone's view) and through the editor helper (the
// plug-ins'). Needs an X display: run it under tools/with-xvfb.sh.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/EditorHelperClient.h"
#include "platform/gtk/GtkSession.h"
#include "platform/gtk/WebKitPageView.h"

// X11 last: its macros collide with other headers' names.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace {

using namespace tarn::platform;

// The page times its own round trips: it posts a gesture value, the
// plug-in answers with the value script, and the page posts the next one.
const std::string kPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
function post(o) { window.webkit.messageHandlers.tarnwick.postMessage(o); }
let left = 0, count = 0, start = 0;
function next() {
  if (left === 0) { post({done: performance.now() - start, count: count}); return; }
  left--;
  post({msg: 'SPVFUI', paramIdx: 5, value: left / count});
}
function SPVFD(index, value) { next(); }
function run(n) { left = n; count = n; start = performance.now(); next(); }
function SAMFD(tag, len, text) { post({tag: tag, got: text.length}); }
post({ready: true});
</script></body></html>)";

constexpr int kRoundTripsPerIteration = 50;

// What the page told the plug-in.
struct PageSide {
  bool ready = false;
  std::optional<double> doneMs;
  std::optional<long long> received;
  WebView* view = nullptr;

  void OnMessage(std::string_view text) {
    const nlohmann::json message = nlohmann::json::parse(text);
    if (message.contains("msg")) {
      view->EvaluateScript("SPVFD(5, 0.500000)");
    } else if (message.contains("done")) {
      doneMs = message["done"].get<double>();
    } else if (message.contains("got")) {
      received = message["got"].get<long long>();
    } else if (message.contains("ready")) {
      ready = true;
    }
  }
};

// One way of carrying the page: it loads the page and runs the event loop
// until a condition holds.
struct Transport {
  virtual ~Transport() = default;
  virtual WebView& View() = 0;
  virtual bool PumpUntil(const std::function<bool()>& done, int timeoutMs) = 0;
};

struct InProcess final : Transport {
  InProcess() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view.Widget());
    view.SetBounds(0, 0, 640, 480);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    gtk_widget_show_all(window);
  }
  ~InProcess() override { gtk_widget_destroy(window); }
  WebView& View() override { return view; }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs) override {
    return gtk::RunMainLoopUntil(done, timeoutMs);
  }
  gtk::WebKitPageView view;
  GtkWidget* window = nullptr;
};

struct ThroughHelper final : Transport {
  ThroughHelper() : client({TARN_EDITOR_HELPER, {}, 5000}) {
    display = XOpenDisplay(nullptr);
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    client.Open(parent);
    client.SetBounds(0, 0, 640, 480);
  }
  ~ThroughHelper() override {
    client.Close();
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }
  WebView& View() override { return client; }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || !client.IsRunning()) return false;
      pollfd ready{client.Fd(), POLLIN, 0};
      poll(&ready, 1, 5);
      client.ProcessIncoming();
    }
    return true;
  }
  EditorHelperClient client;
  Display* display = nullptr;
  Window parent = 0;
};

std::unique_ptr<Transport> Make(bool helper, PageSide& page, benchmark::State& state) {
  std::string error;
  if (!gtk::StartGtk(error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  std::unique_ptr<Transport> transport;
  if (helper) {
    transport = std::make_unique<ThroughHelper>();
  } else {
    transport = std::make_unique<InProcess>();
  }
  page.view = &transport->View();
  transport->View().SetMessageHandler([&page](std::string_view text) { page.OnMessage(text); });
  transport->View().LoadPage(kPage);
  if (!transport->PumpUntil([&] { return page.ready; }, 20000)) {
    state.SkipWithError("the page did not load");
    return nullptr;
  }
  return transport;
}

// Page -> plug-in -> page for one gesture value, timed by the page.
void GestureRoundTrip(benchmark::State& state, bool helper) {
  PageSide page;
  auto transport = Make(helper, page, state);
  if (!transport) return;
  double totalMs = 0.0;
  for (auto _ : state) {
    page.doneMs.reset();
    transport->View().EvaluateScript("run(" + std::to_string(kRoundTripsPerIteration) + ")");
    if (!transport->PumpUntil([&] { return page.doneMs.has_value(); }, 20000)) {
      state.SkipWithError("no answer from the page");
      return;
    }
    state.SetIterationTime(*page.doneMs / 1000.0);
    totalMs += *page.doneMs;
  }
  state.counters["round_trip_us"] =
      benchmark::Counter(totalMs * 1000.0 / kRoundTripsPerIteration / static_cast<double>(state.iterations()));
}

// A 2 MB tagged document from the plug-in into the page, until the page
// has it whole and says so.
void LargeDocument(benchmark::State& state, bool helper) {
  PageSide page;
  auto transport = Make(helper, page, state);
  if (!transport) return;
  const std::size_t length = 4 * ((2 * 1024 * 1024 + 2) / 3);
  const std::string script = "SAMFD(204, " + std::to_string(length + 1) + ", '" + std::string(length, 'Q') + "')";
  for (auto _ : state) {
    page.received.reset();
    const auto start = std::chrono::steady_clock::now();
    transport->View().EvaluateScript(script);
    if (!transport->PumpUntil([&] { return page.received.has_value(); }, 20000) ||
        *page.received != static_cast<long long>(length)) {
      state.SkipWithError("the document did not arrive whole");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}

BENCHMARK_CAPTURE(GestureRoundTrip, in_process, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(GestureRoundTrip, through_helper, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(LargeDocument, in_process, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(LargeDocument, through_helper, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
