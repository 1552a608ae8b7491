#pragma once
// The operating system's handle of a window, as plain data that every layer
// can pass around without the system's headers. On Linux it is the X11
// window id; 0 means no window.

#include <cstdint>

namespace tarn::platform {

using NativeWindow = std::uintptr_t;
inline constexpr NativeWindow kNoWindow = 0;

// The handle as log lines print it ("%p").
inline void* AsPointer(NativeWindow window) { return reinterpret_cast<void*>(window); }

// A size in pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

}  // namespace tarn::platform
