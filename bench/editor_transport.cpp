// The editor transport's round trips, in the real web view: a parameter
// gesture from the page to the plug-in and its value back to the page, and
// a 2 MB tagged document from the plug-in into the page. Both in this
// process (the standalone's view) and through the editor helper (the
// plug-ins'). The "plugin" variants put the real plug-in object and its
// editor bridge behind the view, with a test page in place of the editor
// page; the others answer the page directly, timing the transport alone.
// Needs an X display: run it under tools/with-xvfb.sh.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "platform/EditorHelperClient.h"
#include "platform/ForwardingWebView.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUrlOpener.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/gtk/GtkSession.h"
#include "platform/gtk/WebKitPageView.h"

// X11 last: its macros collide with other headers' names.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace {

using namespace tarn::platform;

// The page times its own round trips: it posts a gesture value, the
// plug-in answers with the parameter's real value (tag 207), and the page
// posts the next one. The bank state (tag 201) it measures and reports;
// the last document of its initial state (tag 219) it reports too.
const std::string kPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
function post(o) { window.webkit.messageHandlers.tarnwick.postMessage(o); }
let left = 0, count = 0, start = 0, running = false;
function next() {
  if (left === 0) { running = false; post({bench: 'done', ms: performance.now() - start, count: count}); return; }
  left--;
  post({msg: 'SPVFUI', paramIdx: 5, value: left / count});
}
function SPVFD(index, value) {}
function SCVFD(tag, value) {}
function run(n) { left = n; count = n; start = performance.now(); running = true; next(); }
function SAMFD(tag, len, text) {
  if (tag === 207) { if (running) next(); }
  else if (tag === 201) post({bench: 'got', length: text.length});
  else if (tag === 219) post({bench: 'init'});
}
post({bench: 'ready'});
</script></body></html>)";

constexpr int kRoundTripsPerIteration = 50;

// What the page told the benchmark; without the plug-in object it also
// plays the plug-in's part, answering a value with a value record.
struct PageSide {
  bool ready = false;
  bool initialStateShown = false;
  std::optional<double> doneMs;
  std::optional<long long> received;
  WebView* view = nullptr;

  // True for the benchmark's own messages.
  bool OnBenchMessage(std::string_view text) {
    const nlohmann::json message = nlohmann::json::parse(text);
    const auto bench = message.find("bench");
    if (bench == message.end()) return false;
    if (*bench == "done") {
      doneMs = message["ms"].get<double>();
    } else if (*bench == "got") {
      received = message["length"].get<long long>();
    } else if (*bench == "ready") {
      ready = true;
    } else if (*bench == "init") {
      initialStateShown = true;
    }
    return true;
  }
  void OnMessageWithoutPlugin(std::string_view text) {
    if (!OnBenchMessage(text)) view->EvaluateScript("SAMFD(207, 17, 'BQAAAAAAAAAAAOA/')");
  }
};

// The real plug-in object with its editor open on the transport's view.
// The view loads the test page in place of the editor page, and hands the
// page's messages for the benchmark to it and all others to the bridge.
class PageViewOfBench final : public ForwardingWebView {
 public:
  PageViewOfBench(WebView& target, PageSide& page) : ForwardingWebView(target), mTarget(target), mPage(page) {}
  void SetMessageHandler(MessageHandler handler) override {
    mTarget.SetMessageHandler([this, handler = std::move(handler)](std::string_view text) {
      if (!mPage.OnBenchMessage(text) && handler) handler(text);
    });
  }
  void LoadPage(std::string_view) override { mTarget.LoadPage(kPage); }

 private:
  WebView& mTarget;
  PageSide& mPage;
};

struct PlugBehindView {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnwick-bench-transport-" + std::to_string(::getpid()));
  FakeUserFolders folders{folder};
  FakeMidiStack stack;
  FakeMidiSystem midi;
  FakeUrlOpener urls;
  PageViewOfBench view;
  std::unique_ptr<tarn::HeadlessHost> host;

  PlugBehindView(WebView& target, PageSide& page) : view(target, page) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    tarn::InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    info.midiSystem = &midi;
    info.urlOpener = &urls;
    host = std::make_unique<tarn::HeadlessHost>(info);
    host->Reset(48000.0, 256);
    tarn::editor::EditorSession session;
    session.view = &view;
    host->Plug().OpenEditor(std::move(session));
  }
  ~PlugBehindView() {
    host->Plug().CloseEditor();
    host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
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

// The transport with the page loaded (and, with the plug-in, its initial
// state shown).
struct Setup {
  std::unique_ptr<Transport> transport;
  std::unique_ptr<PlugBehindView> plug;
};

std::optional<Setup> Make(bool helper, bool plugin, PageSide& page, benchmark::State& state) {
  std::string error;
  if (!gtk::StartGtk(error)) {
    state.SkipWithError(error.c_str());
    return std::nullopt;
  }
  Setup setup;
  if (helper) {
    setup.transport = std::make_unique<ThroughHelper>();
  } else {
    setup.transport = std::make_unique<InProcess>();
  }
  page.view = &setup.transport->View();
  if (plugin) {
    setup.plug = std::make_unique<PlugBehindView>(setup.transport->View(), page);
  } else {
    setup.transport->View().SetMessageHandler([&page](std::string_view text) { page.OnMessageWithoutPlugin(text); });
    setup.transport->View().LoadPage(kPage);
  }
  if (!setup.transport->PumpUntil([&] { return page.ready && (!plugin || page.initialStateShown); }, 60000)) {
    state.SkipWithError("the page did not load");
    return std::nullopt;
  }
  return setup;
}

// Page -> plug-in -> page for one gesture value, timed by the page.
void GestureRoundTrip(benchmark::State& state, bool helper, bool plugin) {
  PageSide page;
  auto setup = Make(helper, plugin, page, state);
  if (!setup) return;
  Transport* transport = setup->transport.get();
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
void LargeDocument(benchmark::State& state, bool helper, bool plugin) {
  PageSide page;
  auto setup = Make(helper, plugin, page, state);
  if (!setup) return;
  Transport* transport = setup->transport.get();
  const std::string document(2 * 1024 * 1024, '*');
  const std::size_t length = 4 * ((document.size() + 2) / 3);
  const std::string script = "SAMFD(201, " + std::to_string(length + 1) + ", '" + std::string(length, 'Q') + "')";
  for (auto _ : state) {
    page.received.reset();
    const auto start = std::chrono::steady_clock::now();
    if (plugin) {
      // The bridge encodes the document and sends it.
      setup->plug->host->Plug().EditorBridge().SendArbitraryMsgFromDelegate(
          201, static_cast<int>(document.size()), document.data());
    } else {
      transport->View().EvaluateScript(script);
    }
    if (!transport->PumpUntil([&] { return page.received.has_value(); }, 20000) ||
        *page.received != static_cast<long long>(length)) {
      state.SkipWithError("the document did not arrive whole");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}

BENCHMARK_CAPTURE(GestureRoundTrip, in_process, false, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(GestureRoundTrip, through_helper, true, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(GestureRoundTrip, in_process_plugin, false, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(GestureRoundTrip, through_helper_plugin, true, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK_CAPTURE(LargeDocument, in_process, false, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(LargeDocument, through_helper, true, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(LargeDocument, in_process_plugin, false, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(LargeDocument, through_helper_plugin, true, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
