#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/DisplayScreen.h"
#include "platform/XftDpi.h"

namespace tarn::platform {

namespace {

// Xlib's calls by their C signatures, the display kept opaque: the plug-in
// libraries link no X11 and load it only when a size is to be held.
using OpenDisplayCall = void* (*)(const char*);
using CloseDisplayCall = int (*)(void*);
using DefaultScreenCall = int (*)(void*);
using ScreenExtentCall = int (*)(void*, int);
using ResourceTextCall = char* (*)(void*);
using XId = unsigned long;  // Window, Atom
using RootWindowCall = XId (*)(void*);
using InternAtomCall = XId (*)(void*, const char*, int);
using GetPropertyCall = int (*)(void*, XId, XId, long, long, int, XId, XId*, int*, unsigned long*, unsigned long*,
                                unsigned char**);
using FreeCall = int (*)(void*);
constexpr XId kCardinal = 6;  // XA_CARDINAL

struct Xlib {
  OpenDisplayCall openDisplay = nullptr;
  CloseDisplayCall closeDisplay = nullptr;
  DefaultScreenCall defaultScreen = nullptr;
  ScreenExtentCall width = nullptr;
  ScreenExtentCall height = nullptr;
  ResourceTextCall resources = nullptr;
  RootWindowCall rootWindow = nullptr;
  InternAtomCall internAtom = nullptr;
  GetPropertyCall getProperty = nullptr;
  FreeCall free = nullptr;

  template <typename Call>
  static bool Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
  }
  bool Load(void* library) {
    return Find(library, "XOpenDisplay", openDisplay) && Find(library, "XCloseDisplay", closeDisplay) &&
           Find(library, "XDefaultScreen", defaultScreen) && Find(library, "XDisplayWidth", width) &&
           Find(library, "XDisplayHeight", height) && Find(library, "XResourceManagerString", resources) &&
           Find(library, "XDefaultRootWindow", rootWindow) && Find(library, "XInternAtom", internAtom) &&
           Find(library, "XGetWindowProperty", getProperty) && Find(library, "XFree", free);
  }

  // The root window's property of 32-bit numbers (longs, as Xlib hands
  // them over); empty when it has none.
  std::vector<long> Numbers(void* display, const char* name) const {
    std::vector<long> numbers;
    const XId atom = internAtom(display, name, 1);
    if (atom == 0) return numbers;
    XId type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (getProperty(display, rootWindow(display), atom, 0, 1024, 0, kCardinal, &type, &format, &count, &after,
                    &data) == 0 &&
        data != nullptr && type == kCardinal && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      numbers.assign(values, values + count);
    }
    if (data != nullptr) free(data);
    return numbers;
  }
};

// The work area the window manager publishes for the current desktop
// (x, y, width, height per desktop; the first desktop when it names none),
// within the screen; none when it publishes none for that desktop, as GTK
// sees it for the windows of ours.
std::optional<PixelSize> WorkArea(const Xlib& x, void* display, PixelSize screen) {
  const std::vector<long> areas = x.Numbers(display, "_NET_WORKAREA");
  const std::vector<long> current = x.Numbers(display, "_NET_CURRENT_DESKTOP");
  if (!current.empty() && current[0] < 0) return std::nullopt;
  const std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
  if (4 * desktop + 4 > areas.size()) return std::nullopt;
  const long width = areas[4 * desktop + 2];
  const long height = areas[4 * desktop + 3];
  if (width <= 0 || height <= 0) return std::nullopt;
  return PixelSize{static_cast<int>(std::min<long>(width, screen.width)),
                   static_cast<int>(std::min<long>(height, screen.height))};
}

}  // namespace

std::optional<ScreenRoom> AskTheXDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  // Loaded once and never unloaded: the host may use Xlib itself.
  static void* const library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  static const std::optional<Xlib> x = [] {
    Xlib calls;
    return library != nullptr && calls.Load(library) ? std::optional<Xlib>(calls) : std::nullopt;
  }();
  if (!x) return std::nullopt;
  // A connection of our own for a few answers, closed at once.
  void* display = x->openDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = x->defaultScreen(display);
  ScreenRoom room{{x->width(display, screen), x->height(display, screen)}, 1.0f};
  if (const std::optional<PixelSize> work = WorkArea(*x, display, room.size)) room.size = *work;
  // The resource text as the server had it when the connection opened.
  if (const char* text = x->resources(display)) {
    const float dpi = XftDpiFromResources(text);
    if (dpi > 0.0f) room.scale = dpi / 96.0f;
  }
  x->closeDisplay(display);
  if (room.size.width <= 0 || room.size.height <= 0) return std::nullopt;
  return room;
}

namespace {

class X11DisplayScreen final : public DisplayScreen {
 public:
  std::optional<ScreenRoom> Room() const override {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mKnown) mKnown = AskTheXDisplay();
    return mKnown;
  }

 private:
  mutable std::mutex mMutex;
  mutable std::optional<ScreenRoom> mKnown;
};

}  // namespace

const DisplayScreen& SystemDisplayScreen() {
  // Never destroyed: plug-in objects may outlive the static objects.
  static const X11DisplayScreen* const screen = new X11DisplayScreen;
  return *screen;
}

}  // namespace tarn::platform
