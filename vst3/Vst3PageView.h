#pragma once
// The editor page's web view as the editor bridge sees it in a VST3 host:
// the editor helper's view, with two differences. The page (half a
// megabyte) is held back until the helper has embedded its window and
// reads its socket, so that the host's UI thread never waits for the
// helper's start-up; and the page's "loaded" notice reaches the editor's
// sizing before the bridge, which then sends the page its values.

#include <functional>
#include <optional>
#include <string>

#include "platform/EditorHelperClient.h"
#include "platform/ForwardingWebView.h"

namespace tarn::vst3 {

class Vst3PageView final : public platform::ForwardingWebView {
 public:
  Vst3PageView(platform::EditorHelperClient& client, std::function<void()> beforeLoaded);

  // The helper has embedded its window: a page held back goes now.
  void HelperEmbedded();

  void SetLoadedHandler(LoadedHandler handler) override;
  void LoadPage(std::string_view html) override;

 private:
  platform::EditorHelperClient& mClient;
  std::function<void()> mBeforeLoaded;
  bool mEmbedded = false;
  std::optional<std::string> mHeldPage;
};

}  // namespace tarn::vst3
