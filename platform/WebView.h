#pragma once
// The embedded browser that shows the editor page, as the editor bridge
// sees it: the page goes in as bytes, scripts go in as text, the page's
// messages come out as JSON text.
//
// The page is served from memory under the view's own origin; nothing is
// read from disk. Only the page at that origin can post messages: a
// message from any other origin is dropped, and the view never navigates
// to another origin. A link the user follows out of the page (or a window
// it tries to open) is refused and handed to the link handler, which may
// open it in the user's browser.
//
// Every call and every handler runs on the UI thread. Handlers are set
// before LoadPage and may be replaced at any time; an empty handler drops
// what it would have received.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::platform {

// Pixels of a snapshot: width x height RGBA quadruples, rows top to bottom,
// alpha not premultiplied.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

class WebView {
 public:
  // One message the page posted: the JSON text of the posted object.
  using MessageHandler = std::function<void(std::string_view json)>;
  // The page (and its scripts) finished loading.
  using LoadedHandler = std::function<void()>;
  // The page tried to leave its origin or open a window; the view refused.
  using LinkHandler = std::function<void(const std::string& url)>;
  // A script's value: a string as it is, any other value as JSON text;
  // nothing for undefined, null, or a script that threw.
  using ScriptResultHandler = std::function<void(std::optional<std::string> result)>;
  // The visible part of the page; nothing when no snapshot could be taken.
  using SnapshotHandler = std::function<void(std::optional<RgbaImage> image)>;
  // The view came into sight (true) or went out of it: its window was
  // hidden, minimised, or unmapped with a window around it.
  using VisibilityHandler = std::function<void(bool visible)>;

  virtual ~WebView() = default;

  virtual void SetMessageHandler(MessageHandler handler) = 0;
  virtual void SetLoadedHandler(LoadedHandler handler) = 0;
  virtual void SetLinkHandler(LinkHandler handler) = 0;
  // A view that cannot tell never calls it: it counts as always visible.
  virtual void SetVisibilityHandler(VisibilityHandler /*handler*/) {}

  // Shows html (one UTF-8 document; the view keeps its own copy) as the
  // page at the view's origin, replacing any page shown before. There is no
  // size limit.
  virtual void LoadPage(std::string_view html) = 0;

  // Runs a script in the page without waiting for it. There is no length
  // limit: a script of megabytes arrives whole. Scripts run in the order
  // they were given.
  virtual void EvaluateScript(std::string_view script) = 0;
  // The same, and calls onResult with the script's value later.
  virtual void EvaluateScript(std::string_view script, ScriptResultHandler onResult) = 0;

  // Places the view in its window: position and size in logical pixels.
  // The view scales them by its window's scale (NativeWindows::Scale), and
  // the page sees one CSS pixel per logical pixel.
  virtual void SetBounds(int x, int y, int width, int height) = 0;

  // Takes a picture of what the view shows, for screenshots.
  virtual void TakeSnapshot(SnapshotHandler onSnapshot) = 0;
};

}  // namespace tarn::platform
