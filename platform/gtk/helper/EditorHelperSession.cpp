/*
 * Serves the plug-in's requests from inside GTK's main loop over a nonblocking socket that carries
 * one JSON object per line. A read watch feeds bytes to the line reader; ReadAvailable parses each
 * complete line, and Handle dispatches it by its "op" to the page view, the embedded window, the
 * file dialogs, the clipboard or the key forwarder, echoing the request's "id" in any answer. Send
 * queues encoded lines in mOut, and Flush writes what the socket takes now; a write watch exists
 * only while bytes remain. Quit is one-way: it sets mQuitting, so later Sends are dropped and no
 * further line is handled.
 */
#include "platform/gtk/helper/EditorHelperSession.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/Utf8.h"
#include "platform/gtk/X11Windows.h"

namespace tarn::platform::gtk {

using nlohmann::json;
using helper_protocol::Flag;
using helper_protocol::Integer;
using helper_protocol::Text;

namespace {

// Missing or wrongly typed lists are skipped rather than rejected. A non-array "filters" gives no
// filters, and a non-object entry is passed over. A non-string pattern is dropped, and a filter
// left with no patterns is still added under its label.
FileDialogRequest DialogRequest(const json& message) {
  FileDialogRequest request;
  request.owner = static_cast<NativeWindow>(Integer(message, "owner"));
  request.title = Text(message, "title");
  request.initialFolder = BytesFromUtf8Name(Text(message, "folder"));
  request.proposedName = Text(message, "name");
  request.defaultExtension = Text(message, "extension");
  // Only a true flag changes saveExtension; otherwise it keeps FileDialogRequest's own default.
  if (Flag(message, "keepOtherExtension")) request.saveExtension = SaveExtension::kWhenNone;
  if (auto filters = message.find("filters"); filters != message.end() && filters->is_array()) {
    for (const json& entry : *filters) {
      if (!entry.is_object()) continue;
      FileFilter filter;
      filter.label = Text(entry, "label");
      if (auto patterns = entry.find("patterns"); patterns != entry.end() && patterns->is_array()) {
        for (const json& pattern : *patterns) {
          if (pattern.is_string()) filter.patterns.push_back(pattern.get<std::string>());
        }
      }
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

}  // namespace

// The loggers handed to mView and mKeys call Send, which uses mOut and mQuitting. Those members
// are declared before mView and mKeys, so they are built first. The event handlers are set before
// "ready" is sent, so no view event goes unreported once the plug-in hears from us.
EditorHelperSession::EditorHelperSession(int fd, std::function<void()> quit)
    : mFd(fd),
      mQuit(std::move(quit)),
      mView([this](const std::string& line) { Log(line); }),
      mKeys([this](const std::string& line) { Log(line); }) {
  // The fd is made nonblocking before any watch runs, so that read and send return EAGAIN instead
  // of stalling the main loop.
  g_unix_set_fd_nonblocking(mFd, TRUE, nullptr);
  // HUP and ERR are watched as well, so that a hang-up wakes ReadAvailable; its read then returns
  // 0 or an error, and it quits.
  mReadWatch = g_unix_fd_add(mFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             reinterpret_cast<GUnixFDSourceFunc>(&EditorHelperSession::OnReadable), this);
  mView.SetMessageHandler([this](std::string_view text) { Send({{"op", "message"}, {"json", text}}); });
  mView.SetLoadedHandler([this] { Send({{"op", "loaded"}}); });
  mView.SetLinkHandler([this](const std::string& url) { Send({{"op", "link"}, {"url", url}}); });
  mView.SetVisibilityHandler([this](bool visible) { Send({{"op", "visibility"}, {"visible", visible}}); });
  Send({{"op", "ready"}});
}

// Both sources are removed so that GLib never calls back with a destroyed this. The window is
// reset before any member is destroyed, while mDialogs, mClipboard and mKeys, which are declared
// after it, still exist.
EditorHelperSession::~EditorHelperSession() {
  if (mReadWatch != 0) g_source_remove(mReadWatch);
  if (mWriteWatch != 0) g_source_remove(mWriteWatch);
  mWindow.reset();
}

int EditorHelperSession::OnReadable(int, unsigned, void* data) {
  static_cast<EditorHelperSession*>(data)->ReadAvailable();
  return G_SOURCE_CONTINUE;
}

// mWriteWatch is cleared before the source is removed, so that Send adds a new watch next time and
// the destructor never removes a source id that is already gone.
int EditorHelperSession::OnWritable(int, unsigned, void* data) {
  auto* self = static_cast<EditorHelperSession*>(data);
  self->Flush();
  if (!self->mOut.empty()) return G_SOURCE_CONTINUE;
  self->mWriteWatch = 0;
  return G_SOURCE_REMOVE;
}

// Drains the socket until EAGAIN, and only then handles complete lines. On end of file or any
// other error it quits at once, so lines buffered in the same call are not handled.
void EditorHelperSession::ReadAvailable() {
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(mFd, buffer, sizeof buffer);
    if (count > 0) {
      mReader.Append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The plug-in went (or closed its end): nothing is left to serve.
    Quit();
    return;
  }
  while (auto line = mReader.NextLine()) {
    // With exceptions off, invalid JSON yields a discarded value instead of throwing. The
    // is_object check therefore rejects both bad text and non-object values.
    json message = json::parse(*line, nullptr, false);
    if (!message.is_object()) {
      Log("EditorHelper: ignoring a line that is not a JSON object");
      continue;
    }
    Handle(message);
    // After a "quit" request, or after the window closes, the lines still in the reader are left
    // unhandled.
    if (mQuitting) return;
  }
}

void EditorHelperSession::Handle(const json& message) {
  const std::string op = Text(message, "op");
  // The id is copied as a json value, and it is null when absent. "eval" and "forwardKey" answer
  // only when it is not null; the other requests answer even with a null id.
  const json id = message.contains("id") ? message["id"] : json();
  if (op == "load") {
    mView.LoadPage(Text(message, "html"));
  } else if (op == "eval") {
    if (id.is_null()) {
      mView.EvaluateScript(Text(message, "script"));
    } else {
      // The id is captured by value because the callback runs after this message is gone.
      mView.EvaluateScript(Text(message, "script"), [this, id](std::optional<std::string> result) {
        Send({{"op", "evalResult"}, {"id", id}, {"result", result ? json(*result) : json()}});
      });
    }
  } else if (op == "open") {
    Open(static_cast<NativeWindow>(Integer(message, "parent")));
  } else if (op == "bounds") {
    // Bounds are stored in logical units even before a window exists; Open applies them later.
    mBounds = {static_cast<int>(Integer(message, "x")), static_cast<int>(Integer(message, "y")),
               static_cast<int>(Integer(message, "width")), static_cast<int>(Integer(message, "height"))};
    ApplyBounds();
  } else if (op == "snapshot") {
    mView.TakeSnapshot([this, id](std::optional<RgbaImage> image) {
      json answer = {{"op", "snapshotResult"}, {"id", id}};
      if (image) {
        answer["width"] = image->width;
        answer["height"] = image->height;
        // The pixels are sent as hex text. When the snapshot fails, the answer carries only the op
        // and the id.
        answer["hex"] = helper_protocol::ToHex(image->pixels.data(), image->pixels.size());
      }
      Send(answer);
    });
  } else if (op == "fileDialog") {
    const std::string mode = Text(message, "mode");
    const FileDialogRequest request = DialogRequest(message);
    // The dialog call returns only with its outcome, so the answer goes out after the dialog has
    // closed; an empty result becomes a null "path".
    const std::optional<std::filesystem::path> path = mode == "save"     ? mDialogs.SaveFile(request)
                                                      : mode == "folder" ? mDialogs.PickFolder(request)
                                                                         : mDialogs.OpenFile(request);
    Send({{"op", "fileDialogResult"}, {"id", id}, {"path", path ? json(Utf8NameFromBytes(path->native())) : json()}});
  } else if (op == "clipboardWrite") {
    Send({{"op", "clipboardWriteResult"}, {"id", id}, {"ok", mClipboard.WriteText(Text(message, "text"))}});
  } else if (op == "clipboardRead") {
    std::string text;
    const bool ok = mClipboard.ReadText(text);
    Send({{"op", "clipboardReadResult"}, {"id", id}, {"ok", ok}, {"text", text}});
  } else if (op == "forwardKey") {
    KeyEvent event;
    event.keyDown = Flag(message, "keyDown");
    event.code = Text(message, "code");
    event.key = Text(message, "key");
    event.keyCode = static_cast<int>(Integer(message, "keyCode"));
    event.repeat = Flag(message, "repeat");
    event.shift = Flag(message, "shift");
    event.ctrl = Flag(message, "ctrl");
    event.alt = Flag(message, "alt");
    event.meta = Flag(message, "meta");
    const bool ok = mKeys.Forward(static_cast<NativeWindow>(Integer(message, "window")), event);
    if (!id.is_null()) Send({{"op", "forwardKeyResult"}, {"id", id}, {"ok", ok}});
  } else if (op == "quit") {
    Quit();
  } else {
    Log("EditorHelper: unknown request \"" + op + "\"");
  }
}

// A second "open" replaces mWindow, which destroys the previous window. The close callback reports
// "closed" and ends the helper.
void EditorHelperSession::Open(NativeWindow parent) {
  mWindow = std::make_unique<EmbeddedEditorWindow>(
      mView.Widget(), [this](PixelSize size) { ReportParent(size); },
      [this] {
        Send({{"op", "closed"}});
        Quit();
      });
  // A host that hides its plug-in window keeps the view attached: the page
  // is then unmapped, so that it draws nothing until it is seen again.
  mWindow->SetViewableHandler([this](bool viewable) { mView.SetShown(viewable); });
  // A parent that no longer exists ends the session: the window is dropped, "closed" is sent, and
  // the helper quits.
  if (!mWindow->Embed(parent)) {
    Log("EditorHelper: the host window " + std::to_string(parent) + " does not exist");
    mWindow.reset();
    Send({{"op", "closed"}});
    Quit();
    return;
  }
  if (mBounds.width > 0 && mBounds.height > 0) ApplyBounds();
  Send({{"op", "opened"}, {"window", mWindow->Handle()}});
}

// The view gets logical bounds clamped to the screen's logical size. The window gets the physical
// size of the view's bottom-right corner. For example, with scale 1.5, a 1920x1080 screen and
// bounds 0,20,2000,600, the screen is 1280x720 logical, so the view is 1280x600. The window is
// then physical(1280)=1920 by physical(620)=930.
void EditorHelperSession::ApplyBounds() {
  if (mBounds.width <= 0 || mBounds.height <= 0) return;
  const float scale = DisplayScale();
  // Adding 0.5 before truncating rounds a non-negative value to the nearest pixel; 930.5 becomes
  // 930 and 1920.5 becomes 1920.
  auto physical = [scale](int logical) { return static_cast<int>(static_cast<float>(logical) * scale + 0.5f); };
  // The page's view no larger than the screen either (its drawing is kept
  // at the view's size).
  int width = mBounds.width;
  int height = mBounds.height;
  if (const std::optional<PixelSize> screen = ScreenSize()) {
    // max(1, ...) keeps the limit at least 1 when the screen divided by the scale truncates to 0.
    width = std::min(width, std::max(1, static_cast<int>(static_cast<float>(screen->width) / scale)));
    height = std::min(height, std::max(1, static_cast<int>(static_cast<float>(screen->height) / scale)));
  }
  mView.SetBounds(mBounds.x, mBounds.y, width, height);
  // Without a window only the view is sized; Open calls this again once it has embedded.
  if (!mWindow) return;
  mWindow->Resize({physical(mBounds.x + width), physical(mBounds.y + height)});
}

void EditorHelperSession::ReportParent(PixelSize size) {
  json report = {{"op", "parentSize"}, {"width", size.width}, {"height", size.height}, {"scale", DisplayScale()}};
  if (mWindow) {
    // X11NativeWindows declares no data members, so a temporary serves. The work size is added
    // only when a window exists and the query answers.
    if (const std::optional<PixelSize> room = X11NativeWindows().LargestClientSize(mWindow->Parent())) {
      report["workWidth"] = room->width;
      report["workHeight"] = room->height;
    }
  }
  Send(report);
}

void EditorHelperSession::Log(const std::string& line) { Send({{"op", "log"}, {"line", line}}); }

// After quitting nothing is queued. Otherwise the line is written at once if possible, and a
// single write watch is added only for what is left over.
void EditorHelperSession::Send(const json& message) {
  if (mQuitting) return;
  mOut += helper_protocol::EncodeLine(message);
  Flush();
  if (!mOut.empty() && mWriteWatch == 0) {
    mWriteWatch = g_unix_fd_add(mFd, G_IO_OUT, reinterpret_cast<GUnixFDSourceFunc>(&EditorHelperSession::OnWritable),
                                this);
  }
}

void EditorHelperSession::Flush() {
  std::size_t sent = 0;
  while (sent < mOut.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process. MSG_DONTWAIT keeps the send from blocking.
    const ssize_t count = send(mFd, mOut.data() + sent, mOut.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      mOut.clear();  // the plug-in is gone; the read side notices and quits
      return;
    }
  }
  // Only the bytes sent are erased, so a partial write leaves the rest in order for the next
  // Flush.
  mOut.erase(0, sent);
}

// The flush runs before mQuitting is set. It writes only what the socket takes without waiting.
void EditorHelperSession::Quit() {
  if (mQuitting) return;
  Flush();
  mQuitting = true;
  if (mQuit) mQuit();
}

}  // namespace tarn::platform::gtk
