#pragma once
// Windows that exist only as numbers: a test gives each a client size and
// a scale, and can cap what a resize gets, as a screen or a window manager
// would, and tell how much room its screen has.

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "platform/NativeWindows.h"

namespace tarn::platform {

class FakeNativeWindows final : public NativeWindows {
 public:
  struct Window {
    std::optional<PixelSize> client;  // nothing: its size cannot be had
    float scale = 1.0f;
    std::optional<PixelSize> cap;     // a resize gets at most this
    std::optional<PixelSize> minimum; // the last minimum set
    std::optional<PixelSize> largest; // the screen's room for its client area
  };
  struct Resize {
    NativeWindow window;
    PixelSize requested;
  };

  std::map<NativeWindow, Window> windows;
  std::vector<Resize> resizes;
  mutable int clientSizeQueries = 0;

  Window& Add(NativeWindow window, PixelSize client, float scale = 1.0f) {
    Window& added = windows[window];
    added.client = client;
    added.scale = scale;
    return added;
  }

  std::optional<PixelSize> ClientSize(NativeWindow window) const override {
    ++clientSizeQueries;
    auto found = windows.find(window);
    if (found == windows.end()) return std::nullopt;
    return found->second.client;
  }
  float Scale(NativeWindow window) const override {
    auto found = windows.find(window);
    return found == windows.end() ? 1.0f : found->second.scale;
  }
  bool ResizeClient(NativeWindow window, PixelSize size) override {
    auto found = windows.find(window);
    if (found == windows.end()) return false;
    resizes.push_back({window, size});
    PixelSize got = size;
    if (const auto& cap = found->second.cap) {
      got.width = std::min(got.width, cap->width);
      got.height = std::min(got.height, cap->height);
    }
    found->second.client = got;
    return true;
  }
  bool SetMinimumClientSize(NativeWindow window, PixelSize size) override {
    auto found = windows.find(window);
    if (found == windows.end()) return false;
    found->second.minimum = size;
    return true;
  }
  std::optional<PixelSize> LargestClientSize(NativeWindow window) const override {
    auto found = windows.find(window);
    if (found == windows.end()) return std::nullopt;
    return found->second.largest;
  }
};

}  // namespace tarn::platform
