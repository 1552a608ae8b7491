#pragma once
// Key forwarding on X11: the key goes to the host's top-level window as a
// synthetic KeyPress or KeyRelease (XSendEvent), with the key code the
// current keyboard map gives the key's symbol and the modifier state of the
// event. Toolkits that ignore synthetic key events cannot be reached this
// way; there is no other way on X11 short of faking input for the whole
// screen, which would reach whatever window has the focus.

#include <cstdint>
#include <string>

#include "platform/KeyForwarder.h"
#include "platform/LogSink.h"

namespace tarn::platform::gtk {

class X11KeyForwarder final : public KeyForwarder {
 public:
  explicit X11KeyForwarder(LogSink log = {});
  bool Forward(NativeWindow editorParent, const KeyEvent& event) override;

 private:
  void LogOnce(unsigned& flag, const std::string& line);

  LogSink mLog;
  unsigned mNoWindowLogged = 0;
  unsigned mNoKeyLogged = 0;
  unsigned mNoTargetLogged = 0;
};

// The X11 key symbol for the browser's key: by its physical code
// ("KeyA" gives XK_a, "Numpad7" XK_KP_7, "F13" XK_F13), else by its legacy
// key code (65 gives XK_a, 112 XK_F1); 0 when there is none.
unsigned long KeySymForKey(const std::string& code, int keyCode);

}  // namespace tarn::platform::gtk
