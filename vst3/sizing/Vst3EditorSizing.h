#pragma once
// The editor's size inside a VST3 host's window.
//
// The host owns the window, decides its size and speaks in physical pixels;
// some hosts scale the size the plug-in reports by the display's DPI and
// some do not. The editor keeps its size in logical pixels (as the page and
// the window-state file do), converts with the host window's scale
// (DPI / 96) and follows the host window by reading its client size on
// every idle tick rather than trusting the host's size notifications. On
// attaching it asks the host for another size in two situations: a first
// attach on a scaled display where the host came up at the default size
// taken as physical pixels, at the minimum taken as physical pixels, or
// below the minimum; and a reopened editor whose host window does not match
// the size stored for it. A correction made while the page still loads is
// asked for again once the page has loaded, since hosts often drop a
// resize request made right after attaching. A size read from the file,
// and the default where there is none, come held to the whole screen
// (before the host first asks getSize); after each attach, a stored size
// that the work area of the host window's monitor cannot show whole is
// brought within it.
//
// Everything runs on the UI thread; nothing here is locked.

#include <cstdint>
#include <optional>
#include <span>

#include "editor/bridge/EditorWindowState.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"

namespace tarn::vst3 {

// What the sizing asks of the rest of the editor.
class EditorSizingHost {
 public:
  virtual ~EditorSizingHost() = default;
  // Asks the host, through the view's frame, to resize the view to
  // (0, 0, width, height) physical pixels.
  virtual void RequestHostResize(int width, int height) = 0;
  // Places the web view at (0, 0, width, height) logical pixels, zoom 1
  // (the view scales them by the window's scale).
  virtual void SetWebViewBounds(int width, int height) = 0;
  // The window state: the editor now has this logical size (arms the
  // debounced save).
  virtual void NoteEditorSize(int width, int height) = 0;
  // The window state: follow the window's size for a while after the page
  // asked for a size.
  virtual void StartEditorSizeWatch() = 0;
  // The window state on closing: when a save is pending or the size watch
  // is armed, finalLogical (the host window's client size divided by its
  // scale, nothing when it cannot be read) becomes the pending size if it
  // differs, and the save is forced; then the size watch is disarmed.
  virtual void FinishWindowState(std::optional<platform::PixelSize> finalLogical) = 0;
};

// The host-size state with its values at construction.
struct HostSizeState {
  bool hostAttachChecked = false;  // the first-attach check ran or was skipped; never cleared
  int32_t storedLogicalWidth = 1420;
  int32_t storedLogicalHeight = 900;
  bool hasStoredSize = false;  // the stored size came from the file, the page or the host window
  bool reopenHadSize = false;  // hasStoredSize as it was when the editor opened
  bool reopenPending = false;
  int32_t lastClientWidth = 0;  // physical, at the last plain resize
  int32_t lastClientHeight = 0;
  float lastScale = 0.0f;
  bool preAttachPending = false;  // a positive size arrived before any attach; never cleared
  int32_t preAttachWidth = 0;
  int32_t preAttachHeight = 0;
  bool deferredHostResize = false;  // a reopen correction to ask for again once the page loaded
  int32_t deferredWidth = 0;
  int32_t deferredHeight = 0;
  bool screenCheckPending = false;  // the opened size is yet to be checked against the screen
};

class Vst3EditorSizing {
 public:
  static constexpr int kDefaultWidth = editor::kDefaultEditorWidth;
  static constexpr int kDefaultHeight = editor::kDefaultEditorHeight;
  static constexpr int kMinWidth = editor::kMinEditorWidth;
  static constexpr int kMinHeight = editor::kMinEditorHeight;
  static constexpr int kMaxSize = editor::kMaxEditorSize;

  Vst3EditorSizing(const platform::NativeWindows& windows, EditorSizingHost& host);

  // At construction, from the window-state file: a valid (clamped) size.
  void SeedStoredSize(int width, int height);
  // At construction: the default size as the window state held it to the
  // screen (the default itself where the screen shows it whole). The view
  // reports it until the editor has a size of its own, a state load returns
  // to it, and the first-attach checks take it for the default.
  void HoldDefaultSize(int width, int height);
  // A state load was accepted: the editor returns to the default size.
  void ResetAfterStateLoad();

  // The view was attached to parent: the editor's size is the stored
  // logical size and the reopen check is armed. The caller opens the web
  // view in parent first.
  void OpenWindow(platform::NativeWindow parent, bool webViewOpened);
  // The view was removed: the final size is saved and the view reports the
  // stored logical size again.
  void CloseWindow();
  // The host's onSize: recorded before an attach, else left to the next
  // poll (the window's own size is what counts).
  void ForwardHostResize(int width, int height);
  // Every idle tick (and when the page has loaded).
  void PollHostWindowSize();
  void OnParentWindowResize(int width, int height);
  // The host's checkSizeConstraint, physical pixels; false when it changed
  // either value.
  bool ConstrainEditorResize(int& width, int& height) const;
  // The page's resize request: two little-endian int32, logical width and
  // height, held to the editor's limits and, while attached, to the work
  // area of the host window's monitor. False for a payload shorter than 8
  // bytes.
  bool ResizeEditor(std::span<const uint8_t> payload);
  // The same request as two numbers (the editor bridge has read them).
  bool ResizeEditor(int width, int height);
  // The page has loaded: the host window's size is polled at once.
  void OnWebContentLoaded();
  // Before the page gets its parameter values (its first load, or when it
  // asks for its state again): a reopen correction made while it loaded is
  // asked for again.
  void ApplyDeferredHostResize();

  // What the view reports to the host (getSize), physical pixels while
  // attached, the stored logical size otherwise.
  platform::PixelSize EditorSize() const { return mEditorSize; }
  platform::NativeWindow Parent() const { return mParent; }
  const HostSizeState& State() const { return mState; }

 private:
  // The host is asked for the size when it differs from the editor size.
  void EditorResize(int width, int height);

  const platform::NativeWindows& mWindows;
  EditorSizingHost& mHost;
  HostSizeState mState;
  platform::PixelSize mDefaultSize{kDefaultWidth, kDefaultHeight};  // held to the screen
  platform::PixelSize mEditorSize{kDefaultWidth, kDefaultHeight};
  platform::NativeWindow mParent = platform::kNoWindow;
};

}  // namespace tarn::vst3
