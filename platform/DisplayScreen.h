#pragma once
// The screen of the display the editor would open on, known before any
// window of ours exists: a size read from a file is held to it before a
// host or a window sees it (a window far larger than the screen shows no
// more and costs the display server memory for all of it).

#include <optional>

#include "platform/NativeWindow.h"

namespace tarn::platform {

struct ScreenRoom {
  // Physical pixels: the work area the window manager publishes for the
  // current desktop (the screen less its panels), where it publishes one;
  // else the whole screen (every monitor).
  PixelSize size;
  float scale = 1.0f;  // the DPI / 96 the display announces; 1 when none
};

class DisplayScreen {
 public:
  virtual ~DisplayScreen() = default;
  // Nothing when no display can be reached.
  virtual std::optional<ScreenRoom> Room() const = 0;
};

// The X display named by DISPLAY, reached without GTK (Xlib is loaded when
// first asked, so a plug-in library links none of it). The first answer
// had is kept for the process.
const DisplayScreen& SystemDisplayScreen();
// The same display's answer now; nothing when no display can be reached.
std::optional<ScreenRoom> AskTheXDisplay();

}  // namespace tarn::platform
