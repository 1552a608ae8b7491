#pragma once
// Sizes and scale of the windows the editor lives in: the standalone's main
// window, or the window a plug-in host gives the editor.
//
// Sizes here are physical pixels of the window's client area (the part
// inside any frame the system draws). The scale is the window's DPI / 96,
// the factor from the editor's logical pixels to physical ones.

#include <optional>

#include "platform/NativeWindow.h"

namespace tarn::platform {

class NativeWindows {
 public:
  virtual ~NativeWindows() = default;

  // The client area's size; nothing when the window is gone or its size
  // cannot be had.
  virtual std::optional<PixelSize> ClientSize(NativeWindow window) const = 0;

  // DPI / 96 of the screen the window is on; 1 when it cannot be had (no
  // window, no DPI setting, a DPI of 0).
  virtual float Scale(NativeWindow window) const = 0;

  // Asks the system to give the window a client area of size, keeping its
  // position and stacking and without activating it. The frame is added by
  // the system. The window may end up smaller (a screen or a window
  // manager may cap it): read ClientSize for what it got. False when the
  // request could not be made.
  virtual bool ResizeClient(NativeWindow window, PixelSize size) = 0;

  // The smallest client area the user can resize the window to (physical
  // pixels). False when it could not be set.
  virtual bool SetMinimumClientSize(NativeWindow window, PixelSize size) = 0;

  // The largest client area the window can show whole: the work area of
  // the screen it is on (the screen without panels and docks), less the
  // window's frame where that is known. Nothing when it cannot be had.
  virtual std::optional<PixelSize> LargestClientSize(NativeWindow window) const = 0;
};

}  // namespace tarn::platform
