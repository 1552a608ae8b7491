#pragma once
// The editor's size in an AAX host's view. The web view renders at a device
// scale factor of 1 (see AaxWebViewArguments.h), so one pixel of the page is
// one physical pixel: the page's resize requests, the editor size the host
// is told, the host's view and the saved window state are all physical
// pixels, and only the web view's bounds are divided by the window's scale,
// because the view multiplies them by it again.
//
// Everything runs on the UI thread.

#include <cstdint>
#include <optional>
#include <span>

#include "editor/bridge/EditorWindowState.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"

namespace tarn::aax {

// What the sizing asks of the rest of the editor.
class AaxEditorSizingHost {
 public:
  virtual ~AaxEditorSizingHost() = default;
  // Asks the host's view container for a view of width x height physical
  // pixels; false when there is no container.
  virtual bool RequestViewSize(int width, int height) = 0;
  // The web view's bounds before the view's own scaling by the window's
  // scale, zoom 1.
  virtual void SetWebViewBounds(double width, double height) = 0;
  // The window state, in physical pixels: see the Vst3 counterpart.
  virtual void NoteEditorSize(int width, int height) = 0;
  virtual void StartEditorSizeWatch() = 0;
  virtual void FinishWindowState(std::optional<platform::PixelSize> finalPhysical) = 0;
};

class AaxEditorSizing {
 public:
  static constexpr int kDefaultWidth = editor::kDefaultEditorWidth;
  static constexpr int kDefaultHeight = editor::kDefaultEditorHeight;
  static constexpr int kMinWidth = editor::kMinEditorWidth;
  static constexpr int kMinHeight = editor::kMinEditorHeight;
  static constexpr int kMaxSize = editor::kMaxEditorSize;

  AaxEditorSizing(const platform::NativeWindows& windows, AaxEditorSizingHost& host);

  // The host created a view container with window parent: the web view's
  // start-up arguments get the scale factor 1 (before the caller starts
  // the web view), and the web view is sized to the editor size.
  void PrepareWebViewArguments();
  void OpenWindow(platform::NativeWindow parent, bool webViewOpened);
  // The host deleted the view container: the final size is saved.
  void CloseWindow();
  // The web view covers width x height physical pixels of the window.
  void SetWebViewPhysicalSize(int width, int height);
  // The framework's parent-resize notification (AAX hosts never send it).
  void OnParentWindowResize(int width, int height);
  // The page's resize request: two little-endian int32, physical pixels.
  bool ResizeEditor(std::span<const uint8_t> payload);
  // The same request as two numbers (the editor bridge has read them).
  bool ResizeEditor(int width, int height);
  // The size the window-state watch compares (physical; no division by the
  // scale): the window's positive client size, else nothing.
  std::optional<platform::PixelSize> WatchedClientSize() const;

  // What the host is told as the view size.
  platform::PixelSize EditorSize() const { return mEditorSize; }
  // LoadWindowState: the saved (physical) size.
  void SetEditorSize(platform::PixelSize size) { mEditorSize = size; }
  platform::NativeWindow Parent() const { return mParent; }

 private:
  void EditorResize(int width, int height);

  const platform::NativeWindows& mWindows;
  AaxEditorSizingHost& mHost;
  platform::PixelSize mEditorSize{kDefaultWidth, kDefaultHeight};
  platform::NativeWindow mParent = platform::kNoWindow;
};

}  // namespace tarn::aax
