#pragma once
// The editor page in WebKitGTK, in this process (the standalone program,
// and the editor helper that plug-in builds start).
//
// The page is served from memory under the scheme "tarnwick" at
// tarnwick://editor/index.html: nothing is read from disk, and a file
// planted anywhere cannot take its place. The page posts its messages
// through the script message handler "tarnwick"
// (window.webkit.messageHandlers.tarnwick.postMessage(obj)). Only pages of
// the origin tarnwick://editor are heard; the view loads no frame of any
// other origin, and a link the user follows out of the page (or a window it
// opens) goes to the link handler when it is an https address.

#include <memory>
#include <string>

#include "platform/LogSink.h"
#include "platform/WebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tarn::platform::gtk {

class WebKitPageView final : public WebView {
 public:
  static constexpr const char* kScheme = "tarnwick";
  static constexpr const char* kOrigin = "tarnwick://editor";
  static constexpr const char* kPageUri = "tarnwick://editor/index.html";

  // GTK must be started (StartGtk).
  explicit WebKitPageView(LogSink log = {});
  ~WebKitPageView() override;
  WebKitPageView(const WebKitPageView&) = delete;
  WebKitPageView& operator=(const WebKitPageView&) = delete;

  // The widget to put into a window: a layout that holds the web view at
  // the bounds given to SetBounds. It asks for no size of its own, so the
  // window around it stays free to shrink.
  GtkWidget* Widget() const;
  // The browser itself, for tests and for giving it the keyboard focus.
  WebKitWebView* NativeView() const;

  void SetMessageHandler(MessageHandler handler) override;
  void SetLoadedHandler(LoadedHandler handler) override;
  void SetLinkHandler(LinkHandler handler) override;
  void SetVisibilityHandler(VisibilityHandler handler) override;
  // For an owner that knows the view cannot be seen although GTK thinks it
  // can (a window inside a host's hidden one): a view not shown is unmapped,
  // so WebKit draws nothing and the page's animation frames stop.
  void SetShown(bool shown);
  void LoadPage(std::string_view html) override;
  void EvaluateScript(std::string_view script) override;
  void EvaluateScript(std::string_view script, ScriptResultHandler onResult) override;
  void SetBounds(int x, int y, int width, int height) override;
  void TakeSnapshot(SnapshotHandler onSnapshot) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> mImpl;
};

}  // namespace tarn::platform::gtk
