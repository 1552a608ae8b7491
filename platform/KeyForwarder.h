#pragma once
// Hands a key that the editor page does not use to the window that holds
// the editor, so that the host's shortcuts keep working while the page has
// the keyboard focus.

#include <string>

#include "platform/NativeWindow.h"

namespace tarn::platform {

// A key event as the page saw it (the browser's KeyboardEvent fields).
struct KeyEvent {
  bool keyDown = true;  // false: key released
  std::string code;     // the physical key: "KeyA", "Digit5", "ArrowUp", "F13", ...
  std::string key;      // the character or key name the layout gives
  int keyCode = 0;      // the browser's legacy key code, 0 when unknown
  bool repeat = false;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

class KeyForwarder {
 public:
  virtual ~KeyForwarder() = default;
  // Delivers the event to the top-level window that holds editorParent, as
  // if the key had been pressed there. False when nothing was delivered (no
  // window, a key the system has no code for, no display); the
  // implementation logs the first such failure of each kind only.
  virtual bool Forward(NativeWindow editorParent, const KeyEvent& event) = 0;
};

}  // namespace tarn::platform
