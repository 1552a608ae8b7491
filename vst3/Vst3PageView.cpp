/*
 * Wraps the helper client's view so that page loads wait for embedding. The loaded notice calls
 * beforeLoaded ahead of the handler.
 */
#include "vst3/Vst3PageView.h"

namespace tarn::vst3 {

Vst3PageView::Vst3PageView(platform::EditorHelperClient& client, std::function<void()> beforeLoaded)
    : ForwardingWebView(client), mClient(client), mBeforeLoaded(std::move(beforeLoaded)) {
  // The wrapper is installed even with no handler, so beforeLoaded still runs.
  SetLoadedHandler({});
}

void Vst3PageView::SetLoadedHandler(LoadedHandler handler) {
  mClient.SetLoadedHandler([this, handler = std::move(handler)] {
    if (mBeforeLoaded) mBeforeLoaded();
    if (handler) handler();
  });
}

void Vst3PageView::HelperEmbedded() {
  mEmbedded = true;
  if (!mHeldPage) return;
  const std::string page = std::move(*mHeldPage);
  mHeldPage.reset();
  mClient.LoadPage(page);
}

void Vst3PageView::LoadPage(std::string_view html) {
  if (mEmbedded) {
    mClient.LoadPage(html);
  } else {
    // A later load replaces the held page, so only the latest one is sent.
    mHeldPage.emplace(html);
  }
}

}  // namespace tarn::vst3
