#pragma once
// A web view without a browser: it records what the bridge sends to the
// page, and the test plays the page's part (its messages, its load, the
// values its scripts return).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace tarn::platform {

class FakeWebView final : public WebView {
 public:
  struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };

  void SetMessageHandler(MessageHandler handler) override { mOnMessage = std::move(handler); }
  void SetLoadedHandler(LoadedHandler handler) override { mOnLoaded = std::move(handler); }
  void SetLinkHandler(LinkHandler handler) override { mOnLink = std::move(handler); }
  void SetVisibilityHandler(VisibilityHandler handler) override { mOnVisibility = std::move(handler); }

  void LoadPage(std::string_view html) override { loadedPages.emplace_back(html); }
  void EvaluateScript(std::string_view script) override { scripts.emplace_back(script); }
  void EvaluateScript(std::string_view script, ScriptResultHandler onResult) override {
    scripts.emplace_back(script);
    mPendingResults.push_back(std::move(onResult));
  }
  void SetBounds(int x, int y, int width, int height) override { bounds.push_back({x, y, width, height}); }
  void TakeSnapshot(SnapshotHandler onSnapshot) override { onSnapshot(snapshot); }

  // --- The page's side -------------------------------------------------------
  // The page posts a message (JSON text of the posted object).
  void PostFromPage(std::string_view json) {
    if (mOnMessage) mOnMessage(json);
  }
  // The page finished loading.
  void FinishLoading() {
    if (mOnLoaded) mOnLoaded();
  }
  // The view went out of sight (its window hidden) or came back.
  void ChangeVisibility(bool visible) {
    if (mOnVisibility) mOnVisibility(visible);
  }
  // The user followed a link out of the page.
  void FollowLink(const std::string& url) {
    if (mOnLink) mOnLink(url);
  }
  // Answers the oldest script that waits for a value; false when none waits.
  bool AnswerScript(std::optional<std::string> result) {
    if (mPendingResults.empty()) return false;
    ScriptResultHandler handler = std::move(mPendingResults.front());
    mPendingResults.pop_front();
    if (handler) handler(std::move(result));
    return true;
  }
  std::size_t ScriptsAwaitingResult() const { return mPendingResults.size(); }

  // --- What the bridge did ---------------------------------------------------
  std::vector<std::string> loadedPages;
  std::vector<std::string> scripts;  // in the order evaluated
  std::vector<Bounds> bounds;
  std::optional<RgbaImage> snapshot;  // what TakeSnapshot hands back

 private:
  MessageHandler mOnMessage;
  LoadedHandler mOnLoaded;
  LinkHandler mOnLink;
  VisibilityHandler mOnVisibility;
  std::deque<ScriptResultHandler> mPendingResults;
};

}  // namespace tarn::platform
