#pragma once
// X11 window queries and requests for the editor, made on GTK's own X
// connection. Every request is wrapped in GDK's error trap: the windows are
// often another process's (a plug-in host's) and may be gone by the time
// the request arrives; a gone window is a failed call, never a dead
// process.

#include <optional>

#include "platform/NativeWindows.h"

namespace tarn::platform::gtk {

// The window's X11 scale: the X resource "Xft.dpi" / 96 as the display
// announces it now; 1 when it is not set or not above 0.
float DisplayScale();

// The whole X screen (every monitor) in physical pixels: nothing shown in a
// window reaches beyond it. Nothing without a display.
std::optional<PixelSize> ScreenSize();

// A window larger than the screen shows no more than the screen, and costs
// the X server memory for all of it (a size of 32767 x 32767 made it fill
// 4 GiB, serving no client for minutes on a busy machine): size held to the
// screen, as every window of ours is.
PixelSize WithinScreen(PixelSize size);

// The window a window manager manages for the application that owns
// window: walking up from window, the highest ancestor that carries the
// WM_STATE property; without a window manager, the highest ancestor below
// the root. kNoWindow when window does not exist.
NativeWindow TopLevelOf(NativeWindow window);

// True when the window exists on the display.
bool WindowExists(NativeWindow window);

// NativeWindows on X11. Resizes and minimum sizes of this process's own
// GTK windows go through GTK, so that GTK's idea of the size stays right;
// other windows are asked directly (size and WM_NORMAL_HINTS). No window is
// resized beyond the screen.
class X11NativeWindows final : public NativeWindows {
 public:
  std::optional<PixelSize> ClientSize(NativeWindow window) const override;
  float Scale(NativeWindow window) const override;
  bool ResizeClient(NativeWindow window, PixelSize size) override;
  bool SetMinimumClientSize(NativeWindow window, PixelSize size) override;
  // The work area of the monitor that holds the window's top left corner
  // (its frame, drawn by another process, is not known).
  std::optional<PixelSize> LargestClientSize(NativeWindow window) const override;
};

}  // namespace tarn::platform::gtk
