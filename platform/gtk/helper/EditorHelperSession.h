#pragma once
// The editor helper's side of its conversation with the plug-in: the page
// view, its window inside the host's, and the dialogs, clipboard and key
// forwarding that the plug-in cannot do in its host's process. Everything
// runs in GTK's main loop; the socket is read and written from it without
// blocking.

#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/EditorHelperProtocol.h"
#include "platform/gtk/EmbeddedEditorWindow.h"
#include "platform/gtk/GtkFileDialogs.h"
#include "platform/gtk/GtkTextClipboard.h"
#include "platform/gtk/WebKitPageView.h"
#include "platform/gtk/X11KeyForwarder.h"

namespace tarn::platform::gtk {

class EditorHelperSession {
 public:
  // fd: the helper's end of the socket. quit: ends the main loop.
  EditorHelperSession(int fd, std::function<void()> quit);
  ~EditorHelperSession();
  EditorHelperSession(const EditorHelperSession&) = delete;
  EditorHelperSession& operator=(const EditorHelperSession&) = delete;

  // Before the process ends: lets the clipboard manager keep what was copied.
  void StoreClipboard() { mClipboard.Store(); }

 private:
  static int OnReadable(int fd, unsigned condition, void* data);
  static int OnWritable(int fd, unsigned condition, void* data);
  void ReadAvailable();
  void Handle(const nlohmann::json& message);
  void Send(const nlohmann::json& message);
  void Flush();
  void Log(const std::string& line);
  void Open(NativeWindow parent);
  void ApplyBounds();
  void ReportParent(PixelSize size);
  void Quit();

  int mFd;
  std::function<void()> mQuit;
  helper_protocol::LineReader mReader;
  std::string mOut;
  unsigned mReadWatch = 0;
  unsigned mWriteWatch = 0;
  bool mQuitting = false;

  WebKitPageView mView;
  std::unique_ptr<EmbeddedEditorWindow> mWindow;
  GtkFileDialogs mDialogs;
  GtkTextClipboard mClipboard;
  X11KeyForwarder mKeys;
  struct {
    int x = 0, y = 0, width = 0, height = 0;
  } mBounds;
};

}  // namespace tarn::platform::gtk
