#pragma once
// The plug-in's side of the editor helper (Linux): the editor runs in
// tarnwick-editor-helper, a program of ours with GTK and WebKitGTK, whose
// window is embedded in the window the host gives; this side speaks to it
// over a socket and links neither GTK nor WebKit, so the host's process is
// left as it was.
//
// The client is the editor's web view, and it serves the file dialogs, the
// clipboard, key forwarding and the host window's size through the helper
// (Dialogs(), ClipboardText(), Keys(), Windows()).
//
// Everything runs on the host's UI thread. The helper's answers arrive on
// the socket: register Fd() with the host's run loop and call
// ProcessIncoming() when it is readable, and on every idle tick as well;
// handlers run from there. File dialogs, clipboard and key requests wait
// for the helper's answer (a dialog until the user has answered it), while
// messages that arrive meanwhile wait for the next ProcessIncoming().

#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Clipboard.h"
#include "platform/EditorHelperProtocol.h"
#include "platform/FileDialogs.h"
#include "platform/KeyForwarder.h"
#include "platform/LogSink.h"
#include "platform/NativeWindows.h"
#include "platform/WebView.h"

namespace tarn::platform {

class EditorHelperClient final : public WebView {
 public:
  struct Options {
    // The helper program; see DefaultEditorHelperPath().
    std::filesystem::path helperPath;
    LogSink log;
    // How long a clipboard or key request may wait for the helper.
    int answerTimeoutMs = 5000;
  };

  explicit EditorHelperClient(Options options);
  // Closes the helper (Close()).
  ~EditorHelperClient() override;
  EditorHelperClient(const EditorHelperClient&) = delete;
  EditorHelperClient& operator=(const EditorHelperClient&) = delete;

  // Starts the helper when it is not running, e.g. before the host gives a
  // window, so that the page is ready sooner. False (and a log line) when
  // it cannot be started.
  bool Start();
  bool IsRunning() const { return mPid > 0; }
  // Embeds the editor into parent, the host's window (an X11 window id),
  // starting the helper first when needed. The editor fills the parent
  // until SetBounds says otherwise.
  bool Open(NativeWindow parent);
  // Asks the helper to end, waits up to a second, then ends it.
  void Close();
  // Open(parent) as a web view of its own, for a bridge that opens one web
  // view per editor window: the view forwards to this client and closes
  // the helper when it is destroyed. Null when the helper cannot be
  // started or embedded. The client must outlive the view.
  std::unique_ptr<WebView> OpenView(NativeWindow parent);

  // The socket, for the host's run loop; -1 while no helper runs.
  int Fd() const { return mFd; }
  // Reads what the helper sent, without waiting, and runs the handlers.
  void ProcessIncoming();

  FileDialogs& Dialogs() { return *mDialogs; }
  Clipboard& ClipboardText() { return *mClipboard; }
  KeyForwarder& Keys() { return *mKeys; }
  // The host window's client size and scale, as the helper last reported
  // them (a report follows every change of the host window's size).
  NativeWindows& Windows() { return *mWindows; }

  // WebView. Calls while no helper runs start it (LoadPage) or do nothing.
  void SetMessageHandler(MessageHandler handler) override { mOnMessage = std::move(handler); }
  void SetLoadedHandler(LoadedHandler handler) override { mOnLoaded = std::move(handler); }
  void SetLinkHandler(LinkHandler handler) override { mOnLink = std::move(handler); }
  void SetVisibilityHandler(VisibilityHandler handler) override { mOnVisibility = std::move(handler); }
  void LoadPage(std::string_view html) override;
  void EvaluateScript(std::string_view script) override;
  void EvaluateScript(std::string_view script, ScriptResultHandler onResult) override;
  void SetBounds(int x, int y, int width, int height) override;
  void TakeSnapshot(SnapshotHandler onSnapshot) override;

  // What the helper reported of the host window.
  struct HostWindow {
    NativeWindow parent = kNoWindow;
    std::optional<PixelSize> clientSize;
    std::optional<PixelSize> workArea;  // of the screen the parent is on
    float scale = 1.0f;
    NativeWindow editorWindow = kNoWindow;  // the helper's window inside parent
  };
  const HostWindow& Host() const { return mHost; }

  // A request that waits for its answer: the answer, or nothing when the
  // helper went or did not answer within timeoutMs (-1: no limit).
  std::optional<nlohmann::json> Request(nlohmann::json message, int timeoutMs);

 private:
  bool Send(const nlohmann::json& message);
  bool WriteAll(const std::string& bytes);
  // Reads what is there (waiting up to waitMs for the first byte); false
  // when the helper is gone.
  bool ReadSome(int waitMs);
  void Dispatch(const nlohmann::json& message);
  void HelperGone();
  void Log(const std::string& line) const;

  Options mOptions;
  pid_t mPid = -1;
  int mFd = -1;
  int64_t mNextId = 1;
  helper_protocol::LineReader mReader;
  std::deque<nlohmann::json> mReceived;  // read, not yet dispatched
  bool mDispatching = false;
  HostWindow mHost;

  MessageHandler mOnMessage;
  LoadedHandler mOnLoaded;
  LinkHandler mOnLink;
  VisibilityHandler mOnVisibility;
  std::map<int64_t, ScriptResultHandler> mScriptResults;
  std::map<int64_t, SnapshotHandler> mSnapshots;

  std::unique_ptr<FileDialogs> mDialogs;
  std::unique_ptr<Clipboard> mClipboard;
  std::unique_ptr<KeyForwarder> mKeys;
  std::unique_ptr<NativeWindows> mWindows;
};

// The helper program beside the library (or program) this code is linked
// into: a plug-in's bundle carries it next to its shared library.
std::filesystem::path DefaultEditorHelperPath();

}  // namespace tarn::platform
