#pragma once
// A web view that hands every call to another one: the base of views that
// change one or two things about a view and pass the rest through.

#include <utility>

#include "platform/WebView.h"

namespace tarn::platform {

class ForwardingWebView : public WebView {
 public:
  explicit ForwardingWebView(WebView& target) : mTarget(target) {}

  void SetMessageHandler(MessageHandler handler) override { mTarget.SetMessageHandler(std::move(handler)); }
  void SetLoadedHandler(LoadedHandler handler) override { mTarget.SetLoadedHandler(std::move(handler)); }
  void SetLinkHandler(LinkHandler handler) override { mTarget.SetLinkHandler(std::move(handler)); }
  void SetVisibilityHandler(VisibilityHandler handler) override { mTarget.SetVisibilityHandler(std::move(handler)); }
  void LoadPage(std::string_view html) override { mTarget.LoadPage(html); }
  void EvaluateScript(std::string_view script) override { mTarget.EvaluateScript(script); }
  void EvaluateScript(std::string_view script, ScriptResultHandler onResult) override {
    mTarget.EvaluateScript(script, std::move(onResult));
  }
  void SetBounds(int x, int y, int width, int height) override { mTarget.SetBounds(x, y, width, height); }
  void TakeSnapshot(SnapshotHandler onSnapshot) override { mTarget.TakeSnapshot(std::move(onSnapshot)); }

 private:
  WebView& mTarget;
};

}  // namespace tarn::platform
