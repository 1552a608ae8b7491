#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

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

std::optional<ScreenRoom> AskTheXServer() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  // Loaded once and never unloaded: the host may use Xlib itself.
  static void* const xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (xlib == nullptr) return std::nullopt;
  const auto openDisplay = reinterpret_cast<OpenDisplayCall>(dlsym(xlib, "XOpenDisplay"));
  const auto closeDisplay = reinterpret_cast<CloseDisplayCall>(dlsym(xlib, "XCloseDisplay"));
  const auto defaultScreen = reinterpret_cast<DefaultScreenCall>(dlsym(xlib, "XDefaultScreen"));
  const auto width = reinterpret_cast<ScreenExtentCall>(dlsym(xlib, "XDisplayWidth"));
  const auto height = reinterpret_cast<ScreenExtentCall>(dlsym(xlib, "XDisplayHeight"));
  const auto resources = reinterpret_cast<ResourceTextCall>(dlsym(xlib, "XResourceManagerString"));
  if (openDisplay == nullptr || closeDisplay == nullptr || defaultScreen == nullptr || width == nullptr ||
      height == nullptr || resources == nullptr) {
    return std::nullopt;
  }
  // A connection of our own for three answers, closed at once.
  void* display = openDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = defaultScreen(display);
  ScreenRoom room{{width(display, screen), height(display, screen)}, 1.0f};
  // The resource text as the server had it when the connection opened.
  if (const char* text = resources(display)) {
    const float dpi = XftDpiFromResources(text);
    if (dpi > 0.0f) room.scale = dpi / 96.0f;
  }
  closeDisplay(display);
  if (room.size.width <= 0 || room.size.height <= 0) return std::nullopt;
  return room;
}

class X11DisplayScreen final : public DisplayScreen {
 public:
  std::optional<ScreenRoom> Room() const override {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mKnown) mKnown = AskTheXServer();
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
