/*
 * Keeps the editor's size in physical pixels and turns it into the host's view size, the web
 * view's bounds and the saved window state. OpenWindow fits the stored size to the screen, and
 * CloseWindow hands the final client size to the host. Both resize paths go through EditorResize,
 * which asks the host's container only when the size changes. PrepareWebViewArguments has to run
 * before the web view starts, so that its scale factor is 1.
 */
#include "aax/AaxEditorSizing.h"

#include <algorithm>

#include "aax/AaxWebViewArguments.h"
#include "core/base/Log.h"
#include "editor/bridge/ResizeRequest.h"

namespace tarn::aax {

namespace {

using platform::PixelSize;

}  // namespace

AaxEditorSizing::AaxEditorSizing(const platform::NativeWindows& windows, AaxEditorSizingHost& host)
    : mWindows(windows), mHost(host) {}

void AaxEditorSizing::PrepareWebViewArguments() { ForceWebViewScaleFactorOne(); }

void AaxEditorSizing::OpenWindow(platform::NativeWindow parent, bool webViewOpened) {
  mParent = parent;
  // Physical pixels throughout: the screen's room as it is.
  if (const std::optional<PixelSize> room = mWindows.LargestClientSize(parent)) {
    // Fitted with scale 1 because the room and the editor size are both physical. When fitting
    // shrinks the size, the smaller size is requested from the host and stored before the web view
    // is sized.
    const PixelSize fitted = editor::FitToScreen(mEditorSize, *room, 1.0f);
    if (fitted != mEditorSize) {
      Log("OpenWindow: the editor size %dx%d does not fit the screen (%dx%d phys), asking for %dx%d",
          mEditorSize.width, mEditorSize.height, room->width, room->height, fitted.width, fitted.height);
      EditorResize(fitted.width, fitted.height);
    }
  }
  Log("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", platform::AsPointer(parent), mEditorSize.width,
      mEditorSize.height, webViewOpened ? platform::AsPointer(parent) : nullptr);
  // Runs even when the screen's room is unknown, so the web view always gets the stored size.
  SetWebViewPhysicalSize(mEditorSize.width, mEditorSize.height);
}

void AaxEditorSizing::CloseWindow() {
  // Reads the client size before mParent is cleared, since WatchedClientSize gives nothing without
  // a parent.
  mHost.FinishWindowState(WatchedClientSize());
  mParent = platform::kNoWindow;
}

void AaxEditorSizing::SetWebViewPhysicalSize(int width, int height) {
  // The view multiplies its bounds by the window's scale: divide first.
  double f = 1.0;
  if (mParent != platform::kNoWindow) {
    const float scale = mWindows.Scale(mParent);
    // A scale of zero or less leaves the factor at 1. At scale 2, a 1000x600 editor gets bounds
    // 500x300, which the view multiplies back to 1000x600.
    if (scale > 0.0f) f = 1.0 / static_cast<double>(scale);
  }
  mHost.SetWebViewBounds(width * f, height * f);
}

void AaxEditorSizing::OnParentWindowResize(int width, int height) {
  Log("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height, platform::AsPointer(mParent));
  SetWebViewPhysicalSize(width, height);
  // The host is told the window's actual client size, not the arguments, and is told nothing when
  // that size is unknown or not positive.
  if (const std::optional<PixelSize> client = WatchedClientSize()) mHost.NoteEditorSize(client->width, client->height);
}

bool AaxEditorSizing::ResizeEditor(std::span<const uint8_t> payload) {
  const auto requested = editor::ReadResizeRequest(payload);
  // An unreadable payload refuses the request and returns false; a readable one always returns
  // true.
  return requested && ResizeEditor(requested->width, requested->height);
}

bool AaxEditorSizing::ResizeEditor(int width, int height) {
  // Out-of-range sizes are clamped, not refused: a width below kMinWidth becomes kMinWidth, and
  // any side above kMaxSize becomes kMaxSize.
  const int w = std::clamp<int>(width, kMinWidth, kMaxSize);
  const int h = std::clamp<int>(height, kMinHeight, kMaxSize);
  Log("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", w, h, w, h, mEditorSize.width,
      mEditorSize.height);
  // An unchanged size returns before the host or the web view is touched, and it starts no size
  // watch.
  if (PixelSize{w, h} == mEditorSize) return true;
  EditorResize(w, h);
  Log("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mEditorSize.width, mEditorSize.height);
  SetWebViewPhysicalSize(w, h);
  // The watch starts only after both the host's view and the web view were given the new size.
  mHost.StartEditorSizeWatch();
  return true;
}

std::optional<PixelSize> AaxEditorSizing::WatchedClientSize() const {
  if (mParent == platform::kNoWindow) return std::nullopt;
  const std::optional<PixelSize> client = mWindows.ClientSize(mParent);
  if (!client || client->width <= 0 || client->height <= 0) return std::nullopt;
  return client;
}

void AaxEditorSizing::EditorResize(int width, int height) {
  // Without a view container only the size is recorded.
  if (PixelSize{width, height} != mEditorSize) mHost.RequestViewSize(width, height);
  mEditorSize = {width, height};
}

}  // namespace tarn::aax
