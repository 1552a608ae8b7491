/*
 * Turns a browser key event into a synthetic X11 key event sent to the top-level window above the
 * editor's parent. The browser's key is first mapped to a key symbol by KeySymForKey, then to a
 * key code through the X server's current keyboard map. The event goes out with XSendEvent inside
 * GDK's error trap. Each kind of failure is logged only on its first occurrence, through its own
 * counter in the forwarder.
 */
#include "platform/gtk/X11KeyForwarder.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "platform/gtk/X11Windows.h"

namespace tarn::platform::gtk {

namespace {

// Keys that have a name rather than a letter or digit in the code.
const std::unordered_map<std::string_view, KeySym>& NamedKeys() {
  // A function-local static, built on the first call. The names are matched before any pattern in
  // KeySymForKey, so "NumpadEnter" or "NumpadAdd" never reach the Numpad-digit test.
  static const std::unordered_map<std::string_view, KeySym> keys = {
      {"Space", XK_space},          {"Enter", XK_Return},          {"NumpadEnter", XK_KP_Enter},
      {"Tab", XK_Tab},              {"Backspace", XK_BackSpace},   {"Delete", XK_Delete},
      {"Escape", XK_Escape},        {"ArrowUp", XK_Up},            {"ArrowDown", XK_Down},
      {"ArrowLeft", XK_Left},       {"ArrowRight", XK_Right},      {"Home", XK_Home},
      {"End", XK_End},              {"PageUp", XK_Page_Up},        {"PageDown", XK_Page_Down},
      {"Insert", XK_Insert},        {"CapsLock", XK_Caps_Lock},    {"ShiftLeft", XK_Shift_L},
      {"ShiftRight", XK_Shift_R},   {"ControlLeft", XK_Control_L}, {"ControlRight", XK_Control_R},
      {"AltLeft", XK_Alt_L},        {"AltRight", XK_Alt_R},        {"MetaLeft", XK_Super_L},
      {"MetaRight", XK_Super_R},    {"ContextMenu", XK_Menu},      {"NumLock", XK_Num_Lock},
      {"ScrollLock", XK_Scroll_Lock}, {"Pause", XK_Pause},         {"PrintScreen", XK_Print},
      {"Minus", XK_minus},          {"Equal", XK_equal},           {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash}, {"IntlBackslash", XK_less},
      {"Semicolon", XK_semicolon},  {"Quote", XK_apostrophe},      {"Comma", XK_comma},
      {"Period", XK_period},        {"Slash", XK_slash},           {"Backquote", XK_grave},
      {"NumpadDecimal", XK_KP_Decimal}, {"NumpadDivide", XK_KP_Divide}, {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadSubtract", XK_KP_Subtract}, {"NumpadAdd", XK_KP_Add}, {"NumpadEqual", XK_KP_Equal},
      {"NumpadComma", XK_KP_Separator}, {"NumpadClear", XK_KP_Begin},
  };
  return keys;
}

// The browser's legacy key codes of keys without a letter, digit or
// function number.
const std::unordered_map<int, KeySym>& LegacyKeyCodes() {
  // Looked up only after the letter, digit, keypad-digit and function-key ranges in KeySymForKey
  // have failed to match.
  static const std::unordered_map<int, KeySym> keys = {
      {8, XK_BackSpace},  {9, XK_Tab},          {13, XK_Return},      {16, XK_Shift_L},    {17, XK_Control_L},
      {18, XK_Alt_L},     {19, XK_Pause},       {20, XK_Caps_Lock},   {27, XK_Escape},     {32, XK_space},
      {33, XK_Page_Up},   {34, XK_Page_Down},   {35, XK_End},         {36, XK_Home},       {37, XK_Left},
      {38, XK_Up},        {39, XK_Right},       {40, XK_Down},        {44, XK_Print},      {45, XK_Insert},
      {46, XK_Delete},    {91, XK_Super_L},     {92, XK_Super_R},     {93, XK_Menu},       {106, XK_KP_Multiply},
      {107, XK_KP_Add},   {109, XK_KP_Subtract}, {110, XK_KP_Decimal}, {111, XK_KP_Divide}, {144, XK_Num_Lock},
      {145, XK_Scroll_Lock}, {186, XK_semicolon}, {187, XK_equal},    {188, XK_comma},     {189, XK_minus},
      {190, XK_period},   {191, XK_slash},      {192, XK_grave},      {219, XK_bracketleft}, {220, XK_backslash},
      {221, XK_bracketright}, {222, XK_apostrophe}, {226, XK_less},
  };
  return keys;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

unsigned long KeySymForKey(const std::string& code, int keyCode) {
  // The physical code wins over the legacy key code, which is consulted only when the code matches
  // nothing. For example, code "" with keyCode 65 gives XK_a.
  if (auto named = NamedKeys().find(code); named != NamedKeys().end()) return named->second;
  // Letters always give the lowercase symbol, so "KeyA" gives XK_a + 0. Shift reaches the receiver
  // through the modifier state, not through the symbol.
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return XK_a + static_cast<KeySym>(code[3] - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit") && IsDigit(code[5])) return XK_0 + static_cast<KeySym>(code[5] - '0');
  if (code.size() == 7 && code.starts_with("Numpad") && IsDigit(code[6])) {
    return XK_KP_0 + static_cast<KeySym>(code[6] - '0');
  }
  // Accepts "F" followed by one or two digits. "F13" gives 13 and so XK_F1 + 12, while "F0" and
  // "F25" pass the shape test but fail the 1–24 range and fall through to the key code.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && IsDigit(code[1]) &&
      (code.size() == 2 || IsDigit(code[2]))) {
    const int number = std::atoi(code.c_str() + 1);
    if (number >= 1 && number <= 24) return XK_F1 + static_cast<KeySym>(number - 1);
  }
  // Legacy letter codes are the uppercase ASCII values 65–90; keypad digits are 96–105, so 103
  // gives XK_KP_7, and function keys are 112–135, so 112 gives XK_F1.
  if (keyCode >= 'A' && keyCode <= 'Z') return XK_a + static_cast<KeySym>(keyCode - 'A');
  if (keyCode >= '0' && keyCode <= '9') return XK_0 + static_cast<KeySym>(keyCode - '0');
  if (keyCode >= 96 && keyCode <= 105) return XK_KP_0 + static_cast<KeySym>(keyCode - 96);
  if (keyCode >= 112 && keyCode <= 135) return XK_F1 + static_cast<KeySym>(keyCode - 112);
  if (auto legacy = LegacyKeyCodes().find(keyCode); legacy != LegacyKeyCodes().end()) return legacy->second;
  return NoSymbol;
}

X11KeyForwarder::X11KeyForwarder(LogSink log) : mLog(std::move(log)) {}

// The flag counts calls, so only the first call for a given flag reaches the log, and only if a
// sink was given.
void X11KeyForwarder::LogOnce(unsigned& flag, const std::string& line) {
  if (flag++ == 0 && mLog) mLog(line);
}

bool X11KeyForwarder::Forward(NativeWindow editorParent, const KeyEvent& event) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  // Any display other than X11 is refused here, since the X calls below need an Xlib connection.
  if (editorParent == kNoWindow || gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay)) {
    LogOnce(mNoWindowLogged, "KeyFwd: no host window to forward keys to");
    return false;
  }
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  const KeySym symbol = KeySymForKey(event.code, event.keyCode);
  // XKeysymToKeycode yields 0 when the current keyboard map has no key for the symbol, so both "no
  // symbol" and "no key" end in the same check.
  const KeyCode keyCode = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (keyCode == 0) {
    LogOnce(mNoKeyLogged, "KeyFwd: no X11 key for code=" + event.code);
    return false;
  }
  // The event goes to the top-level window (the one carrying WM_STATE, else the highest ancestor),
  // not to the editor's parent itself.
  const NativeWindow target = TopLevelOf(editorParent);
  if (target == kNoWindow) {
    LogOnce(mNoTargetLogged, "KeyFwd: the host window is gone");
    return false;
  }
  XKeyEvent key{};
  key.type = event.keyDown ? KeyPress : KeyRelease;
  key.display = display;
  key.window = static_cast<Window>(target);
  key.root = DefaultRootWindow(display);
  key.subwindow = None;
  key.time = CurrentTime;
  // The pointer coordinates are fixed values, not the real pointer position.
  key.x = key.y = key.x_root = key.y_root = 1;
  key.same_screen = True;
  key.keycode = keyCode;
  key.state = (event.shift ? ShiftMask : 0) | (event.ctrl ? ControlMask : 0) | (event.alt ? Mod1Mask : 0) |
              (event.meta ? Mod4Mask : 0);
  // The trap catches a server error such as BadWindow if the target was destroyed after TopLevelOf
  // returned. XFlush sends the request before the trap is popped.
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Status sent = XSendEvent(display, key.window, True, event.keyDown ? KeyPressMask : KeyReleaseMask,
                                 reinterpret_cast<XEvent*>(&key));
  XFlush(display);
  const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
  if (sent == 0 || failed) {
    LogOnce(mNoTargetLogged, "KeyFwd: the host window is gone");
    return false;
  }
  return true;
}

}  // namespace tarn::platform::gtk
