/*
 * Runs the editor helper as a child process and talks to it in JSON lines over a socket pair, so
 * the plug-in itself links neither GTK nor WebKit. Start() spawns the helper, Send() and
 * WriteAll() write lines, and ReadSome() parses what arrives into the mReceived queue. Request()
 * pulls its own answer out of that queue by op and id and leaves everything else for
 * ProcessIncoming() to hand to Dispatch(). The dialog, clipboard, key and window adapters all hold
 * a reference to the one client and go through its Request() or its mHost report. A helper that
 * ends is handled by HelperGone(), which queues empty answers for every waiting script and
 * snapshot handler.
 */
#include "platform/EditorHelperClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ChildProcessLinux.h"
#include "platform/EntryGuard.h"
#include "platform/ForwardingWebView.h"
#include "platform/OwnModule.h"
#include "platform/Utf8.h"

namespace tarn::platform {

using nlohmann::json;
namespace protocol = helper_protocol;

namespace {

// A steady clock, so deadlines measured with it do not jump when the wall clock is changed.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to timeoutMs for the child to end; true when it was reaped.
bool ReapWithin(pid_t pid, int timeoutMs) {
  // Polls every 5 ms rather than blocking in waitpid, so the wait can end at the deadline. ECHILD
  // counts as reaped, since there is then no child left to wait for.
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    const pid_t result = waitpid(pid, nullptr, WNOHANG);
    if (result == pid || (result < 0 && errno == ECHILD)) return true;
    if (NowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Ends a helper that was asked to quit or has closed its end: waited for,
// then asked by the system to end, then ended outright. A helper ended
// outright is waited for longer: on a busy machine its exit takes seconds,
// and one left unreaped would stay in the host's process table for good.
void EndHelperProcess(pid_t pid) {
  // In the worst case this blocks the calling thread for 1 s + 1 s + 10 s = 12 s.
  if (ReapWithin(pid, 1000)) return;
  kill(pid, SIGTERM);
  if (ReapWithin(pid, 1000)) return;
  kill(pid, SIGKILL);
  ReapWithin(pid, 10000);
}

// Each filter becomes {"label", "patterns"}; no filters gives an empty JSON array, not null.
json FiltersJson(const std::vector<FileFilter>& filters) {
  json list = json::array();
  for (const FileFilter& filter : filters) list.push_back({{"label", filter.label}, {"patterns", filter.patterns}});
  return list;
}

class HelperFileDialogs final : public FileDialogs {
 public:
  explicit HelperFileDialogs(EditorHelperClient& client) : mClient(client) {}
  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override {
    return Show("open", request);
  }
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override {
    return Show("save", request);
  }
  std::optional<std::filesystem::path> PickFolder(const FileDialogRequest& request) override {
    return Show("folder", request);
  }

 private:
  // Starts the helper if needed. A timeout of -1 makes Request wait with no limit. The folder is
  // sent as UTF-8 made from the path's native bytes, and the answer is turned back into bytes the
  // same way.
  std::optional<std::filesystem::path> Show(const char* mode, const FileDialogRequest& request) {
    if (!mClient.Start()) return std::nullopt;
    // The user takes as long as they take.
    const std::optional<json> answer = mClient.Request({{"op", "fileDialog"},
                                                         {"mode", mode},
                                                         {"owner", request.owner},
                                                         {"title", request.title},
                                                         {"folder", Utf8NameFromBytes(request.initialFolder.native())},
                                                         {"name", request.proposedName},
                                                         {"extension", request.defaultExtension},
                                                         {"keepOtherExtension",
                                                          request.saveExtension == SaveExtension::kWhenNone},
                                                         {"filters", FiltersJson(request.filters)}},
                                                        -1);
    // An answer without a string "path" (for example a cancelled dialog) reads as no choice.
    if (!answer || !(*answer)["path"].is_string()) return std::nullopt;
    return std::filesystem::path(BytesFromUtf8Name((*answer)["path"].get<std::string>()));
  }
  EditorHelperClient& mClient;
};

class HelperClipboard final : public Clipboard {
 public:
  HelperClipboard(EditorHelperClient& client, int timeoutMs) : mClient(client), mTimeoutMs(timeoutMs) {}
  // Success needs "ok" to be exactly JSON true; a missing or non-boolean "ok" counts as failure.
  bool WriteText(std::string_view utf8) override {
    // The line encoding would mend invalid text; refuse it here instead.
    if (!IsValidUtf8(utf8) || !mClient.Start()) return false;
    const auto answer = mClient.Request({{"op", "clipboardWrite"}, {"text", utf8}}, mTimeoutMs);
    return answer && (*answer)["ok"] == true;
  }
  bool ReadText(std::string& utf8) override {
    // Cleared first, so the caller sees empty text on every failure path.
    utf8.clear();
    if (!mClient.Start()) return false;
    const auto answer = mClient.Request({{"op", "clipboardRead"}}, mTimeoutMs);
    if (!answer || (*answer)["ok"] != true || !(*answer)["text"].is_string()) return false;
    utf8 = (*answer)["text"].get<std::string>();
    // A read that succeeds but yields empty text still reports false.
    return !utf8.empty();
  }

 private:
  EditorHelperClient& mClient;
  int mTimeoutMs;
};

class HelperKeyForwarder final : public KeyForwarder {
 public:
  HelperKeyForwarder(EditorHelperClient& client, int timeoutMs) : mClient(client), mTimeoutMs(timeoutMs) {}
  bool Forward(NativeWindow editorParent, const KeyEvent& event) override {
    // Never starts the helper. A key arriving while no helper runs, or for no window, is refused
    // at once rather than waiting.
    if (editorParent == kNoWindow || !mClient.IsRunning()) return false;
    const auto answer = mClient.Request({{"op", "forwardKey"},
                                         {"window", editorParent},
                                         {"keyDown", event.keyDown},
                                         {"code", event.code},
                                         {"key", event.key},
                                         {"keyCode", event.keyCode},
                                         {"repeat", event.repeat},
                                         {"shift", event.shift},
                                         {"ctrl", event.ctrl},
                                         {"alt", event.alt},
                                         {"meta", event.meta}},
                                        mTimeoutMs);
    return answer && (*answer)["ok"] == true;
  }

 private:
  EditorHelperClient& mClient;
  int mTimeoutMs;
};

// The host window as the helper reported it; a plug-in asks its host, not
// the system, for another size.
class HelperNativeWindows final : public NativeWindows {
 public:
  explicit HelperNativeWindows(const EditorHelperClient& client) : mClient(client) {}
  // Answers only for the window last passed to Open(). Since Start, Open and Close reset mHost,
  // the size stays unknown until the helper's first "parentSize" line has been dispatched.
  std::optional<PixelSize> ClientSize(NativeWindow window) const override {
    const auto& host = mClient.Host();
    if (window == kNoWindow || window != host.parent) return std::nullopt;
    return host.clientSize;
  }
  float Scale(NativeWindow window) const override {
    const auto& host = mClient.Host();
    return window != kNoWindow && window == host.parent ? host.scale : 1.0f;
  }
  // The host owns its window size, so both requests are always refused.
  bool ResizeClient(NativeWindow, PixelSize) override { return false; }
  bool SetMinimumClientSize(NativeWindow, PixelSize) override { return false; }
  // The host's own window around it is not known: the work area whole.
  std::optional<PixelSize> LargestClientSize(NativeWindow window) const override {
    const auto& host = mClient.Host();
    if (window == kNoWindow || window != host.parent) return std::nullopt;
    return host.workArea;
  }

 private:
  const EditorHelperClient& mClient;
};

// One editor window's web view: the client, for as long as the window is
// open.
class HelperWebView final : public ForwardingWebView {
 public:
  explicit HelperWebView(EditorHelperClient& client) : ForwardingWebView(client), mClient(client) {}
  // Destroying the view closes the whole client's helper, not just this view.
  ~HelperWebView() override { mClient.Close(); }

 private:
  EditorHelperClient& mClient;
};

}  // namespace

// The adapters keep a reference to *this. mOptions is declared before them, so
// mOptions.answerTimeoutMs has its value by the time they are built.
EditorHelperClient::EditorHelperClient(Options options)
    : mOptions(std::move(options)),
      mDialogs(std::make_unique<HelperFileDialogs>(*this)),
      mClipboard(std::make_unique<HelperClipboard>(*this, mOptions.answerTimeoutMs)),
      mKeys(std::make_unique<HelperKeyForwarder>(*this, mOptions.answerTimeoutMs)),
      mWindows(std::make_unique<HelperNativeWindows>(*this)) {}

EditorHelperClient::~EditorHelperClient() { Close(); }

void EditorHelperClient::Log(const std::string& line) const {
  if (mOptions.log) mOptions.log(line);
}

// The parent keeps pair[0]; the child receives pair[1]. CLOEXEC keeps both ends out of any other
// program the host starts.
bool EditorHelperClient::Start() {
  if (IsRunning()) return true;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    Log(std::string("EditorHelper: Failed to create a socket: ") + std::strerror(errno));
    return false;
  }
  ChildSpawn spawn;
  spawn.argv = {mOptions.helperPath.string()};
  // GDK_BACKEND=x11 makes the helper's GTK use X11, since the parent it embeds into is an X11
  // window id.
  spawn.environment = {{"GDK_BACKEND", "x11"}, {protocol::kHostPidVariable, std::to_string(getpid())}};
  spawn.passFd = pair[1];
  std::string error;
  const pid_t pid = SpawnChild(spawn, error);
  // The parent's copy of the child's end must be closed, or a read would never see end-of-file
  // when the helper exits.
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    Log("EditorHelper: " + error);
    return false;
  }
  // Non-blocking, so ReadSome's loop stops on EAGAIN and WriteAll can interleave reads with
  // writes.
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  mPid = pid;
  mFd = pair[0];
  // A fresh reader, so a partial line left by an earlier helper cannot join the new helper's first
  // line.
  mReader = protocol::LineReader();
  mHost = HostWindow();
  return true;
}

bool EditorHelperClient::Open(NativeWindow parent) {
  if (!Start()) return false;
  // Reset before parent is set, so no size from an earlier parent is reported for the new one.
  mHost = HostWindow();
  mHost.parent = parent;
  return Send({{"op", "open"}, {"parent", parent}});
}

std::unique_ptr<WebView> EditorHelperClient::OpenView(NativeWindow parent) {
  if (!Open(parent)) return nullptr;
  return std::make_unique<HelperWebView>(*this);
}

void EditorHelperClient::Close() {
  // A helper that is already gone was reaped on the way (HelperGone).
  if (IsRunning() && Send({{"op", "quit"}}) && mPid > 0) EndHelperProcess(mPid);
  if (mFd >= 0) close(mFd);
  mFd = -1;
  mPid = -1;
  mHost = HostWindow();
  // Unlike HelperGone, pending handlers are dropped without being called.
  mReceived.clear();
  // Handlers of a closed editor are not called.
  mScriptResults.clear();
  mSnapshots.clear();
}

// Safe to call twice: the mFd check makes later calls do nothing. mHost.parent, workArea and scale
// are kept, and only clientSize is forgotten.
void EditorHelperClient::HelperGone() {
  if (mFd < 0) return;
  Log("EditorHelper: the editor helper ended");
  close(mFd);
  mFd = -1;
  if (mPid > 0) EndHelperProcess(mPid);
  mPid = -1;
  mHost.clientSize.reset();
  // Scripts and snapshots still waiting get their answer: there is none.
  for (const auto& [id, handler] : mScriptResults) mReceived.push_back({{"op", "evalResult"}, {"id", id}});
  for (const auto& [id, handler] : mSnapshots) mReceived.push_back({{"op", "snapshotResult"}, {"id", id}});
  // A page hidden with its host's window went with the helper; the next
  // helper's page starts in sight.
  mReceived.push_back({{"op", "visibility"}, {"visible", true}});
}

bool EditorHelperClient::Send(const json& message) {
  if (mFd < 0) return false;
  return WriteAll(protocol::EncodeLine(message));
}

bool EditorHelperClient::WriteAll(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (mFd < 0) return false;
    // MSG_NOSIGNAL keeps a vanished helper from raising SIGPIPE in the host's process.
    const ssize_t count = send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // While the helper's side is full, take in what it sends, so that
      // neither side waits for the other.
      pollfd ready{mFd, POLLIN | POLLOUT, 0};
      // A poll that times out just tries the send again.
      if (poll(&ready, 1, 1000) < 0 && errno != EINTR) {
        HelperGone();
        return false;
      }
      // ReadSome(0) drains without waiting; false means the helper is gone and HelperGone has
      // already run.
      if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadSome(0)) return false;
      continue;
    }
    HelperGone();
    return false;
  }
  return true;
}

// Reads in 64 KiB chunks until the socket would block, then queues every complete line. A negative
// waitMs passed to poll waits without limit.
bool EditorHelperClient::ReadSome(int waitMs) {
  if (mFd < 0) return false;
  if (waitMs != 0) {
    pollfd ready{mFd, POLLIN, 0};
    const int result = poll(&ready, 1, waitMs);
    if (result == 0) return true;  // nothing yet
    // An interrupted poll counts as the helper still being there.
    if (result < 0) return errno == EINTR;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(mFd, buffer, sizeof buffer);
    if (count > 0) {
      mReader.Append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file or an error: parse what came before it, then let go.
    while (auto line = mReader.NextLine()) {
      // Parsing does not throw: a malformed line yields a non-object value and is dropped, and so
      // is valid JSON that is not an object.
      json message = json::parse(*line, nullptr, false);
      if (message.is_object()) mReceived.push_back(std::move(message));
    }
    HelperGone();
    return false;
  }
  while (auto line = mReader.NextLine()) {
    json message = json::parse(*line, nullptr, false);
    if (message.is_object()) mReceived.push_back(std::move(message));
  }
  return true;
}

std::optional<json> EditorHelperClient::Request(json message, int timeoutMs) {
  // Ids come from the same counter as scripts and snapshots, so an answer can never match the
  // wrong waiter.
  const int64_t id = mNextId++;
  message["id"] = id;
  // "clipboardRead" is answered by "clipboardReadResult" with the same id; other queued lines stay
  // for ProcessIncoming.
  const std::string answerOp = message["op"].get<std::string>() + "Result";
  if (!Send(message)) return std::nullopt;
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    for (auto it = mReceived.begin(); it != mReceived.end(); ++it) {
      if ((*it)["op"] == answerOp && (*it)["id"] == id) {
        json answer = std::move(*it);
        mReceived.erase(it);
        return answer;
      }
    }
    int wait = 100;
    if (timeoutMs >= 0) {
      const long long left = end - NowMs();
      if (left <= 0) {
        Log("EditorHelper: no answer to \"" + message["op"].get<std::string>() + "\" in time");
        return std::nullopt;
      }
      // Waits in slices of at most 100 ms. With a 5000 ms timeout and 4970 ms gone, the last slice
      // is 30 ms.
      wait = static_cast<int>(std::min<long long>(left, 100));
    }
    // The helper went away; any answer it could have given is lost.
    if (!ReadSome(wait)) return std::nullopt;
  }
}

void EditorHelperClient::ProcessIncoming() {
  // A handler that calls back in here finds the outer call still working.
  if (mDispatching) return;
  // Lines queued while handlers run, for example by a Request inside a handler, are dispatched by
  // this same loop, since it runs until the queue is empty.
  mDispatching = true;
  if (mFd >= 0) ReadSome(0);
  while (!mReceived.empty()) {
    // Taken off the queue before dispatch, so a handler that throws does not get the same line
    // again.
    json message = std::move(mReceived.front());
    mReceived.pop_front();
    // The handlers are the plug-in's: what one of them throws ends that
    // line's work only, not the host or the lines after it.
    GuardEntry("EditorHelper: the helper's \"" + protocol::Text(message, "op") + "\" line", mOptions.log,
               [&] { Dispatch(message); });
  }
  mDispatching = false;
}

void EditorHelperClient::Dispatch(const json& message) {
  using protocol::Integer;
  using protocol::SmallInteger;
  using protocol::Text;
  // Unknown ops fall through every branch and are ignored.
  const std::string op = Text(message, "op");
  if (op == "message") {
    if (mOnMessage) mOnMessage(Text(message, "json"));
  } else if (op == "loaded") {
    if (mOnLoaded) mOnLoaded();
  } else if (op == "link") {
    if (mOnLink) mOnLink(Text(message, "url"));
  } else if (op == "visibility") {
    auto visible = message.find("visible");
    if (visible != message.end() && visible->is_boolean() && mOnVisibility) mOnVisibility(visible->get<bool>());
  } else if (op == "evalResult") {
    auto found = mScriptResults.find(Integer(message, "id"));
    if (found == mScriptResults.end()) return;
    // The entry is erased before the handler runs, so a handler may register a new script. A
    // repeated or unknown id finds nothing and is ignored.
    ScriptResultHandler handler = std::move(found->second);
    mScriptResults.erase(found);
    auto result = message.find("result");
    if (handler) handler(result != message.end() && result->is_string() ? std::optional(result->get<std::string>())
                                                                         : std::nullopt);
  } else if (op == "snapshotResult") {
    auto found = mSnapshots.find(Integer(message, "id"));
    if (found == mSnapshots.end()) return;
    SnapshotHandler handler = std::move(found->second);
    mSnapshots.erase(found);
    std::optional<RgbaImage> image;
    std::string bytes;
    // The decoded bytes must be exactly width × height × 4. A 2 × 3 image needs 24 bytes (48 hex
    // digits); any mismatch gives the handler no image.
    if (message.contains("hex") && protocol::FromHex(Text(message, "hex"), bytes)) {
      RgbaImage taken;
      taken.width = SmallInteger(message, "width");
      taken.height = SmallInteger(message, "height");
      if (taken.width > 0 && taken.height > 0 &&
          bytes.size() == static_cast<std::size_t>(taken.width) * static_cast<std::size_t>(taken.height) * 4) {
        taken.pixels.assign(bytes.begin(), bytes.end());
        image = std::move(taken);
      }
    }
    if (handler) handler(std::move(image));
  } else if (op == "parentSize") {
    const int width = SmallInteger(message, "width");
    const int height = SmallInteger(message, "height");
    // Non-positive sizes leave the previous report in place rather than clearing it.
    if (width > 0 && height > 0) mHost.clientSize = PixelSize{width, height};
    const int workWidth = SmallInteger(message, "workWidth");
    const int workHeight = SmallInteger(message, "workHeight");
    if (workWidth > 0 && workHeight > 0) mHost.workArea = PixelSize{workWidth, workHeight};
    // A screen's scale; anything far outside one is no scale at all.
    const double scale = protocol::Number(message, "scale", 1.0);
    // 1.5 is kept as it is, while 0, negative values and 250 all become 1.
    mHost.scale = scale > 0.0 && scale <= 100.0 ? static_cast<float>(scale) : 1.0f;
  } else if (op == "opened") {
    const long long window = Integer(message, "window");
    // Zero or negative ids mean no editor window.
    mHost.editorWindow = window > 0 ? static_cast<NativeWindow>(window) : kNoWindow;
  } else if (op == "closed") {
    // After "closed", ClientSize() reports nothing until the next "parentSize" line.
    mHost.clientSize.reset();
  } else if (op == "log") {
    Log(Text(message, "line"));
  }
}

void EditorHelperClient::LoadPage(std::string_view html) {
  // Of the WebView calls, only this one starts the helper; the others just fail to send while none
  // runs.
  if (!Start()) return;
  Send({{"op", "load"}, {"html", html}});
}

// Sent without an id, so the helper's result, if any, is never matched to anything.
void EditorHelperClient::EvaluateScript(std::string_view script) { Send({{"op", "eval"}, {"script", script}}); }

void EditorHelperClient::EvaluateScript(std::string_view script, ScriptResultHandler onResult) {
  const int64_t id = mNextId++;
  mScriptResults[id] = std::move(onResult);
  // Without a helper the answer (none) still comes later, from ProcessIncoming.
  if (!Send({{"op", "eval"}, {"script", script}, {"id", id}})) mReceived.push_back({{"op", "evalResult"}, {"id", id}});
}

void EditorHelperClient::SetBounds(int x, int y, int width, int height) {
  Send({{"op", "bounds"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

void EditorHelperClient::TakeSnapshot(SnapshotHandler onSnapshot) {
  const int64_t id = mNextId++;
  mSnapshots[id] = std::move(onSnapshot);
  // As with scripts, a failed send still gives the handler an empty answer later, through
  // ProcessIncoming.
  if (!Send({{"op", "snapshot"}, {"id", id}})) mReceived.push_back({{"op", "snapshotResult"}, {"id", id}});
}

std::filesystem::path DefaultEditorHelperPath() {
  // With no known module path, the bare program name is returned.
  const std::filesystem::path module = OwnModulePath();
  return module.empty() ? std::filesystem::path(protocol::kHelperProgramName)
                        : module.parent_path() / protocol::kHelperProgramName;
}

}  // namespace tarn::platform
